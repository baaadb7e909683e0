#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command line's window run on a real X server: FILE is loaded as
# "Открыть" loads it (saved again with "Сохранить как", its line breaks are
# CR LF), and --com1 picks the device " Открыть СОМ1" opens over
# MORSE_KEYER_COM1 (a pseudo-terminal: the open sets its speed to 100 bits
# per second, which the old terminal interface stty uses cannot name). A
# bad command line is the same one-line error with a display as without.
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
needs iconv
begin_test

file_x=25

wait_for_file() {
  local i
  for i in $(seq 200); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

start_pty
pty=$pty_device
stty -F "$pty" 9600

printf 'ПАРИЖ\nМОСКВА' | iconv -f UTF-8 -t CP1251 >"$work/paris.txt"
printf 'ПАРИЖ\r\nМОСКВА' | iconv -f UTF-8 -t CP1251 >"$work/expected.txt"

start_x11 "$work"

echo "== FILE and --com1"
start_keyer "$work" --com1 "$pty" "$work/paris.txt"
open_com1 || fail "a box came up: the port did not open"
[[ $(stty -F "$pty" speed) != 9600 ]] || fail "the pseudo-terminal was not set up: $(stty -F "$pty")"

# "Сохранить как" is the second item of "Файл  "; the dialog takes the name.
choose_menu_item $file_x 2 5 || fail "\"Файл  \" did not open"
wait_for_windows 2 || fail "no save dialog"
sleep 0.5
xdotool type --delay 20 "$work/saved.txt"
xdotool key Return
if wait_for_file "$work/saved.txt"; then
  cmp -s "$work/saved.txt" "$work/expected.txt" ||
    fail "saved text differs: $(od -c "$work/saved.txt" | head -3)"
else
  fail "nothing saved"
fi
wait_for_windows 1 || fail "the dialog stayed"
exit_program || fail "the program did not end by \"Выход\""

echo "== a display changes nothing in reading the command line"
# The same arguments as e2e.command_line gives without a display.
for args in "-dot 50" "--wpm 0 $work/paris.txt" "$work/missing.txt"; do
  code=0
  # shellcheck disable=SC2086
  "$MK_BUILD_DIR/morse-keyer" $args >"$work/out" 2>"$work/err" || code=$?
  [[ $code -eq 2 && $(wc -l <"$work/err") -eq 1 && $(cat "$work/err") == morse-keyer:* ]] ||
    fail "$args with a display: status $code, said \"$(cat "$work/err")\""
done

echo "== without --com1, MORSE_KEYER_COM1 is the device"
start_keyer "$work"
press_open_com1
wait_for_windows 2 || fail "no box for the missing device"
stop_x11

[[ $status -eq 0 ]] && echo "ok"
exit $status
