#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Latin text as an operator keys it: call signs, digits, signs and the
# procedure signals (* AR, < SK, > BK, ! SN, & AS), in four lines. Exported
# with --export, an independent decoder (multimon-ng) must read its letters
# and digits back as typed, and every character's pattern measured from the
# sound must be its international code, written out below. The same text
# loaded into the real window and sent with one "Передать" must come out on
# both key lines (COM1 a watched pseudo-terminal) with the same patterns.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
needs multimon-ng sox
begin_test

lines=(
  'CQ CQ DE UA3ABC/P K'
  'RST 599 73!'
  'QTH: MOSCOW, <SK>'
  "NAME OLEG. QSL? \"VIA\" BURO = TNX (FB) 2-3 + @ * & 'R' >"
)
# What each line keys, character by character, words apart by " / ".
expected=(
  '_._. __._ / _._. __._ / _.. . / .._ ._ ...__ ._ _... _._. _.._. .__. / _._'
  '._. ... _ / ..... ____. ____. / __... ...__ ..._.'
  '__._ _ .... ___... / __ ___ ... _._. ___ .__ __..__ / ..._._ ... _._ _..._._'
  '_. ._ __ . / ___ ._.. . __. ._._._ / __._ ... ._.. ..__.. / ._.._. ..._ .. ._ ._.._. / _... .._ ._. ___ / _..._ / _ _. _.._ / _.__. .._. _... _.__._ / ..___ _...._ ...__ / ._._. / .__._. / ._._. / ._... / .____. ._. .____. / _..._._'
)
# A line break keys a word's pause: the lines run on as words.
want_sound=$(printf '%s / ' "${expected[@]}")
want_sound=${want_sound% / }
printf '%s\r\n' "${lines[@]}" >"$work/text.txt"
# The export at the start timing: a dot of 50 ms, a dash of 150; 50 ms
# between the elements of a character, 150 between characters, 350
# between words. The window at 30 words a minute, to keep the test short:
# 40, 120, 40, 120 and 280 ms.
speed=(--wpm 30)

echo "== export, decoded and measured"
env -u DISPLAY -u XDG_RUNTIME_DIR MORSE_KEYER_COM1=/nonexistent/com1 \
  PULSE_SERVER="unix:$work/no-sound-server" \
  "$build/morse-keyer" --export "$work/text.wav" "$work/text.txt" ||
  fail "the export failed"
# The decoder reads a character once enough silence follows it.
decoded=$(sox "$work/text.wav" -t raw -e signed -b 16 -r 22050 -c 1 - pad 0 1 |
  multimon-ng -q -c -a MORSE_CW -t raw - | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
echo "decoded: $decoded"
# Letters and digits as typed; the signs, and the decoder's own names of
# the signals (<SK>), are left to the patterns below.
letters_and_digits() { sed 's/[^A-Z0-9]/ /g' | tr -s ' ' | sed 's/^ //; s/ $//'; }
want_read=$(printf '%s ' "${lines[@]}" | letters_and_digits)
read_back=$(sed 's/<[A-Z]*>/ /g' <<<"$decoded" | letters_and_digits)
[[ $read_back == "$want_read" ]] || fail "letters and digits read as \"$read_back\", typed \"$want_read\""

sox "$work/text.wav" -t raw -e floating-point -b 32 "$work/text.raw"
# Each tone a dot or a dash by the nearer length; a silence of 100 ms or
# more ends a character, one of 250 ms or more a word.
measured=$("$build/tests/tone_analyse" "$work/text.raw" | awk '
  $1 == "tone" {
    if (n++) { gap = $2 - end; printf (gap >= 250 ? " / " : gap >= 100 ? " " : "") }
    printf ($3 < 100 ? "." : "_")
    end = $2 + $3
  }
  END { print "" }')
if [[ $measured != "$want_sound" ]]; then
  fail "the sound keys patterns other than the international code"
  echo "  measured: $measured"
  echo "  expected: $want_sound"
fi

echo "== one \"Передать\" of the text in the window, on the key lines"
start_keying_session "$work/window" silent "${speed[@]}" "$work/text.txt" || fail "no window"
open_com1 || fail "COM1 did not open"
press_send
wait_for_send_end 200 || fail "no end-of-send box"
close_box || fail "the end-of-send box did not close"
exit_program || fail "the program did not end by \"Выход\""
stop_keying_session
# The lines show characters, not words: one blank between every two.
want_lines=$(sed 's| / | |g; s|_|-|g' <<<"$want_sound")
# RTS read as DTR is: its column first.
mkdir "$work/rts"
cp "$work/window/keyer.log" "$work/rts/"
awk '{ print $1, $3, $2 }' "$work/window/lines.log" >"$work/rts/lines.log"
for line in DTR RTS; do
  dir=$work/window
  [[ $line == RTS ]] && dir=$work/rts
  keyed=$(line_codes 40 120 80 "$dir")
  echo "keyed on $line: $keyed"
  if [[ $keyed != "$want_lines" ]]; then
    fail "$line keys patterns other than the international code"
    echo "  keyed:    $keyed"
    echo "  expected: $want_lines"
  fi
done

[[ $status -eq 0 ]] && echo "ok"
exit $status
