#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sink's recorder puts the sound where it is heard: a plain player
# (plain_tones, an ordinary stream and nothing of the keyer's) plays tone
# bursts and says by its own stream's reports when each is heard; the
# project's recorder, alone on the sink's monitor as in the benchmark,
# must place every burst there, on each PulseAudio sink the tests use. A
# sink that rewinds keeps back from its monitor what it may render again,
# which the latency its reads report does not count: placed by that alone,
# every burst came 20 ms late.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs pulseaudio pactl
begin_test

bursts=12
# Far above how closely the two agree (within 0.1 ms), far below what
# the monitor's lag was.
within_ms=2
for kind in pulse pulse-rewinding pulse-rewinding-48k; do
  start_null_sink_server "$work/$kind" "$kind"
  record_timed "$work/$kind.raw"
  "$build/tests/plain_tones" "$bursts" "$work/$kind.moments" || fail "$kind: the player failed"
  stop_timed_recording
  stop_null_sink_server
  "$build/tests/tone_analyse" "$work/$kind.raw" |
    awk -v s="$(cat "$work/$kind.raw.start")" '/^tone/ { printf "%.3f\n", s / 1e6 + $2 }' \
      >"$work/$kind.heard"
  paste "$work/$kind.heard" "$work/$kind.moments" | awk -v kind="$kind" -v n="$bursts" \
    -v within="$within_ms" '
    NF == 2 { d = $1 - $2; worst = (d * d > worst * worst) ? d : worst; k++ }
    END {
      if (k != n) { printf "FAIL: %s: %d bursts recorded of %d played\n", kind, k, n; exit 1 }
      printf "%s: %d bursts, the recorder off the player by at most %+.3f ms\n", kind, k, worst
      if (worst > within || worst < -within) { printf "FAIL: %s: more than %g ms off\n", kind, within; exit 1 }
    }' || status=1
done
exit $status
