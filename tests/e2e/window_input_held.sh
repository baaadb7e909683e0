#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The operator's clicks while the real program keys, on a real X server with
# COM1 on a watched pseudo-terminal (no sound server: only the lines count):
# - a pin raised by hand holds no click back: "Пуск" on a text that keys
#   nothing (spaces, a lone line break, line breaks between spaces) is
#   ended by "Стоп", and "Выход" during another "Пуск" ends the program;
#   the pin's line stays raised until then;
# - a box opened during "Пуск" waits for the end of the character being
#   keyed: with a long dot, every character on DTR is one of the text's,
#   in the text's order, however the boxes fell.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
# The device raises both lines at each open, as a serial port does.
export MK_LINES_OPEN=1
begin_test

# " 7к. +12в." raises RTS by hand.
press_rts_pin() { click_client 452 444; }

# Texts that key nothing: spaces, a lone line break, and line breaks
# between spaces (a break beside a pause adds none), as keys.
kinds=("spaces" "a line break" "line breaks between spaces")
texts=("space space space space space" "Return" "space Return space Return space")
type_on() { # KEYS
  click_client 352 52
  xdotool key ctrl+a Delete
  read -r -a keys <<<"$1"
  xdotool key --delay 30 "${keys[@]}"
}
# Whether a run goes on or has stopped is read from the program's log: on
# a short text the status panels are aqua for most of a run (the pause
# between repetitions), and a stop taken just before a repetition leaves
# them red. Each repetition shows its count; each stop logs its moment.
logged() { grep -c -- "$1" "$work/pin/keyer.log" || true; }
wait_logged() { # PATTERN COUNT
  local i
  for i in $(seq 100); do
    (($(logged "$1") >= $2)) && return 0
    sleep 0.1
  done
  return 1
}
echo "== a pin raised by hand, Пуск on texts that key nothing: Стоп; then Выход"
start_keying_session "$work/pin" silent
open_com1 || fail "COM1 did not open"
press_rts_pin
for i in "${!kinds[@]}"; do
  type_on "${texts[i]}"
  counts=$(logged "Panel16 caption")
  press_start
  wait_logged "Panel16 caption" $((counts + 1)) || fail "Пуск did not start on ${kinds[i]}"
  t0=$(date +%s%N)
  press_stop
  wait_logged "stopped at" $((i + 1)) || fail "Стоп was not taken with a pin raised, on ${kinds[i]}"
  echo "Стоп on ${kinds[i]} taken within $((($(date +%s%N) - t0) / 1000000)) ms"
  if ((i == 0)); then status_is $aqua || fail "the panels did not show the stop"; fi
done
counts=$(logged "Panel16 caption")
press_start
wait_logged "Panel16 caption" $((counts + 1)) || fail "Пуск did not start again"
t0=$(date +%s%N)
exit_program || fail "Выход was not taken with a pin raised"
echo "Выход taken within $((($(date +%s%N) - t0) / 1000000)) ms"
# The open's raise and its drop, the pin's raise, and the drop at the end.
[[ $(awk '{ printf "%s%s ", $2, $3 }' "$work/pin/lines.log") == "11 00 01 00 " ]] ||
  fail "RTS did not stay raised from its pin to the end: $(tr '\n' ';' <"$work/pin/lines.log")"
stop_keying_session

echo "== boxes opened during Пуск with a long dot"
# The dot alone is set: dashes, and the pauses within and between
# characters, keep their start lengths.
dot=500 dash=150 element=50 character=150
text="ПЖПЖ"
"$build/tests/keying_plan" "$text" >"$work/plan"
start_keying_session "$work/boxes" silent --dot $dot
open_com1 || fail "COM1 did not open"
type_text "$text"
press_start
for round in 1 2 3 4 5; do
  sleep "$((RANDOM % 2)).$((RANDOM % 10))"
  click_about
  wait_for_windows 2 10 || fail "no box in round $round"
  sleep 1
  close_box || fail "the box of round $round did not close"
done
exit_program || fail "the program did not end by \"Выход\""
stop_keying_session

# Each element by its length; the open's raise and drop come first.
asked=$(plan_codes "$work/plan")
heard=$(line_codes $dot $dash $(((element + character) / 2)) "$work/boxes" 2)
echo "asked (round the text): $asked"
echo "keyed: $heard"
read -r -a want <<<"$asked"
read -r -a got <<<"$heard"
((${#got[@]} >= ${#want[@]})) || fail "fewer characters keyed than the text holds"
for i in "${!got[@]}"; do
  [[ ${got[i]} == "${want[i % ${#want[@]}]}" ]] ||
    fail "character $((i + 1)) keyed as ${got[i]}, not ${want[i % ${#want[@]}]}"
done

[[ $status -eq 0 ]] && echo "ok"
exit $status
