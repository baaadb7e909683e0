#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The key is never held down by what the operator does or what the window
# system does, on the real program with COM1 on a watched pseudo-terminal:
# - boxes opened again and again during "Пуск" (the key-down pumps used to
#   run their handlers, which waited for OK with the key down);
# - "Закрыть СОМ" in the middle of a send: the lines drop before the port goes;
# - the window destroyed by the window system during "Пуск": the send ends,
#   the program ends, the lines are down.
# The longest key-down allowed is far above any tone keyed here and far
# below the seconds a box stays open, so a busy machine cannot fail it.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
begin_test

press_close_com() { click_client 612 340; }

# The longest DTR or RTS key-down in the log, in ms, and the lines at its end.
longest_key_down() {
  awk '{
         for (i = 2; i <= 3; i++) {
           if ($i == 1 && !(i in since)) since[i] = $1
           else if ($i == 0 && (i in since)) {
             d = ($1 - since[i]) / 1e6
             if (d > longest) longest = d
             delete since[i]
           }
         }
         lines = $2 " " $3
       }
       END {
         held = 0
         for (i in since) held = 1
         print (held ? "held" : longest + 0), (lines == "" ? "0 0" : lines)
       }' "$1"
}

echo "== boxes opened during Пуск, then Закрыть СОМ mid-send"
start_keying_session "$work/boxes"
open_com1 || fail "COM1 did not open"
type_text "ПАРИЖ ЁЖ 73"
press_start
for round in 1 2 3 4 5 6; do
  # At a different point of the element each time.
  sleep "0.$((RANDOM % 10))"
  click_about
  wait_for_windows 2 10 || fail "no box in round $round"
  sleep 2
  close_box || fail "the box of round $round did not close"
done
sleep 1
press_close_com
sleep 0.5
press_stop
exit_program || fail "the program did not end by \"Выход\""
read -r longest dtr rts < <(longest_key_down "$work/boxes/lines.log")
echo "longest key-down ${longest} ms; lines at the end: DTR $dtr RTS $rts"
[[ $longest != held ]] || fail "a line was left raised"
awk -v m="$longest" 'BEGIN { exit !(m < 1000) }' || fail "a key-down lasted ${longest} ms"
[[ "$dtr $rts" == "0 0" ]] || fail "the lines were not dropped at the close"
stop_keying_session

echo "== the window destroyed during Пуск"
start_keying_session "$work/gone"
open_com1 || fail "COM1 did not open"
type_text "ПАРИЖ"
press_start
sleep 1.5
xdotool windowclose "$keyer_window" 2>/dev/null || true
wait_for_end || fail "the program keys on with its window gone"
read -r longest dtr rts < <(longest_key_down "$work/gone/lines.log")
echo "longest key-down ${longest} ms; lines at the end: DTR $dtr RTS $rts"
[[ "$dtr $rts" == "0 0" ]] || fail "the program ended with a line raised"
stop_keying_session

[[ $status -eq 0 ]] && echo "ok"
exit $status
