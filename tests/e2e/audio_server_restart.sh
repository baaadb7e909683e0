#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound server comes and goes while a text is being keyed: the keyer
# starts with no server, one appears, goes away and comes back. The text
# must be keyed to its end in its own time, and the tone must be heard,
# whole, from each server once the keyer has found it again (it looks once
# a second) and the output has settled (two seconds). A fresh null sink
# that rewinds holds 2 s of silence ahead of any stream that comes to it
# (unlike a card's sink, it does not take that back), and its monitor's
# recording starts after them: the text runs long enough for the second
# server to be heard well past that. On PipeWire the graph's own recorder
# places the recording, so that a cycle the graph owns to not having
# finished in time (its log) excuses the tones around it.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
begin_test

sound_server_at "$work/pulse"
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 \
  "$build/tests/keyer_drive" "СОС СОС СОС СОС СОС СОС СОС СОС СОС СОС" "$work/calls.log" &
driver=$!
track $driver
started=$SECONDS

# Records the server just started into FILE; the server's log of the
# cycles it did not finish is kept beside it.
record() {
  if [[ -n $(server_xruns) ]]; then record_timed "$1"; else record_sink "$1"; fi
}
# Ends the recording, then its server.
stop_recorded_server() {
  local log
  stop_timed_recording
  log=$(server_xruns)
  stop_null_sink_server # the parecord recording ends with its server
  if [[ -n $log ]]; then cp "${log#--xruns }" "$1.server.log"; fi
}

sleep 2
start_sound_server "$work/pulse"
record "$work/first.raw"
sleep 6.5
stop_recorded_server "$work/first.raw"
sleep 1.5
start_sound_server "$work/pulse"
record "$work/second.raw"

wait "$driver" || fail "the driver failed"
took=$((SECONDS - started))
sleep 0.5
stop_recorded_server "$work/second.raw"

# The text takes about 17.5 s after the driver's 3 s start; a hang or a
# Beep that waited for the server would take far longer.
echo "keyed in ${took} s"
if ((took > 30)); then fail "keying took too long"; fi

settled_ms=3500
for rec in first second; do
  xruns=()
  if [[ -f $work/$rec.raw.server.log ]]; then xruns=(--xruns "$work/$rec.raw.server.log"); fi
  tones=$("$build/tests/tone_analyse" "${xruns[@]}" "$work/$rec.raw" |
    awk -v from=$settled_ms '$2 >= from || !/^(tone|excused) /')
  grep -v '^tone ' <<<"$tones" || true
  count=$(grep -c '^tone ' <<<"$tones" || true)
  odd=$(awk '$1 == "tone" { d = $3 - 50; e = $3 - 150; if (d * d > 0.25 && e * e > 0.25) print }' <<<"$tones")
  echo "$rec server: $count tones"
  if ((count < 5)); then fail "too few tones heard"; fi
  if [[ -n $odd ]]; then fail "tones of the wrong length:"; echo "$odd"; fi
done
exit $status
