#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keys a text through the window's character sender on the real tone
# backend into a private sound server's null sink, records the sink, and checks
# the recording twice: an independent decoder (multimon-ng) must read the
# text, and the project's analyser must find every tone within 0.5 ms of
# its asked length, every gap within 1 ms of the pauses asked, and the
# onsets within 1 ms of where the asked lengths put them (3 ms on PipeWire,
# which tells where its card is only in whole cycles). A pause the
# keyer owns to having stretched (its "keyer.timing" log: a machine busy
# enough to hold it up past its room) is read as asked; on PipeWire, the
# sound from a cycle its graph owns to not having finished in time (its
# log) is the server's, and left out.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs sox multimon-ng
begin_test

# These letters' patterns are those of International Morse P A R I V, M O
# S K W A; the decoder reads them at the start timing (a 50 ms dot is
# 24 words per minute).
text="ПАРИЖ МОСКВА"
expected="PARIV MOSKWA"

start_sound_server "$work/pulse"
# On the monotonic clock, where the keyer's log says what it stretched.
record_timed "$work/sound.raw"
sleep 0.3
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 QT_LOGGING_RULES=keyer.timing=true \
  "$build/tests/keyer_drive" "$text" "$work/calls.log" 2>"$work/keyer.log"
sleep 0.5 # the last tone reaches the sink a little after its Beep returned
stop_timed_recording

decoded=$(decode_recording "$work/sound.raw")
echo "decoded: $decoded"
if [[ $decoded != "$expected" ]]; then
  fail "expected \"$expected\""
fi
# shellcheck disable=SC2046 # the server's log, as words
"$build/tests/tone_analyse" --excuse "$work/keyer.log" $(server_xruns) $(server_onset_limit) \
  "$work/sound.raw" "$work/calls.log" | grep -v '^tone ' || status=1
exit $status
