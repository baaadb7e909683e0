#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's command line without a display and without a private
# runtime folder (a terminal over ssh, cron): help and version, the errors
# with their one-line messages and exit status 2, the window's own line when
# there is no display, and --export, whose sound an independent decoder
# (multimon-ng) reads back as the text (from a UTF-8 file, and across a line
# break) and the project's analyser measures at the asked timing. Nothing
# but the program's own words reaches standard error.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs multimon-ng sox soxi iconv
begin_test
# The settings file read at every start: this test's own.
conf=$XDG_CONFIG_HOME/morse-keyer/morse-keyer.conf

# Runs the program with no display, no runtime folder, no sound server and
# no COM1; its status in $code, its output in $work/out and $work/err.
keyer() {
  code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR MORSE_KEYER_COM1=/nonexistent/com1 \
    PULSE_SERVER="unix:$work/no-sound-server" "$build/morse-keyer" "$@" \
    >"$work/out" 2>"$work/err" || code=$?
}

# A run that succeeds says nothing on standard error.
expect() { # STATUS STDERR-LINE DESCRIPTION
  [[ $code -eq $1 ]] || fail "$3: status $code, expected $1"
  if [[ -n $2 ]]; then
    [[ $(cat "$work/err") == "$2" ]] || fail "$3: said \"$(cat "$work/err")\", expected \"$2\""
  elif [[ $1 -eq 0 && -s $work/err ]]; then
    fail "$3: said \"$(cat "$work/err")\" on standard error"
  fi
}

one_line_error() { # DESCRIPTION
  [[ $code -eq 2 ]] || fail "$1: status $code, expected 2"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$1: not one line: $(cat "$work/err")"
  [[ $(cat "$work/err") == morse-keyer:* ]] || fail "$1: \"$(cat "$work/err")\""
  [[ ! -s $work/out ]] || fail "$1: printed on standard output"
}

# Windows-1251 text files; the Cyrillic letters' patterns are those of
# International Morse P A R I V, M O S K W A.
printf 'ПАРИЖ МОСКВА' | iconv -f UTF-8 -t CP1251 >"$work/paris.txt"
printf 'ЕТ' | iconv -f UTF-8 -t CP1251 >"$work/et.txt"
printf 'ПАРИЖ\r\nМОСКВА' | iconv -f UTF-8 -t CP1251 >"$work/lines.txt"
printf 'ПАРИЖ МОСКВА\n' >"$work/utf8.txt"
printf 'ПАРИЖ\0МОСКВА' | iconv -f UTF-8 -t CP1251 >"$work/zero.txt"
head -c 70000 /dev/zero | tr '\0' 'E' >"$work/long.txt"

echo "== help and version"
keyer --help
expect 0 "" "--help"
for shown in "--export <OUT>" "--com1 <device>" "--dot <ms>" "--code-gap <ms>" "--word-gap <ms>" \
  "--wpm <N>" "--version" "[ФАЙЛ]" "между знаками слышно 150" "между словами слышно 350" \
  "--key-line <dtr|rts|both>" "--ptt-line <dtr|rts|none>" "--ptt-lead <ms>" "--ptt-tail <ms>" \
  "--tone <Hz>" "--farnsworth <N>" "значит --key-line dtr" "morse-keyer.conf"; do
  # Read as one line: the help wraps its descriptions where it likes.
  [[ $(tr -s ' \n' ' ' <"$work/out") == *"$shown"* ]] || fail "--help does not show $shown"
done
cp "$work/out" "$work/help"
keyer --help-all
expect 0 "" "--help-all"
grep -qF -- "-platform <value>" "$work/out" || fail "--help-all does not show the toolkit's options"
cmp -s "$work/out" "$work/help" && fail "--help-all printed the same as --help"
keyer --version
expect 0 "" "--version"
[[ $(cat "$work/out") == "Morse Keyer 1.0" ]] || fail "--version printed \"$(cat "$work/out")\""

echo "== errors"
while IFS='|' read -r what args; do
  read -ra argv <<<"$args"
  keyer "${argv[@]}"
  one_line_error "$what"
  echo "$what: $(cat "$work/err")"
done <<EOF
unknown option|--bogus
option without its value|--dot
value out of bounds|--dot 65536 --export $work/x.wav $work/paris.txt
value not a number|--word-gap 5ms --export $work/x.wav $work/paris.txt
empty device|--com1= $work/paris.txt
two files|$work/paris.txt $work/et.txt
export without a text file|--export $work/x.wav
a single dash for a long option|-dot 50
an option given twice|--export $work/a.wav --export $work/b.wav $work/paris.txt
an empty sound file name|--export= $work/paris.txt
a port for an export|--com1 /dev/null --export $work/x.wav $work/paris.txt
no speed|--wpm 0 --export $work/x.wav $work/paris.txt
a speed and a dot|--wpm 20 --dot 50 $work/paris.txt
an unknown key line|--key-line cts $work/paris.txt
PTT on the key line|--key-line rts --ptt-line rts $work/paris.txt
PTT on one of both key lines|--key-line both --ptt-line dtr $work/paris.txt
a lead past its bounds|--ptt-lead 5001 $work/paris.txt
a pitch past its bounds|--tone 99 --export $work/x.wav $work/paris.txt
Farnsworth without a character speed|--farnsworth 5 $work/paris.txt
Farnsworth not below the character speed|--wpm 13 --farnsworth 13 $work/paris.txt
EOF
[[ -z $(find "$work" -name '[ab].wav') ]] || fail "an option given twice wrote a file"

echo "== the window without a display"
keyer
expect 1 "" "the window without a display"
[[ $(wc -l <"$work/err") -eq 1 && $(cat "$work/err") == "morse-keyer: нет дисплея: "* ]] ||
  fail "without a display: \"$(cat "$work/err")\""
# A display beyond those a server started with -displayfd searches (the
# tests' own, at 0 and up) and those a port number can stand for: no other
# test or run on the machine holds it.
code=0
env -u XDG_RUNTIME_DIR DISPLAY=:65000 "$build/morse-keyer" >"$work/out" 2>"$work/err" || code=$?
expect 1 "" "the window on an X server that is not there"
[[ $(wc -l <"$work/err") -eq 1 && $(cat "$work/err") == "morse-keyer: нет дисплея: "*":65000"* ]] ||
  fail "on a missing X server: \"$(cat "$work/err")\""

missing="Не удалось прочитать файл «$work/missing.txt»: нет такого файла или папки."
keyer --export "$work/x.wav" "$work/missing.txt"
expect 2 "morse-keyer: $missing" "export of a missing file"
# The window's FILE is read before the window needs a display.
keyer "$work/missing.txt"
expect 2 "morse-keyer: $missing" "window with a missing file"
keyer --export "$work/x.wav" "$work/long.txt"
one_line_error "a text longer than the field"
grep -qF "не помещается в поле" "$work/err" || fail "too long: $(cat "$work/err")"
keyer --export "$work/x.mp3" "$work/paris.txt"
expect 1 "" "an unknown sound format"
grep -qF "только .wav, .flac, .ogg и .opus" "$work/err" || fail "mp3: $(cat "$work/err")"
[[ -z $(find "$work" -name 'x.*') ]] || fail "a failed export left a file: $(ls "$work")"

echo "== export, decoded"
# The decoder reads a character once enough silence follows it.
decode() { # SOUND-FILE
  sox "$1" -t raw -e signed -b 16 -r 22050 -c 1 - pad 0 1 |
    multimon-ng -q -c -a MORSE_CW -t raw - | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
for format in wav flac ogg; do
  keyer --export "$work/paris.$format" "$work/paris.txt"
  expect 0 "" "export to .$format"
  decoded=$(decode "$work/paris.$format")
  echo ".$format decoded: $decoded"
  [[ $decoded == "PARIV MOSKWA" ]] || fail ".$format decoded as \"$decoded\""
done
# A line break keys a word's pause; a UTF-8 file keys its letters, and says
# it was converted; a zero byte ends the text, and says so.
while IFS='|' read -r what file said; do
  keyer --export "$work/x.wav" "$work/$file"
  [[ $code -eq 0 ]] || fail "$what: status $code"
  if [[ -n $said ]]; then
    [[ $(wc -l <"$work/err") -eq 1 && $(cat "$work/err") == *"$said"* ]] ||
      fail "$what: said \"$(cat "$work/err")\""
  else
    [[ ! -s $work/err ]] || fail "$what: said \"$(cat "$work/err")\""
  fi
  decoded=$(decode "$work/x.wav")
  echo "$what decoded: $decoded"
  want="PARIV MOSKWA"
  [[ $file == zero.txt ]] && want=PARIV
  [[ $decoded == "$want" ]] || fail "$what decoded as \"$decoded\""
done <<EOF
a line break|lines.txt|
a UTF-8 file|utf8.txt|UTF-8
a zero byte|zero.txt|нулевой байт
EOF

# Exports et.txt with the timing options given: the sound's length, and
# the start and length of each tone within a sample (1/48 ms).
export_timed() { # DESCRIPTION MILLISECONDS "START LENGTH..." OPTION...
  local what=$1 ms=$2 want=$3 frames tones expected
  shift 3
  keyer "$@" --export "$work/timed.wav" "${timed_text:-$work/et.txt}"
  expect 0 "" "$what"
  frames=$(soxi -s "$work/timed.wav")
  # The file ends at the sample nearest its length.
  expected=$(awk -v ms="$ms" 'BEGIN { printf "%d", ms * 48 + 0.5 }')
  [[ $frames -eq $expected ]] || fail "$what: $frames frames, expected $expected"
  sox "$work/timed.wav" -t raw -e floating-point -b 32 "$work/timed.raw"
  tones=$("$build/tests/tone_analyse" "$work/timed.raw")
  echo "$tones"
  # Within a sample; lengths between two samples (a speed's exact dot)
  # within a sample and a half, each edge at its nearest sample.
  awk -v want="$want" -v within="${timed_within:-1}" 'BEGIN { n = split(want, w, " ") }
    { s = $2 - w[2 * NR - 1]; l = $3 - w[2 * NR]
      if (s * s > (within / 48) ^ 2 || l * l > (within / 48) ^ 2) bad = 1 }
    END { exit (bad || NR * 2 != n) }' <<<"$tones" || fail "$what: tones as measured: $tones"
}

echo "== export with timing options"
# Е is a dot, Т a dash; a dash keeps its start length (150 ms) as with the
# step buttons. Е: 60 + 50 + 150, Т: 150 + 50 + 150, and 2 ms of silence
# either side: 614 ms.
export_timed "export with timing" 614 "2 60 262 150" --dot 60 --code-gap 150 --word-gap 300

echo "== export at a speed in words per minute"
# 20 words a minute: a dot of 60 ms, the dash 180, between elements 60 and
# between characters 180 in all. Е: 60 + 60 + 120, Т: 180 + 60 + 120, and
# 2 ms either side: 604 ms.
export_timed "export at 20 words a minute" 604 "2 60 242 180" --wpm 20

echo "== Farnsworth spacing"
# Characters at the first speed, the whole at the second, by the ARRL's
# formula: the dot and the whole gaps between characters and between words
# (from a tone's end to the next one's start) as the formula gives them,
# keyed exactly: a dot of 1200/13 ms is 92.308 ms, not 92. "ЕЕ Е" with 2 ms
# either side: three times dot, the element's pause and the rest of the
# character gap, and the rest of the word gap.
printf 'ЕЕ Е' | iconv -f UTF-8 -t CP1251 >"$work/farnsworth.txt"
timed_text=$work/farnsworth.txt
timed_within=1.5
while read -r chars overall dot char_gap word_gap; do
  read -r start2 start3 total < <(awk -v d="$dot" -v c="$char_gap" -v w="$word_gap" 'BEGIN {
    s2 = 2 + d + c; s3 = s2 + d + w
    printf "%.4f %.4f %.4f\n", s2, s3, 3 * (d + c) + w - c + 4 }')
  export_timed "$chars wpm characters at $overall wpm" "$total" "2 $dot $start2 $dot $start3 $dot" \
    --wpm "$chars" --farnsworth "$overall"
done <<END
13 5 92.3077 1442.9150 3366.8016
18 10 66.6667 621.0526 1449.1228
20 15 60.0000 337.8947 788.4211
END
unset timed_text timed_within

echo "== the settings file"
pitch() { sox "$1" -n stat 2>&1 | awk '/Rough +frequency/ { print $3 }'; }
# Sox's estimate over a few tones is within a hertz or two.
pitch_is() { awk -v got="$(pitch "$1")" -v want="$2" 'BEGIN { exit !(got - want <= 3 && want - got <= 3) }'; }
# Each file (its lines joined by "\n"), and either the pitch the export has
# with it, or the line refused and the message that begins there.
while IFS='|' read -r what lines want said; do
  printf '%b\n' "$lines" >"$conf"
  keyer --export "$work/set.wav" "$work/et.txt"
  if [[ $want == refused:* ]]; then
    [[ $code -eq 2 ]] || fail "$what: status $code, expected 2"
    [[ $(wc -l <"$work/err") -eq 1 && $(cat "$work/err") == "$conf:${want#refused:}: $said"* ]] ||
      fail "$what: said \"$(cat "$work/err")\""
    [[ ! -e $work/set.wav ]] || fail "$what: wrote the sound file"
    echo "$what: $(cat "$work/err")"
  else
    expect 0 "" "$what"
    pitch_is "$work/set.wav" "$want" || fail "$what: a pitch of $(pitch "$work/set.wav") Hz"
  fi
  rm -f "$work/set.wav"
done <<END
a pitch|tone = 600|600|
blanks around the value|   tone   =   1000   |1000|
comments and blank lines|# key on DTR, PTT on RTS\n\n  # pitch\ntone = 700|700|
the lines of a station|key-line = dtr\nptt-line = rts\nptt-lead = 80\nptt-tail = 300\ntone = 600|600|
an unknown option|tone = 600\nbogus = 1|refused:2|неизвестный параметр «bogus»
a bad value|tone = 50|refused:1|--tone ждёт целое число герц от 100 до 3000, а не «50»
no value|# a comment\ntone|refused:2|ждётся «параметр = значение»
an export is no setting|export = x.wav|refused:1|неизвестный параметр «export»
PTT on the key line|key-line = rts\ntone = 600\nptt-line = rts|refused:3|--ptt-line rts — линия ключа
a repeated option|tone = 600\ntone = 700|refused:2|tone уже дан в строке 1
Farnsworth before its speed|farnsworth = 5\nwpm = 13\ntone = 900|900|
Farnsworth not below its speed|wpm = 13\ntone = 900\nfarnsworth = 13|refused:3|--farnsworth 13 ждёт общую скорость ниже --wpm 13
a speed and a dot|dot = 60\nwpm = 20|refused:2|--wpm и --dot задают одно и то же
END

echo "== the command line over the file"
printf 'tone = 600\nwpm = 20\n' >"$conf"
keyer --tone 1000 --export "$work/set.wav" "$work/et.txt"
expect 0 "" "a pitch given on both"
pitch_is "$work/set.wav" 1000 || fail "the file's pitch won: $(pitch "$work/set.wav") Hz"
keyer --export "$work/set.wav" "$work/et.txt"
pitch_is "$work/set.wav" 600 || fail "the export's pitch $(pitch "$work/set.wav") Hz, not the file's"
# The file's speed goes into the export (at the pitch the tones' edges were
# measured at); a dot on the command line replaces the file's speed.
printf 'wpm = 20\n' >"$conf"
export_timed "the file's speed" 604 "2 60 242 180"
export_timed "a dot over the file's speed" 614 "2 60 262 150" --dot 60 --code-gap 150 --word-gap 300
keyer --key-line rts --export "$work/set.wav" "$work/et.txt"
expect 0 "" "a key line on the command line"

echo "== an unreadable file, and none"
rm -f "$conf"
mkdir "$conf"
keyer --export "$work/set.wav" "$work/et.txt"
[[ $code -eq 2 && $(cat "$work/err") == "$conf: файл настроек не читается"* ]] ||
  fail "an unreadable file: status $code, \"$(cat "$work/err")\""
rmdir "$conf"
if [[ -e /etc/morse-keyer.conf ]]; then
  echo "this machine has /etc/morse-keyer.conf: no run without a file"
else
  keyer --export "$work/set.wav" "$work/et.txt"
  expect 0 "" "no settings file"
  pitch_is "$work/set.wav" 800 || fail "without a file: $(pitch "$work/set.wav") Hz"
fi

[[ $status -eq 0 ]] && echo "ok"
exit $status
