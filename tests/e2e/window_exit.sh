#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server, driven with the mouse and keyboard:
# an information box leaves the window working (a second one opens from
# the menu while the first is up), and "Выход" ends the program at once,
# with or without boxes open; the window system's close request (what the
# close box sends) asks first about an edited text, "Нет" keeping it.
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
# Debian's own Python, which the package's module is for (another Python
# may come first on the PATH).
python=/usr/bin/python3
"$python" -c 'import Xlib' 2>/dev/null ||
  skip "this test needs Python's Xlib: install the Debian package python3-xlib" \
    "(scripts/deps.sh test installs it)"
begin_test

# Menu bar entries, by client x (the bar lies just above the client area).
about_x=128
author_x=220
file_x=25

# The last of the five items of "Файл  " is "Выход".
choose_exit() { choose_menu_item $file_x 5 5 || fail "\"Файл  \" did not open"; }

# What a window manager sends when its close box is clicked.
ask_to_close() { # WINDOW
  "$python" - "$1" <<'EOF'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
message = protocol.event.ClientMessage(
    window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
    data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
# Until the server has answered: a request only flushed before the client
# left was lost on a busy machine about one time in two.
d.sync()
EOF
}

# Answers the box that shows with KEY.
answer_box() { # KEY
  local w
  for w in $(xdotool search --onlyvisible --pid "$keyer"); do
    [[ $w == "$keyer_window" ]] && continue
    echo "box: $(xdotool getwindowname "$w")"
    xdotool windowfocus --sync "$w" key "$1"
  done
}

start_x11 "$work"

echo "== two information boxes open, then Выход"
start_keyer "$work"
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
choose_exit
if wait_for_end; then
  [[ $ended_with -eq 0 ]] || fail "the program ended with status $ended_with"
else
  fail "the program still runs after \"Выход\""
fi

echo "== the close box with an edited text: Нет keeps it, Да ends"
start_keyer "$work"
# Memo1 at (8, 24), 689 x 57.
xdotool mousemove $((client_x + 352)) $((client_y + 52)) click 1
xdotool type --delay 30 "73"
ask_to_close "$keyer_window"
if wait_for_windows 2; then
  answer_box Escape # "Нет"
  wait_for_windows 1 || fail "the question stayed up after \"Нет\""
  sleep 1
  kill -0 "$keyer" 2>/dev/null || fail "\"Нет\" ended the program"
  ask_to_close "$keyer_window"
  wait_for_windows 2 || fail "no question at the second close"
  answer_box Return # "Да", the default
  if wait_for_end; then
    [[ $ended_with -eq 0 ]] || fail "the program ended with status $ended_with"
  else
    fail "the program still runs after \"Да\""
  fi
else
  fail "the close box with an edited text asked nothing"
fi

[[ $status -eq 0 ]] && echo "ok"
exit $status
