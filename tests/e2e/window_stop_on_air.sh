#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Стоп" at random moments of "Пуск", on a real X server with COM1 on a
# watched pseudo-terminal (no sound server: only the lines count). The
# window runs a lead ahead of the lines; the run must end with the
# character on the lines when the window took the stop (the program logs
# that moment), so no key-down of a later character starts after it. What
# the window shows of the keying follows the lines, not the window's own
# pace: each character's echo is painted (the program logs when) after
# the character's key-down and before the next one's, and the echo holds
# exactly the characters keyed, none that a stop withdrew.
set -euo pipefail
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
begin_test

# "Е" is a single dot: at the start timing a character every 250 ms, so
# that the next one is on the schedule for a good part of each pause.
start_keying_session "$work/s" silent
open_com1 || fail "COM1 did not open"
type_text "ЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕ"
rounds=5
for round in $(seq $rounds); do
  press_start
  status_is $red || fail "Пуск did not start in round $round"
  sleep "0.$((2 + RANDOM % 8))$((RANDOM % 10))"
  press_stop
  status_is $aqua || fail "Стоп was not taken in round $round"
  # Whatever the stop left on the schedule would come within the lead.
  sleep 1
done
exit_program || fail "the program did not end"
stop_keying_session

grep -o 'stopped at [0-9]* ns' "$work/s/keyer.log" | awk '{ print $3 }' >"$work/stops"
(($(wc -l <"$work/stops") == rounds)) || fail "the program logged $(wc -l <"$work/stops") stops"
# A key-down that begins a character (a pause before it longer than
# between the elements of one) and starts within a second of a stop
# belongs to a character after the one on the lines at the stop.
late=$(awk -v gap=100 '
  FNR == NR { stop[++n] = $1; next }
  $2 == 1 && !up {
    up = 1
    if (!seen || ($1 - down) / 1e6 >= gap)
      for (i = 1; i <= n; i++)
        if ($1 > stop[i] && $1 - stop[i] < 1e9)
          printf "%.1f ms after stop %d; ", ($1 - stop[i]) / 1e6, i
    seen = 1
  }
  $2 == 0 && up { up = 0; down = $1 }
' "$work/stops" "$work/s/lines.log")
[[ -z $late ]] || fail "a character began after the stop: $late"

# Each character's first key-down, and each echo painted.
awk -v gap=100 '$2 == 1 && !up { up = 1; if (!seen || ($1 - down) / 1e6 >= gap) print $1; seen = 1 }
  $2 == 0 && up { up = 0; down = $1 }' "$work/s/lines.log" >"$work/keyed"
grep -o 'Memo2 append shown at [0-9]*' "$work/s/keyer.log" | awk '{ print $5 }' >"$work/echoed"
keyed=$(wc -l <"$work/keyed") echoed=$(wc -l <"$work/echoed")
((keyed == echoed)) || fail "$keyed characters keyed, $echoed echoed"
misplaced=$(paste "$work/keyed" "$work/echoed" | awk '
  { down[NR] = $1; shown[NR] = $2 }
  END {
    for (i = 1; i <= NR; i++) {
      if (shown[i] < down[i]) printf "echo %d %.1f ms before its key-down; ", i, (down[i] - shown[i]) / 1e6
      else if (i < NR && shown[i] >= down[i + 1]) printf "echo %d after the next key-down; ", i
    }
  }')
[[ -z $misplaced ]] || fail "the echo did not follow the lines: $misplaced"
# No change of what the window shows of the keying comes before its moment.
early=$(grep -o 'shown at [0-9]* ns for the air at [0-9]*' "$work/s/keyer.log" |
  awk '$3 < $9 { n++ } END { print n + 0 }')
((early == 0)) || fail "$early changes were shown before their moment on the air"
[[ $status -eq 0 ]] && echo "ok"
exit $status
