#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sink that holds more than the lead a desktop's card needs: PulseAudio's
# pipe sink into a card of its own clock whose pipe holds 341 ms, on top of
# what the server holds of the stream. The window's character sender keys a
# text as the program's first send, and the card's own recording (every
# frame at the moment the card took it) must read as the text, with every
# tone its asked length, every gap its pause and every onset where the
# asked lengths put it. The lead must cover the sink from the first tone:
# learnt only once tones flow, it would stretch a pause of the first send
# by the 300 ms the sink holds beyond a card's. A pause stretched for a
# stall of a busy machine, which the keyer logs, is excused as elsewhere,
# but no more of it than such a stall makes.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs sox multimon-ng pulseaudio pactl
begin_test

# International Morse P A R I V, M O S K W A, as in audio_keying.sh.
text="ПАРИЖ МОСКВА"
expected="PARIV MOSKWA"

start_null_sink_server "$work/pulse" card+0@64
heard=$NULL_SINK_CARD_RECORDING
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 QT_LOGGING_RULES=keyer.timing=true \
  "$build/tests/keyer_drive" "$text" "$work/calls.log" 2>"$work/keyer.log"
sleep 0.5 # the last tone reaches the card a pipe's worth after its Beep returned
# The card writes its recording as it ends, with the server.
stop_null_sink_server

decoded=$(decode_recording "$heard")
echo "decoded: $decoded"
if [[ $decoded != "$expected" ]]; then
  fail "expected \"$expected\""
fi
stretched=$(awk '/stretched by .* the sound needs more lead/ {
    for (i = 1; i < NF; i++) if ($i == "by") ms += $(i + 1)
  } END { printf "%.0f", ms }' "$work/keyer.log")
echo "pauses stretched for the sound: $stretched ms"
if ((stretched >= 100)); then
  fail "the lead learnt the sink's latency only once tones flowed"
fi
"$build/tests/tone_analyse" --excuse "$work/keyer.log" "$heard" "$work/calls.log" |
  grep -v '^tone ' || status=1
exit $status
