#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server: it is placed where designed, and a
# screenshot shows the design's colours where the design puts them and the
# timing values readable. The screenshot is kept in the build's artifacts.
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
begin_test
artifacts="${MK_BUILD_DIR:?}/artifacts"
mkdir -p "$artifacts"

start_x11 "$work"
start_keyer "$work"
shot="$artifacts/window_screenshot.png"
eval "$(xdotool getwindowgeometry --shell "$keyer_window")"
echo "window at $X,$Y, $WIDTH x $HEIGHT; client area from $client_x,$client_y"
if [[ $X != 238 || $Y != 84 ]]; then
  echo "FAIL: window at $X,$Y, designed at 238,84"
  status=1
fi
wait_for_colour "$shot" 300 248 008000 || true

# Client position, colour, what is there.
checks=(
  "300 248 008000 window (clGreen)"
  "350 8 FFFF00 Panel10 status strip (clYellow)"
  "300 436 800080 Panel26 relay (clPurple)"
  "395 233 008080 Panel2 timing panel (clTeal)"
  "540 233 008080 Panel11 timing panel (clTeal)"
  "124 230 808000 GroupBox3 (clOlive)"
  "250 340 808000 GroupBox2 (clOlive)"
  "34 410 F0F0F0 Panel1 connector pin (clBtnFace)"
  "684 488 F0F0F0 Panel8 corner panel (clBtnFace)"
  "600 60 C8C8C8 Memo1 (clScrollBar)"
  "100 42 C8C8C8 Memo1 past its text (clScrollBar)"
)
for check in "${checks[@]}"; do
  read -r x y want what <<<"$check"
  got=$(pixel "$shot" $((client_x + x)) $((client_y + y)))
  if [[ $got == "$want" ]]; then
    echo "ok   $what at $x,$y: #$got"
  else
    echo "FAIL $what at $x,$y: #$got, expected #$want"
    status=1
  fi
done

# The timing values must be readable: inside each edit's frame the darkest
# pixel (the value's strokes) stands well apart from the white ground.
# Client position of each edit, 41 x 21 with its frame.
edits=(
  "216 200 Edit6 dot length"
  "352 200 Edit5 pause after a code"
  "488 200 Edit3 pause between words"
  "648 200 Edit7 pause between repetitions"
)
for edit in "${edits[@]}"; do
  read -r x y what <<<"$edit"
  read -r ground darkest < <(convert "$shot" -crop "35x15+$((client_x + x + 3))+$((client_y + y + 3))" \
    +repage -colorspace gray -format '%[fx:maxima.intensity] %[fx:minima.intensity]\n' info:)
  if awk -v g="$ground" -v d="$darkest" 'BEGIN { exit !(g > 0.95 && d < 0.4) }'; then
    echo "ok   $what: value drawn dark ($darkest) on a white ground ($ground)"
  else
    echo "FAIL $what: darkest $darkest on a ground of $ground; the value does not stand out"
    status=1
  fi
done
echo "screenshot: $shot"
exit $status
