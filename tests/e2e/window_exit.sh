#!/usr/bin/env bash
# The real program on a real X server, driven with the mouse and keyboard:
# an information box leaves the window working (a second one opens from
# the menu while the first is up), and "Выход" ends the program at once,
# with or without boxes open.
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/e2e/window_x11.bash"
work=$(mktemp -d)
trap 'stop_x11; rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Menu bar entries, by client x (the bar lies just above the client area).
about_x=128
author_x=220
file_x=25

click_menu() {
  xdotool mousemove $((client_x + $1)) $((client_y - 8)) click 1
}

choose_exit() {
  local shown
  shown=$(visible_windows)
  click_menu $file_x
  wait_for_windows $((shown + 1)) || fail "\"Файл  \" did not open"
  # The last item of "Файл  " is "Выход".
  xdotool key Up Return
}

start_x11 "$work"

echo "== two information boxes open, then Выход"
start_keyer "$work"
keyer_client_origin
click_menu $about_x
wait_for_windows 2 || fail "no box after \"О программе \""
click_menu $author_x
wait_for_windows 3 || fail "the window took no second command while a box was open"
for w in $(xdotool search --onlyvisible --pid "$keyer"); do
  [[ $w == "$keyer_window" ]] || echo "box: $(xdotool getwindowname "$w")"
done
choose_exit
if wait_for_end; then
  [[ $ended_with -eq 0 ]] || fail "the program ended with status $ended_with"
else
  fail "the program still runs after \"Выход\" with boxes open"
fi

echo "== Выход with nothing open"
start_keyer "$work"
keyer_client_origin
choose_exit
if wait_for_end; then
  [[ $ended_with -eq 0 ]] || fail "the program ended with status $ended_with"
else
  fail "the program still runs after \"Выход\""
fi

[[ $status -eq 0 ]] && echo "ok"
exit $status
