#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# morse-keyer --daemon as a logging program drives it, over a real UDP
# socket, with COM1 on a watched pseudo-terminal and no sound server (the
# tone off: the lines alone count):
# - a text keyed on DTR, decoded by a table of its own below, each key-down
#   and gap its length; `+` inside a text and the speed request, one
#   taken while a text is keyed too;
# - an abort mid-dash drops the line at once, keys nothing queued, and
#   answers an owed reply with "break"; a reset brings the start speed back;
# - PTT on RTS with the lead-in `d`, its tail; `a1`/`a0` (its tail after);
#   tune and its abort;
# - the replies come at the text's last key-up, never before, and the
#   gaps after it stay for the text sent on the reply;
# - a flood of datagrams while keying changes no element, nor the memory;
# - an address not listened on is not heard; `5` ends it with the lines down.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
begin_test
source "$MK_SOURCE_DIR/tests/e2e/daemon_session.bash"

# The codes keyed on DTR after FROM, a dot being DOT ms: dots and dashes,
# a blank between characters, " / " between words; each length within
# 0.5 ms of one, three or seven dots, else "?".
codes() {
  states "$1" 2 | awk -v dot="$2" '
    function near(x, n) { return x >= n * dot - 0.5 && x <= n * dot + 0.5 }
    $2 == "end" { next }
    $1 == 1 { printf "%s", near($2, 1) ? "." : near($2, 3) ? "-" : "?" }
    $1 == 0 { printf "%s", near($2, 1) ? "" : near($2, 3) ? " " : near($2, 7) ? " / " : "?" }'
}
# International code, written out here rather than read from the program.
decode() {
  awk 'BEGIN { split("A .- B -... C -.-. D -.. E . I .. M -- N -. O --- P .--. R .-. S ... T - U ..- ", t, " ")
    for (i = 1; i in t; i += 2) letter[t[i + 1]] = t[i] }
    { for (i = 1; i <= NF; i++) printf "%s", ($i == "/" ? " " : ($i in letter ? letter[$i] : "?")) }'
}
wait_quiet() { sleep "${1:-0.3}"; }

start_daemon || { fail "the daemon did not start"; exit 1; }
grep -q '127.0.0.1:'"$port" "$work/daemon.err" || fail "the start does not say where it listens"

stretches() { grep -c 'a pause stretched' "$work/daemon.err" || true; }

echo "== a text at 30 wpm, decoded"
send '\e30' >/dev/null
for attempt in 1 2; do
  from=$(mark)
  stretched=$(stretches)
  send '\e230' 'PARIS DE' >"$work/text.out"
  sleep 3
  got=$(codes "${from:-0}" 40)
  # Once more only when the program said it was held up.
  [[ $got != ".--. .- .-. .. ... / -.. ." && $(stretches) != "$stretched" ]] || break
  echo "held up (keyer.timing owns a stretched pause): «$got», once more"
done
sent_at=$(awk '$3 == "PARIS" { print $1 }' "$work/text.out")
first_down=$(awk -v from="${from:-0}" '$1 > from && $2 == 1 { print $1; exit }' "$log")
echo "first key-down $(awk -v s="${sent_at:-0}" -v d="${first_down:-0}" 'BEGIN { printf "%.2f", (d - s) / 1e6 }') ms after the datagram (tone off)"
echo "keyed: $got"
[[ $got == ".--. .- .-. .. ... / -.. ." ]] || fail "PARIS DE keyed as «$got»"
[[ $(decode <<<"$got") == "PARIS DE" ]] || fail "the text decodes as $(decode <<<"$got")"
[[ $(states "${from:-0}" 2 | tail -n1) == "0 end" ]] || fail "DTR left up"

echo "== + inside a text, then the speed it came with"
# 20 wpm (60 ms), `+` 22 wpm (54.545 ms: keyed exactly, not in whole
# milliseconds); the next text back at 20.
from=$(mark)
send '\e220' 'E+E' >/dev/null
sleep 1
send 'E' >/dev/null
sleep 0.6
read -ra downs <<<"$(states "${from:-0}" 2 | awk '$1 == 1 { printf "%s ", $2 }')"
echo "key-downs: ${downs[*]}"
[[ ${downs[*]} == "60.00 54.55 60.00" ]] ||
  awk -v a="${downs[0]:-0}" -v b="${downs[1]:-0}" -v c="${downs[2]:-0}" 'BEGIN {
    exit !(a > 59.5 && a < 60.5 && b > 54.045 && b < 55.045 && c > 59.5 && c < 60.5) }' ||
  fail "E+E then E keyed ${downs[*]}, not 60 54.545 60 ms"

echo "== a speed request while a text is keyed: for the rest of it, and after"
# EEEE at 20 wpm (60 ms), 30 wpm (40 ms) asked for 100 ms after it: the
# E's keyed after the request and the next text at 40 ms.
from=$(mark)
send --every 100 '\e220' 'EEEE' '\e230' >/dev/null
sleep 1.2
send 'E' >/dev/null
sleep 0.4
downs=$(states "${from:-0}" 2 | awk '$1 == 1 { printf "%s ", $2 }')
echo "key-downs: $downs"
awk -v d="$downs" 'BEGIN { n = split(d, k, " "); want[1] = 60; for (i = 2; i <= 5; i++) want[i] = 40
  if (n != 5) exit 1
  for (i = 1; i <= 5; i++) if (k[i] < want[i] - 0.5 || k[i] > want[i] + 0.5) exit 1 }' ||
  fail "EEEE with 30 wpm asked for during it, then E, keyed $downs, not 60 40 40 40 40 ms"

echo "== a text's marks end with it when it is aborted"
# At 20 wpm, "++++" takes T to 28 wpm; the abort 200 ms in; E after it at
# 20 wpm again (60 ms).
from=$(mark)
send --every 200 '\e220' '++++TTTT' '\e4' >/dev/null
sleep 0.3
send 'E' >/dev/null
sleep 0.4
downs=$(states "${from:-0}" 2 | awk '$1 == 1 && $2 != "end" { printf "%s ", $2 }')
echo "key-downs: $downs"
awk -v d="$downs" 'BEGIN { n = split(d, k, " "); exit !(n >= 2 && k[n] >= 59.5 && k[n] <= 60.5) }' ||
  fail "E after an aborted ++++TTTT keyed ${downs##* } ms, not 60"

echo "== abort mid-dash: the line down at once, nothing queued keyed, break"
send '\e24' >/dev/null
from=$(mark)
# T at 4 wpm is a dash of 900 ms; the abort comes 300 ms into it.
send --every 300 --replies 1 --wait 2 'T^' 'TTT' '\e4' >"$work/abort.out" || true
sleep 0.5
abort_at=$(awk '$3 == "\\e4" { print $1 }' "$work/abort.out")
grep -q 'reply break\\r\\n' "$work/abort.out" || fail "no break for the aborted text: $(cat "$work/abort.out")"
read -r down_at <<<"$(awk -v from="${from:-0}" '$1 > from && $2 == 0 && up { print $1; exit } $1 > from && $2 == 1 { up = 1 }' "$log")"
ms=$(awk -v a="${abort_at:-0}" -v d="${down_at:-0}" 'BEGIN { printf "%.2f", (d - a) / 1e6 }')
echo "DTR down $ms ms after the abort"
awk -v m="$ms" 'BEGIN { exit !(m >= 0 && m <= 5) }' || fail "the abort dropped DTR $ms ms after it"
[[ $(states "${from:-0}" 2 | awk '$1 == 1' | wc -l) == 1 ]] || fail "something keyed after the abort"

echo "== reset: the start speed back"
send '\e0' >/dev/null
from=$(mark)
send 'E' >/dev/null
wait_quiet 0.5
[[ $(codes "${from:-0}" 50) == "." ]] || fail "after the reset E keyed as $(codes "${from:-0}" 50), not a 50-ms dot"

echo "== PTT on RTS with a lead-in of 30 ms, its tail 200 ms"
from=$(mark)
send '\ed30' 'E' >/dev/null
wait_quiet 0.8
pairs=$(awk -v from="${from:-0}" '$1 > from { if (t) printf "%s %.0f ", s, ($1 - t) / 1e6; s = $2 $3; t = $1 } END { print s }' "$log")
echo "DTR RTS: $pairs"
[[ $pairs == "01 30 11 50 01 200 00" ]] || fail "PTT around E: $pairs, not 01 30 11 50 01 200 00"
send '\ed0' >/dev/null

echo "== a1 holds RTS up, a0 drops it"
from=$(mark)
send '\ea1' >/dev/null
sleep 0.3
[[ $(awk 'END { print $3 }' "$log") == 1 ]] || fail "a1 left RTS down"
send 'E' >/dev/null
sleep 0.3
[[ $(awk 'END { print $3 }' "$log") == 1 ]] || fail "RTS fell with a1 holding it"
send '\ea0' >/dev/null
# It falls the tail (200 ms) after the last key-up.
sleep 0.1
[[ $(awk 'END { print $3 }' "$log") == 1 ]] || fail "a0 dropped RTS before its tail"
sleep 0.3
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "a0 left the lines at $(awk 'END { print $2 $3 }' "$log")"

echo "== tune for 1 s, and a tune aborted"
from=$(mark)
send '\ec1' >/dev/null
sleep 1.4
read -ra tune <<<"$(states "${from:-0}" 2 | awk '$1 == 1 { printf "%s ", $2 }')"
awk -v t="${tune[0]:-0}" 'BEGIN { exit !(t > 999.5 && t < 1000.5) }' || fail "tune keyed ${tune[*]} ms"
from=$(mark)
send --every 300 '\ec10' '\e4' >/dev/null
sleep 0.5
read -ra tune <<<"$(states "${from:-0}" 2 | awk '$1 == 1 { printf "%s ", $2 }')"
awk -v t="${tune[0]:-0}" 'BEGIN { exit !(t > 250 && t < 400) }' || fail "the aborted tune keyed ${tune[*]} ms"
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "the aborted tune left the lines up"

echo "== the replies at the last key-up, the gaps kept for what follows"
# At 30 wpm (40 ms): a reply within half a dot of the text's last key-up,
# before the gaps after it; a text sent on that reply keyed after them
# (three dots after a character, seven after a word's blank).
send '\e230' >/dev/null
for case in "hDONE|3|\\ehDONE|EE" "TT|3|TT^" "E E |7|E E ^"; do
  IFS='|' read -r want gap first second <<<"$case"
  from=$(mark)
  # What the logging program sends next, as soon as it has the reply.
  send --replies 1 --wait 5 --answer E "$first" ${second:+"$second"} >"$work/replies.out" ||
    fail "no reply $want: $(cat "$work/replies.out")"
  sleep 0.5
  # The text's last key-up: the one before the next text's.
  last_up=$(awk -v from="${from:-0}" '$1 > from && $2 == 0 && s == 1 { up[n++] = $1 } $1 > from { s = $2 } END { if (n > 1) print up[n - 2] }' "$log")
  reply_at=$(awk -v want="$want" '$2 == "reply" && index(substr($0, length($1 $2) + 3), want) == 1 { print $1 }' "$work/replies.out")
  after=$(awk -v r="${reply_at:-0}" -v u="${last_up:-0}" 'BEGIN { printf "%.2f", (r - u) / 1e6 }')
  next_gap=$(states "${from:-0}" 2 | awk '$1 == 0 && $2 != "end" { g = $2 } END { print g }')
  echo "«$want»: the reply $after ms after the last key-up; the next text's key-down ${next_gap:-?} ms after it"
  [[ -n $reply_at && -n $last_up ]] || fail "no reply or no key-up for «$want»"
  awk -v a="$after" 'BEGIN { exit !(a > 0 && a <= 20) }' ||
    fail "the reply «$want» came $after ms after the last key-up, not within 20 ms after it"
  awk -v g="${next_gap:-0}" -v n="$gap" 'BEGIN { exit !(g >= n * 40 - 0.5 && g <= n * 40 + 0.5) }' ||
    fail "the text after «$want» began ${next_gap:-?} ms after it, not $gap dots"
done
echo "== a flood of 10,000 datagrams in 5 s while keying"
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$daemon/status"; }
send '\e240' >/dev/null
before=$(rss)
from=$(mark)
send 'PARIS PARIS PARIS PARIS' >/dev/null
# Two senders of a datagram a millisecond each.
send --every 1 --repeat 5000 '\e2999' '' '\x00' '\e' '\eZ' '\ed' >/dev/null &
flood=$!
send --every 1 --repeat 5000 '\e3-5' '\eg' '\e7999' '\eh' >/dev/null
wait "$flood"
sleep 1.5
after=$(rss)
got=$(codes "${from:-0}" 30)
echo "keyed: $(decode <<<"$got"); memory $before kB before, $after kB after"
if [[ $(decode <<<"$got") != "PARIS PARIS PARIS PARIS" ]]; then
  # A pause the program owns to having stretched (its thread held up on a
  # busy machine) is no change to what was keyed: the key-downs must be.
  downs=$(states "${from:-0}" 2 | awk '$1 == 1 && $2 != "end" {
    printf "%s", ($2 >= 29.5 && $2 <= 30.5) ? "." : ($2 >= 89.5 && $2 <= 90.5) ? "-" : "?" }')
  want=$(printf '.--..-.-......%.0s' 1 2 3 4)
  if [[ $downs == "$want" && $(stretches) -gt 0 ]]; then
    echo "a pause stretched, owned in keyer.timing; every key-down as asked"
  else
    fail "the flood changed what was keyed: $got"
  fi
fi
((after - before < 2048)) || fail "the memory grew by $((after - before)) kB under the flood"

echo "== an address not listened on"
other=$( (ip -4 -o addr show scope global 2>/dev/null || true) | awk '{ sub("/.*", "", $4); print $4; exit }')
if [[ -n $other ]]; then
  from=$(mark)
  "$build/tests/net_client" --to "$other:$port" 'E' >/dev/null || true
  sleep 0.4
  [[ $(states "${from:-0}" 2 | awk '$1 == 1' | wc -l) == 0 ]] ||
    fail "a request to $other, not listened on, was keyed"
else
  echo "no address but loopback here: only the listening set is looked at"
fi

echo "== exit: the daemon ends with the lines down"
send '\ea1' 'TTTTT' >/dev/null
sleep 0.3
send '\e5' >/dev/null
for _ in $(seq 30); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$daemon" 2>/dev/null; then fail "the exit request did not end the daemon"; fi
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "the exit left the lines at $(awk 'END { print $2 $3 }' "$log")"

echo "== SIGTERM while keying"
start_daemon --ptt-line rts || fail "the daemon did not start again"
send 'TTTTT' >/dev/null
sleep 0.4
kill -TERM "$daemon"
wait "$daemon" 2>/dev/null || true
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "SIGTERM left the lines at $(awk 'END { print $2 $3 }' "$log")"

echo "== refused: a second daemon on the same COM1 and port"
start_daemon || true
if start_daemon; then fail "a second daemon started"; fi
grep -q '^morse-keyer: ' "$work/daemon.err" || fail "the refusal is not said: $(cat "$work/daemon.err")"
exit "$status"
