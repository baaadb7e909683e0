#!/usr/bin/env bash
# The sound server comes and goes while a text is being keyed: the keyer
# starts with no server, one appears, goes away and comes back. The text
# must be keyed to its end in its own time, and the tone must be heard,
# whole, from each server once the keyer has found it again (it looks once
# a second) and the output has settled (two seconds).
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/requires.bash"
needs pulseaudio pulseaudio
needs pactl pulseaudio-utils
needs parecord pulseaudio-utils
source "${MK_SOURCE_DIR:?}/tests/tools/null_sink_server.sh"

work=$(mktemp -d)
chmod 700 "$work"
driver=
cleanup() {
  if [[ -n $driver ]]; then kill "$driver" 2>/dev/null || true; fi
  end_recording
  stop_null_sink_server
  rm -rf "$work"
}
trap cleanup EXIT

# Where start_null_sink_server will put the server.
export XDG_RUNTIME_DIR=$work/pulse HOME=$work/pulse PULSE_SERVER=unix:$work/pulse/pulse/native
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 \
  "$build/tests/keyer_drive" "СОС СОС СОС СОС СОС СОС СОС СОС" "$work/calls.log" &
driver=$!
started=$SECONDS

sleep 2
start_null_sink_server "$work/pulse"
record_null_sink "$work/first.raw"
sleep 6.5
stop_null_sink_server # the recording ends with its server
sleep 1.5
start_null_sink_server "$work/pulse"
record_null_sink "$work/second.raw"

status=0
wait "$driver" || { echo "FAIL: the driver failed"; status=1; }
driver=
took=$((SECONDS - started))
sleep 0.5
stop_null_sink_server # the recording ends with its server

# The text takes about 14 s after the driver's 3 s start; a hang or a
# Beep that waited for the server would take far longer.
echo "keyed in ${took} s"
if ((took > 25)); then echo "FAIL: keying took too long"; status=1; fi

settled_ms=3500
for rec in first second; do
  tones=$("$build/tests/tone_analyse" "$work/$rec.raw" | awk -v from=$settled_ms '$2 >= from')
  count=$(grep -c '^tone ' <<<"$tones" || true)
  odd=$(awk '$1 == "tone" { d = $3 - 50; e = $3 - 150; if (d * d > 0.25 && e * e > 0.25) print }' <<<"$tones")
  echo "$rec server: $count tones"
  if ((count < 5)); then echo "FAIL: too few tones heard"; status=1; fi
  if [[ -n $odd ]]; then echo "FAIL: tones of the wrong length:"; echo "$odd"; status=1; fi
done
exit $status
