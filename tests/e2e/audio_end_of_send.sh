#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The end of "Передать" is heard: the real program on a real X server plays
# the desktop's event sounds into a private PulseAudio null sink, which is
# recorded. A one-dot text is sent; the recording must hold the dot, then
# the error sound as the box " Текст передан " opens, silence while the box
# is up, and the information sound once it is closed, each as long as the
# sound theme's own file.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
needs sox
begin_test

theme=/usr/share/sounds/freedesktop/stereo
for sound in dialog-error dialog-information; do
  [[ -f $theme/$sound.oga ]] || {
    skip "no $theme/$sound.oga: install the Debian package sound-theme-freedesktop"
  }
done

start_x11 "$work"
start_sound_server "$work/pulse"
start_keyer "$work"

shown_windows() { xdotool search --onlyvisible --pid "$keyer" 2>/dev/null; }

# The text becomes "E", which keys one dot.
click_client 300 40
xdotool key ctrl+a
xdotool type E

record_sink "$work/sound.raw"
sleep 1
press_send
box=
for _ in $(seq 200); do
  box=$(shown_windows | grep -vx "$keyer_window" | head -n1) && [[ -n $box ]] && break
  sleep 0.1
done
if [[ -z $box ]]; then
  fail "no box at the end of the send"
else
  sleep 2 # the box stays up a while: the second sound must wait for it
  # Return answers the box once it has the keyboard (without a window
  # manager nothing gives it the focus; in the main window Return would
  # press the focused "Передать" again).
  xdotool windowfocus "$box" key Return
  for _ in $(seq 100); do
    shown_windows | grep -qx "$box" || break
    sleep 0.1
  done
  shown_windows | grep -qx "$box" && fail "the box did not close"
fi
sleep 1.5
end_recording

# Sounds as runs of 10 ms frames that peak above -46 dBFS, a run broken by
# 50 ms of quiet: "start end" in seconds, one run a line. Reads what sox
# reads, mixed to mono at 48 kHz as the sink hears it.
sound_runs() {
  sox "$@" -r 48000 -c 1 -t dat - |
    awk 'BEGIN { start = -1 }
         !/^;/ {
           f = int($1 * 100); a = $2 < 0 ? -$2 : $2
           if (a > 0.005) {
             if (start < 0 || f - last > 5) { if (start >= 0) print start / 100, (last + 1) / 100; start = f }
             last = f
           }
         }
         END { if (start >= 0) print start / 100, (last + 1) / 100 }'
}
# The length of the one sound in a file of the theme, measured alike.
theme_length() { sound_runs "$theme/$1.oga" | awk 'NR == 1 { print $2 - $1 }'; }

sound_runs -t raw -e floating-point -b 32 -r 48000 -c 1 "$work/sound.raw" >"$work/runs"
echo "sounds heard (start end, s):"
sed 's/^/  /' "$work/runs"

error_len=$(theme_length dialog-error)
info_len=$(theme_length dialog-information)
echo "theme: dialog-error $error_len s, dialog-information $info_len s above the threshold"
awk -v e="$error_len" -v i="$info_len" '
  { s[NR] = $1; t[NR] = $2 }
  END {
    if (NR != 3) { printf "FAIL: %d sounds heard, expected the dot and two system sounds\n", NR; exit 1 }
    bad = 0
    d1 = t[1] - s[1]; d2 = t[2] - s[2]; d3 = t[3] - s[3]
    if (d1 > 0.08) { printf "FAIL: the first sound lasts %.2f s, not a 50 ms dot\n", d1; bad = 1 }
    if (s[2] - t[1] > 1) { printf "FAIL: the error sound came %.2f s after the dot\n", s[2] - t[1]; bad = 1 }
    if (d2 < e - 0.05 || d2 > e + 0.05) { printf "FAIL: the second sound lasts %.2f s, dialog-error %.2f s\n", d2, e; bad = 1 }
    if (s[3] - s[2] < 1.9) { printf "FAIL: the third sound did not wait for the box to close\n"; bad = 1 }
    if (d3 < i - 0.03 || d3 > i + 0.03) { printf "FAIL: the third sound lasts %.2f s, dialog-information %.2f s\n", d3, i; bad = 1 }
    if (!bad) printf "ok: the dot, dialog-error (%.2f s) as the box opened, dialog-information (%.2f s) once it closed\n", d2, d3
    exit bad
  }' "$work/runs" || status=1
exit $status
