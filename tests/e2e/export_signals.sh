#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An export ended by a signal (Ctrl+C, SIGTERM, a closed terminal's SIGHUP,
# even SIGKILL) leaves nothing behind: no file of its own beside the target,
# and an older file of the target's name byte for byte as it was. The same
# for the window ended during "Записать звук...".
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
build=${MK_BUILD_DIR:?}
begin_test

# Some fifty minutes of П at 12 words a minute: seconds of encoding, long
# enough to be ended halfway.
head -c 3000 /dev/zero | tr '\0' '\317' >"$work/long.txt"
out=$work/out
mkdir "$out"
printf 'an older file\n' >"$out/tele.ogg"
cp "$out/tele.ogg" "$work/older"

# Waits until process PID has a file of the folder $out open.
wait_for_open() { # PID
  local i
  for i in $(seq 300); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$out/" && return 0
    sleep 0.05
  done
  return 1
}

# The folder holds the older file alone, as it was.
only_the_older_file() { # WHAT
  local left
  left=$(ls -A "$out" | tr '\n' ' ')
  echo "$1: the folder holds: $left"
  [[ $left == "tele.ogg " ]] || fail "$1: left $left"
  cmp -s "$out/tele.ogg" "$work/older" || fail "$1: the older file changed"
}

for signal in INT TERM HUP KILL; do
  # A job started in the background of a script ignores Ctrl+C's signal
  # unless told otherwise.
  env --default-signal=INT -u DISPLAY -u XDG_RUNTIME_DIR "$build/morse-keyer" --wpm 12 \
    --export "$out/tele.ogg" "$work/long.txt" 2>"$work/err" &
  pid=$!
  track $pid
  # The file being written is opened once the telegram has been measured.
  wait_for_open "$pid" || fail "$signal: the export never opened its file"
  kill -"$signal" "$pid"
  code=0
  wait "$pid" || code=$?
  [[ $code -ne 0 ]] || fail "$signal: the export ran to its end before the signal"
  only_the_older_file "SIG$signal (status $code)"
done

echo "== the window ended during \"Записать звук...\""
start_x11 "$work"
start_keyer "$work" "$work/long.txt"
# "Записать звук..." is the third item of "Файл  "; the dialog takes the name.
choose_menu_item 25 3 5 || fail "\"Файл  \" did not open"
wait_for_windows 2 || fail "no dialog for the sound file"
sleep 0.5
xdotool type --delay 20 "$out/new.ogg"
xdotool key Return
if wait_for_open "$keyer"; then
  kill -TERM "$keyer"
  wait_for_end || fail "the window did not end on SIGTERM"
  only_the_older_file "the window on SIGTERM"
else
  fail "the window's export never opened its file"
fi

[[ $status -eq 0 ]] && echo "ok"
exit $status
