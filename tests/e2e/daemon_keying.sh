#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# morse-keyer --daemon as a logging program drives it, over a real UDP
# socket, with COM1 on a watched pseudo-terminal and no sound server (the
# tone off: the lines alone count):
# - a text keyed on DTR, decoded by a table of its own below, each key-down
#   and gap its length; `+` inside a text and the speed request;
# - an abort mid-dash drops the line at once, keys nothing queued, and
#   answers an owed reply with "break"; a reset brings the start speed back;
# - PTT on RTS with the lead-in `d`, its tail; `a1`/`a0` (its tail after);
#   tune and its abort;
# - the replies come after the text's last key-up, never before;
# - a flood of datagrams while keying changes no element, nor the memory;
# - an address not listened on is not heard; `5` ends it with the lines down.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
begin_test
# No sound server: the tone has nowhere to go, the lines are keyed alone.
export PULSE_SERVER=unix:$work/no-server
start_pty || exit 1
port=$((20000 + RANDOM % 20000))
log=$work/lines.log
: >"$log"

start_daemon() {
  # keyer.timing: a pause the program owns to having stretched (a machine
  # that held it up) is told apart from one keyed wrong.
  QT_LOGGING_RULES="keyer.timing=true" MK_LINES_DEVICE=$pty_device MK_LINES_LOG=$log \
    LD_PRELOAD=$build/tests/liblinewatch.so "$build/morse-keyer" --daemon --com1 "$pty_device" --port "$port" "$@" 2>"$work/daemon.err" &
  daemon=$!
  track "$daemon"
  for _ in $(seq 50); do
    grep -q 'ключ на' "$work/daemon.err" && return 0
    sleep 0.1
  done
  cat "$work/daemon.err"
  return 1
}
send() { "$build/tests/net_client" --to "127.0.0.1:$port" "$@"; }
mark() { awk 'END { print $1 }' "$log"; }
# The DTR (column 2) or RTS (3) changes after moment FROM, as "state length"
# pairs in ms with 0.01 ms, the last state standing.
states() {
  awk -v from="$1" -v col="$2" '$1 > from && $col != s { if (t) printf "%s %.2f\n", s, ($1 - t) / 1e6; s = $col; t = $1 }
    END { printf "%s end\n", s }' "$log"
}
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

echo "== the replies after the last key-up"
send '\e230' >/dev/null
from=$(mark)
for case in "hDONE|\\ehDONE|EE" "TT|TT^"; do
  IFS='|' read -r want first second <<<"$case"
  from=$(mark)
  send --replies 1 --wait 5 "$first" ${second:+"$second"} >"$work/replies.out" ||
    fail "no reply $want: $(cat "$work/replies.out")"
  last_up=$(awk -v from="${from:-0}" '$1 > from && $2 == 0 { t = $1 } END { print t }' "$log")
  reply_at=$(awk -v want="$want" '$2 == "reply" && index($3, want) == 1 { print $1 }' "$work/replies.out")
  echo "$want: the reply $(awk -v r="${reply_at:-0}" -v u="${last_up:-0}" 'BEGIN { printf "%.1f", (r - u) / 1e6 }') ms after the last key-up"
  [[ -n $reply_at && -n $last_up && $reply_at -gt $last_up ]] || fail "the reply $want came at ${reply_at:-no time}, the last key-up at $last_up"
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
