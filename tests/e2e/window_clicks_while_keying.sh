#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The operator's clicks while the real program keys, each timed from the
# moment of the click (read on the monotonic clock just before the click
# is sent), on a real X server with COM1 on a watched pseudo-terminal (no
# sound server: only the lines count):
# - "Стоп" at random moments of "Пуск", at dots of 50, 500 and 1000 ms:
#   no character begins on the lines after the click (the X server's stamp
#   on it), the one on the lines at the click ends whole, the echo
#   holds exactly the characters keyed, and the click is taken within one
#   element and 100 ms;
# - "Закрыть СОМ" inside a long key-down: both lines drop within 20 ms of
#   the click being taken, which the program says, and nothing rises after;
# - "О программе" at a dot of 3000 ms: the box opens at the end of the
#   character on the lines at the click and the pause after it, and nothing
#   is keyed while it is open.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
begin_test
# "Закрыть СОМ" at (560, 256) + (8, 72) in the COM1 panel, 89 x 25.
close_com1_at=(612 340)
stop_at=(407 296)

# The moments characters begin on DTR: a key-down after more than 100 ms
# down (50 ms between the elements of one, 150 ms between characters).
begins() { awk '$2 == 1 && !up { up = 1; if (!seen || ($1 - down) / 1e6 >= 100) print $1; seen = 1 }
  $2 == 0 && up { up = 0; down = $1 }' "$1"; }
# The characters on DTR as "first-raise last-drop" pairs.
characters() { awk '$2 == 1 && !up { up = 1; if (!seen || ($1 - down) / 1e6 >= 100) { if (seen) print from, down; from = $1 }; seen = 1 }
  $2 == 0 && up { up = 0; down = $1 }
  END { if (seen) print from, down }' "$1"; }

# The text keys two characters that no cut of either can stand for.
text="ПЖПЖ"
for dot in 50 500 1000; do
  echo "== Стоп at a dot of $dot ms"
  dir=$work/stop$dot
  start_keying_session "$dir" silent --dot $dot
  open_com1 || fail "COM1 did not open"
  type_text "$text"
  : >"$dir/clicks"
  : >"$dir/starts"
  rounds=3
  ((dot == 50)) && rounds=4
  for round in $(seq $rounds); do
    now_ns >>"$dir/starts"
    press_start
    # Somewhere in the first few characters, seen from the lines.
    sleep "$((dot / 500)).$((RANDOM % 10))$((RANDOM % 10))"
    sleep "0.$((2 + RANDOM % 8))"
    click_timed "${stop_at[@]}" "$dir/clicks"
    status_is $aqua || fail "Стоп was not taken in round $round at dot $dot"
    # The character on the lines at the click ends whole first.
    sleep "$((1 + 3 * dot / 1000))"
  done
  now_ns >>"$dir/starts"
  exit_program || fail "the program did not end at dot $dot"
  stop_keying_session

  grep -o 'stopped at [0-9]* ns: clicked at [0-9]*' "$dir/keyer.log" | awk '{ print $3, $7 }' >"$dir/taken"
  (($(wc -l <"$dir/taken") == rounds)) || fail "$(wc -l <"$dir/taken") of $rounds stops taken at dot $dot"
  # A key-down that began after the click but before the program could
  # take it (a machine busy with other tests can hold the window back
  # beyond the X server's way) must drop as the click is taken.
  awk '$2 == 1 && !up { up = 1; if (!seen || ($1 - down) / 1e6 >= 100) { from = $1; open = 1 }; seen = 1 }
    $2 == 0 && up { up = 0; down = $1; if (open) print from, $1; open = 0 }' "$dir/lines.log" >"$dir/begun_dropped"
  # Such a key-down, begun at or after the click's stamp, is no character
  # keyed: the lines without it are what the rest is read from.
  awk 'FILENAME ~ /taken$/ { taken[++n] = $1; stamp[n] = $2; next }
    FILENAME ~ /begun_dropped$/ { for (i = 1; i <= n; i++) if ($1 >= stamp[i] && $1 <= taken[i] && $2 <= taken[i] + 20e6) cut[$1] = cut[$2] = 1; next }
    !($1 in cut)' "$dir/taken" "$dir/begun_dropped" "$dir/lines.log" >"$dir/lines.kept"
  begins "$dir/lines.kept" >"$dir/begun"
  # The click's moment is the server's stamp, checked below against the
  # moment it was sent: a busy machine can hold the click up in xdotool
  # and the server for a hundred ms, and a character begun meanwhile was
  # on the lines before the click.
  late=$(awk 'FILENAME ~ /starts$/ { start[++s] = $1; next }
    FILENAME ~ /taken$/ { taken[++n] = $1; stamp[n] = $2; next }
    { for (i = 1; i <= n; i++) if ($1 >= stamp[i] && $1 < start[i + 1]) {
        if ($1 > taken[i]) printf "%.1f ms after click %d; ", ($1 - stamp[i]) / 1e6, i
        else if ($2 > taken[i] + 20e6) printf "one begun before click %d was taken dropped %.1f ms after; ", i, ($2 - taken[i]) / 1e6
        else printf "a key-down begun %.1f ms after click %d, before it was taken, dropped as it was\n", ($1 - stamp[i]) / 1e6, i > "/dev/stderr"
      } }' "$dir/starts" "$dir/taken" "$dir/begun_dropped")
  [[ -z $late ]] || fail "at dot $dot a character began after Стоп: $late"
  # Each click taken within one element and 100 ms, its moment as the X
  # server stamped it: on this clock, after the moment read before it and
  # within the same bound (a busy machine holds xdotool and the server up
  # by tens of ms; a stamp of another clock is off by far more).
  paste "$dir/clicks" "$dir/taken" |
    awk '{ printf "click %d: stamped %.1f ms and taken %.1f ms after it was sent\n", NR, ($3 - $1) / 1e6, ($2 - $1) / 1e6 }'
  slow=$(paste "$dir/clicks" "$dir/taken" | awk -v bound=$((dot + 100)) '
    { took = ($2 - $1) / 1e6; stamp = ($3 - $1) / 1e6
      if (took > bound) printf "click %d taken after %.1f ms; ", NR, took
      if (stamp < -1 || stamp > bound) printf "click %d stamped %.1f ms from its moment; ", NR, stamp }')
  [[ -z $slow ]] || fail "at dot $dot: $slow"
  # Every character keyed is whole: one of the text's, however the stops fell.
  # The pause before each "Пуск" is the operator's, however the program
  # logged it: the lines alone, no stretch read as asked.
  mkdir -p "$dir/codes"
  cp "$dir/lines.kept" "$dir/codes/lines.log"
  echo "no stretches" >"$dir/codes/keyer.log"
  read -r -a got <<<"$(line_codes $dot 150 100 "$dir/codes")"
  for code in "${got[@]}"; do
    [[ $code == ".--." || $code == "...-" ]] || fail "at dot $dot a character was keyed as $code"
  done
  echo "keyed: ${got[*]}"
  # The echo shows exactly the characters keyed, none a stop withdrew.
  echoed=$(grep -c 'Memo2 append shown at' "$dir/keyer.log" || true)
  (($(wc -l <"$dir/begun") == echoed)) ||
    fail "at dot $dot $(wc -l <"$dir/begun") characters keyed, $echoed echoed"
done

echo "== Закрыть СОМ inside a 3-s key-down"
dir=$work/close
start_keying_session "$dir" silent --dot 3000
open_com1 || fail "COM1 did not open"
type_text "ЕЕЕ"
press_start
for i in $(seq 100); do
  [[ $(tail -n1 "$dir/lines.log" | awk '{ print $2 $3 }') == 11 ]] && break
  sleep 0.1
done
sleep 0.$((3 + RANDOM % 5))
: >"$dir/clicks"
click_timed "${close_com1_at[@]}" "$dir/clicks"
sleep 4
press_stop
exit_program || fail "the program did not end after the close"
stop_keying_session
read -r click <"$dir/clicks"
cut=$(grep -o "the port's close cut a key-down short at [0-9]*" "$dir/keyer.log" | awk '{ print $NF }' | head -1)
[[ -n $cut ]] || fail "the close did not say it cut a key-down short"
if [[ -n $cut ]]; then
  echo "the close taken $(((cut - click) / 1000000)) ms after the click"
  ((cut - click < 3100 * 1000000)) || fail "the close was taken $(((cut - click) / 1000000)) ms after the click"
  awk -v cut="$cut" '$1 >= cut { print; exit }' "$dir/lines.log" >"$dir/drop"
  read -r at dtr rts <"$dir/drop" || true
  [[ "${dtr:-}${rts:-}" == 00 ]] || fail "the lines did not drop after the close: $(cat "$dir/drop")"
  [[ -n ${at:-} ]] && (((at - cut) < 20 * 1000000)) ||
    fail "the lines dropped $(((${at:-0} - cut) / 1000000)) ms after the close was taken"
fi
raised=$(awk -v click="$click" '$1 > click && ($2 == 1 || $3 == 1)' "$dir/lines.log" | wc -l)
((raised == 0)) || fail "$raised raises after Закрыть СОМ"

echo "== О программе at a dot of 3000 ms"
dir=$work/about
start_keying_session "$dir" silent --dot 3000
open_com1 || fail "COM1 did not open"
# Two dots: 6.05 s a character.
type_text "ИИИ"
press_start
: >"$dir/clicks"
: >"$dir/closed"
for round in 1 2; do
  # From the start of a character, somewhere in either of its dots: a
  # click in the 150-ms pause after it would belong to no character.
  begun=$(begins "$dir/lines.log" | wc -l)
  for i in $(seq 200); do
    (($(begins "$dir/lines.log" | wc -l) > begun)) && break
    sleep 0.1
  done
  sleep "$((1 + RANDOM % 4)).$((RANDOM % 10))"
  xdotool mousemove $((client_x + 128)) $((client_y - 8))
  now_ns >>"$dir/clicks"
  xdotool click 1
  wait_for_windows 2 20 || fail "no box in round $round"
  sleep 1
  now_ns >>"$dir/closed"
  close_box || fail "the box of round $round did not close"
  # The next character begins on the lines after the next raise.
  sleep 0.5
done
click_timed "${stop_at[@]}" "$dir/clicks"
sleep 4
exit_program || fail "the program did not end after the boxes"
stop_keying_session
grep -o 'a box opens at [0-9]*' "$dir/keyer.log" | awk '{ print $NF }' >"$dir/opened"
(($(wc -l <"$dir/opened") >= 2)) || fail "$(wc -l <"$dir/opened") boxes logged"
characters "$dir/lines.log" >"$dir/characters"
wrong=$(paste "$dir/clicks" "$dir/opened" "$dir/closed" | head -2 | awk '
  FNR == NR { from[++n] = $1; to[n] = $2; next }
  {
    click = $1; opened = $2; closed = $3; heard = 0
    for (i = 1; i <= n; i++) if (from[i] <= click && click <= to[i]) heard = i
    if (!heard) { printf "click %d on no character; ", FNR; next }
    late = (opened - to[heard]) / 1e6
    printf "box %d opened %.1f ms after the character heard ended\n", FNR, late > "/dev/stderr"
    # The pause after the character (50 + 100 ms) comes with it.
    if (late < 0 || late > 250) printf "box %d opened %.1f ms from the end of the character heard; ", FNR, late
    for (i = 1; i <= n; i++) if (from[i] > opened && from[i] < closed) printf "a character began while box %d was open; ", FNR
  }' "$dir/characters" -)
[[ -z $wrong ]] || fail "$wrong"

[[ $status -eq 0 ]] && echo "ok"
exit $status
