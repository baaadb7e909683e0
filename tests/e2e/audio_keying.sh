#!/usr/bin/env bash
# Keys a text through the window's character sender on the real tone
# backend into a private sound server's null sink, records the sink, and checks
# the recording twice: an independent decoder (multimon-ng) must read the
# text, and the project's analyser must find every tone within 0.5 ms of
# its asked length, every gap within 1 ms of the pauses asked, and the
# onsets within 1 ms of where the asked lengths put them.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/requires.bash"
needs pulseaudio pulseaudio
needs pactl pulseaudio-utils
needs parecord pulseaudio-utils
needs sox sox
needs multimon-ng multimon-ng
source "${MK_SOURCE_DIR:?}/tests/tools/null_sink_server.sh"

work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  end_recording
  stop_null_sink_server
  rm -rf "$work"
}
trap cleanup EXIT

# These letters' patterns are those of International Morse P A R I V, M O
# S K W A; the decoder reads them at the start timing (a 50 ms dot is
# 24 words per minute).
text="ПАРИЖ МОСКВА"
expected="PARIV MOSKWA"

start_null_sink_server "$work/pulse"
record_null_sink "$work/sound.raw"
sleep 0.3
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 \
  "$build/tests/keyer_drive" "$text" "$work/calls.log"
sleep 0.5 # the last tone reaches the sink a little after its Beep returned
end_recording

decoded=$(decode_recording "$work/sound.raw")
echo "decoded: $decoded"
status=0
if [[ $decoded != "$expected" ]]; then
  echo "FAIL: expected \"$expected\""
  status=1
fi
"$build/tests/tone_analyse" "$work/sound.raw" "$work/calls.log" | grep -v '^tone ' || status=1
exit $status
