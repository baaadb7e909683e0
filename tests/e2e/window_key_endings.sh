#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's own housekeeping never keys the relay, on the real program
# with COM1 on a watched pseudo-terminal whose open raises both lines, as a
# serial port's does (no sound server: only the lines count):
# - " Открыть СОМ1" during "Пуск": the open's raise comes down before
#   anything else is keyed, far too soon to be read as an element, and
#   what follows is the text's characters, whole and in order;
# - the X server killed while a long dot is keyed: the program ends, says
#   so in its own words, and it drops both lines on its way out;
# - a write to a pipe whose reader has gone does not end the program (a
#   save to such a pipe during a send would have ended it with its key
#   down).
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
# The device raises both lines at each open, as a serial port does.
export MK_LINES_OPEN=1
begin_test

# The changes of WORKDIR's line log as "DTR RTS" pairs, one word each.
changes() { awk '{ printf "%s%s ", $2, $3 }' "$1/lines.log"; }

echo "== COM1 opened during Пуск"
text="ПАРИЖ"
"$build/tests/keying_plan" "$text" >"$work/plan"
start_keying_session "$work/open" silent
type_text "$text"
press_start
sleep 1.5
open_com1 || fail "COM1 did not open"
sleep 3
exit_program || fail "the program did not end by \"Выход\""
stop_keying_session
read -r opened dropped _ <<<"$(changes "$work/open")"
[[ "$opened $dropped" == "11 00" ]] || fail "the log does not begin with the open's raise and drop"
# A dot at the start timing is 50 ms; the raise used to stand for a lead,
# 0.3 s and more.
raised_ms=$(awk 'NR == 1 { t = $1 } NR == 2 { printf "%.3f", ($1 - t) / 1e6 }' "$work/open/lines.log")
echo "the open's raise stood ${raised_ms} ms"
awk -v ms="$raised_ms" 'BEGIN { exit !(ms < 25) }' || fail "the open kept the key down ${raised_ms} ms"
read -r -a want <<<"$(plan_codes "$work/plan")"
read -r -a got <<<"$(line_codes 50 150 100 "$work/open" 2)"
echo "keyed after the open: ${got[*]}"
((${#got[@]} > 0)) || fail "nothing keyed after the open"
# Round the text from wherever the open came.
first=-1
for i in "${!want[@]}"; do [[ ${got[0]:-} == "${want[i]}" ]] && first=$i && break; done
((first >= 0)) || fail "the first character keyed, ${got[0]:-none}, is not one of the text's"
for i in "${!got[@]}"; do
  expected=${want[(first + i) % ${#want[@]}]}
  [[ ${got[i]} == "$expected" ]] || fail "character $((i + 1)) keyed as ${got[i]}, not $expected"
done

echo "== the X server killed during a 2-s dot"
start_keying_session "$work/x" silent --dot 2000
open_com1 || fail "COM1 did not open"
type_text "Е"
press_start
for i in $(seq 100); do
  [[ $(tail -n1 "$work/x/lines.log" | awk '{ print $2 $3 }') == 11 && $(wc -l <"$work/x/lines.log") -gt 2 ]] && break
  sleep 0.1
done
[[ $(tail -n1 "$work/x/lines.log" | awk '{ print $2 $3 }') == 11 ]] || fail "the dot was not keyed"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
wait_for_end || fail "the program keys on with its X server gone"
echo "lines: $(changes "$work/x")"
[[ $(tail -n1 "$work/x/lines.log" | awk '{ print $2 $3 }') == 00 ]] ||
  fail "the program ended with the key down"
# In the program's own words, not the toolkit's English.
grep -q "связь с X-сервером .* потеряна" "$work/x/keyer.log" ||
  fail "the lost X server was not told: $(grep -v '^keyer.timing' "$work/x/keyer.log" | tail -3)"
! grep -q "X11 connection broke" "$work/x/keyer.log" || fail "the toolkit's English was shown"
stop_keying_session

echo "== standard output a pipe whose reader has gone"
# The reader is gone long before the toolkit has started and the help is
# written.
set +o pipefail
("$build/morse-keyer" --help >&3; echo $? >"$work/written") 3>&1 | true
set -o pipefail
[[ $(<"$work/written") == 0 ]] || fail "writing to a closed pipe ended the program: status $(<"$work/written")"

[[ $status -eq 0 ]] && echo "ok"
exit $status
