#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program as an operator runs it: on a real X server, with COM1 on
# a pseudo-terminal (its modem lines answered and logged by the preloaded
# liblinewatch.so) and the sound into a recorded null sink. Opens COM1,
# types a text, sends it with "Передать", closes the end-of-send box and
# leaves by "Выход". DTR, RTS and the recorded sound, each decoded back,
# must carry the codes the window's sender asks for, element for element,
# and the lines must be down once the program has ended. Timing is left to
# the benchmark (bench/keying_lines.sh).
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
begin_test

# Letters, a digit, a sign and a word space: codes of one to six elements.
text="ПАРИЖ 73, ЁЖ"
"$build/tests/keying_plan" "$text" >"$work/plan"

start_keying_session "$work"
open_com1 || { echo "FAIL: COM1 did not open"; exit 1; }
type_text "$text"
press_send
if ! wait_for_send_end 120; then
  echo "FAIL: no end-of-send box"
  exit 1
fi
close_box || { echo "FAIL: the end-of-send box did not close"; exit 1; }
exit_program || { echo "FAIL: the program did not end by \"Выход\""; exit 1; }
stop_keying_session

# A machine busy enough to hold the program up past the room its schedule
# leaves stretches a pause; the program says which, and those are read as
# asked.
"$build/tests/keying_analyse" --stretches "$work/keyer.log" "$work/plan" "$work/lines.log" \
  "$work/sound.raw"
