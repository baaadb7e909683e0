#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tones handed to the tone backend for given moments, each its lead ahead,
# as the keying schedule hands them: recorded from a private sound server's
# null sink, an independent decoder (multimon-ng) must read the text, and
# every tone must have its asked length and every gap the time between the
# moments asked (the analyser's limits, far above what the backend does;
# the benchmark bench/tone_schedule.sh prints how close it comes). The
# output opens for the send, so the first tone is whole and in place too.
# A tone the backend owns to having placed late (its "keyer.timing" log:
# the player held up past the lead on a busy machine) is left out of the
# gaps; on PipeWire, so is the sound from a cycle its graph owns to not
# having finished in time (its log), which the graph's own recorder places.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs sox multimon-ng
begin_test

# International Morse P A R I V, M O S K W A, as in audio_keying.sh.
text="ПАРИЖ МОСКВА"
expected="PARIV MOSKWA"

start_sound_server "$work/pulse"
xruns=$(server_xruns)
if [[ -n $xruns ]]; then record_timed "$work/sound.raw"; else record_sink "$work/sound.raw"; fi
sleep 0.3
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=keyer.timing=true \
  "$build/tests/tone_play" "$text" "$work/calls.log" 2>"$work/keyer.log"
sleep 0.3
end_recording
stop_timed_recording

decoded=$(decode_recording "$work/sound.raw")
echo "decoded: $decoded"
if [[ $decoded != "$expected" ]]; then
  fail "expected \"$expected\""
fi
# shellcheck disable=SC2086 # the server's log, as words
"$build/tests/tone_analyse" --moments --excuse "$work/keyer.log" $xruns $(server_onset_limit) \
  "$work/sound.raw" "$work/calls.log" | grep -v '^tone ' || status=1
exit $status
