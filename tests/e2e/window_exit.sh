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

visible_windows() { xdotool search --onlyvisible --pid "$keyer" 2>/dev/null | wc -l; }

# Waits (up to 20 s on a busy machine) until the program shows N windows.
wait_for_windows() {
  local i
  for i in $(seq 200); do
    [[ $(visible_windows) -eq $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

choose_exit() {
  local shown
  shown=$(visible_windows)
  click_menu $file_x
  wait_for_windows $((shown + 1)) || fail "\"Файл  \" did not open"
  # The last item of "Файл  " is "Выход".
  xdotool key Up Return
}

# True when the program ends within 20 s; its status in $ended_with.
wait_for_end() {
  local i
  for i in $(seq 200); do
    if ! kill -0 "$keyer" 2>/dev/null; then
      ended_with=0
      wait "$keyer" || ended_with=$?
      keyer=
      return 0
    fi
    sleep 0.1
  done
  return 1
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
