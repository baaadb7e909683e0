#!/usr/bin/env bash
# Tones handed to the tone backend for given moments, each its lead ahead,
# as the keying schedule hands them: recorded from a private sound server's
# null sink, an independent decoder (multimon-ng) must read the text, and
# every tone must have its asked length and every gap the time between the
# moments asked (the analyser's limits, far above what the backend does;
# the benchmark bench/tone_schedule.sh prints how close it comes). The
# output opens for the send, so the first tone is whole and in place too.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/null_sink_server.sh"

work=$(mktemp -d)
chmod 700 "$work"
recorder=
cleanup() {
  if [[ -n $recorder ]]; then kill "$recorder" 2>/dev/null || true; fi
  stop_null_sink_server
  rm -rf "$work"
}
trap cleanup EXIT

# International Morse P A R I V, M O S K W A, as in audio_keying.sh.
text="ПАРИЖ МОСКВА"
expected="PARIV MOSKWA"

start_null_sink_server "$work/pulse"
record_null_sink "$work/sound.raw"
recorder=$RECORDER_PID
sleep 0.3
QT_QPA_PLATFORM=offscreen "$build/tests/tone_play" "$text" "$work/calls.log"
sleep 0.3
kill "$recorder"
wait "$recorder" 2>/dev/null || true
recorder=

decoded=$(decode_recording "$work/sound.raw")
echo "decoded: $decoded"
status=0
if [[ $decoded != "$expected" ]]; then
  echo "FAIL: expected \"$expected\""
  status=1
fi
"$build/tests/tone_analyse" --moments "$work/sound.raw" "$work/calls.log" | grep -v '^tone ' || status=1
exit $status
