#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The daemon's tone on the air against its key line: morse-keyer --daemon
# on a private sound server whose sink is recorded on the monotonic clock,
# COM1 on a watched pseudo-terminal.
# - A text after the daemon has been idle for seconds (its sound output
#   stays open, silent) is heard with its key-downs: each tone passes half its
#   level within 2 ms of DTR's rise.
# - An abort from a logging program ends the tone on the air, not only the
#   key line: a tune (ESC c) and a long dash are each aborted (ESC 4) part
#   way; in the recording the tone must
# - fall where the daemon says its fade begins (its "keyer.timing" log),
#   over about its edge (4 ms), and be silent after: heard no later than
#   the server's latency and the edge after the abort;
# - have no click: no step between two samples larger than the tone's own
#   sine takes, and a fall that never rises again.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs python3
begin_test
start_sound_server "$work/sound" || exit 1
start_pty || exit 1
start_watched_daemon QT_LOGGING_RULES=keyer.timing=true
port=$daemon_port log=$lines_log
send() { "$build/tests/net_client" --to "127.0.0.1:$port" "$@"; }

# The abort's moment (net_client's), and the fade's (the daemon's log, the
# first after the abort).
aborted_at() { awk '$2 == "sent" { t = $1 } END { print t }' "$1"; }
faded_at() {
  sed -n 's/.*stopped at \([0-9]*\) ns: the tone fades from \([0-9]*\) ns.*/\1 \2/p' "$work/daemon.err" |
    awk -v a="$1" '$1 >= a { print $2; exit }'
}

# What a timed recording of an HZ tone holds, on the monotonic clock (ns):
#   rises: each moment the tone passes half its level rising, one a line;
#   end:   "ONSET END FALL_MS STEP_RATIO RISES": END the last sample above
#          1 % of the tone's level, FALL_MS from 90 % to 1 % of it,
#          STEP_RATIO the largest step between samples against the sine's
#          own, RISES how often the envelope rose again by more than 2 % of
#          the level in the fall ("none" without a tone).
recorded() { # rises|end RECORDING HZ
  python3 - "$@" <<'PY'
import array, math, sys
what, path, hz = sys.argv[1], sys.argv[2], float(sys.argv[3])
a = array.array('f'); a.frombytes(open(path, 'rb').read())
start = int(open(path + '.start').read())
try: rate = float(open(path + '.rate').read())
except FileNotFoundError: rate = 48000.0  # PipeWire's recorder: the graph's own clock
ns = lambda i: int(start + i * 1e9 / rate)
level = max(abs(x) for x in a)
if what == 'rises':
    n = int(rate / hz) + 1  # a cycle
    quiet = True
    for i in range(0, len(a) - n, n // 4):
        loud = max(abs(x) for x in a[i:i + n]) > 0.5 * level
        if loud and quiet:
            print(ns(next(k for k in range(i, i + n) if abs(a[k]) > 0.5 * level)))
        quiet = max(abs(x) for x in a[i:i + n]) < 0.05 * level if not quiet else not loud
    sys.exit()
loud = [i for i, x in enumerate(a) if abs(x) > 0.01 * level]
if not loud: print('none'); sys.exit()
first, last = loud[0], loud[-1]
# The envelope: the loudest sample of each half cycle.
n = max(1, int(rate / hz / 2))
env = [(i, max(abs(x) for x in a[i:i + n])) for i in range(first, last + 1, n)]
top = next(i for i, e in reversed(env) if e > 0.9 * level)
fall = [e for i, e in env if i >= top]
rises = sum(1 for p, q in zip(fall, fall[1:]) if q > p + 0.02 * level)
step = max(abs(a[i] - a[i - 1]) for i in range(max(1, first - 10), min(len(a), last + 10)))
sine = 2 * math.pi * hz / rate * level
print('%d %d %.2f %.3f %d' % (ns(first), ns(last), (last - top) * 1e3 / rate, step / sine, rises))
PY
}

check_abort() { # NAME ABORT-SENT-LOG HZ
  local name=$1 abort fade got onset end fall step rises
  abort=$(aborted_at "$2")
  fade=$(faded_at "$abort")
  got=$(recorded end "$work/$name.raw" "$3")
  read -r onset end fall step rises <<<"$got"
  [[ -n $fade && $got != none ]] || {
    fail "$name: no fade said ($fade) or no tone heard ($got)"
    return
  }
  awk -v a="$abort" -v f="$fade" -v e="$end" -v fall="$fall" -v s="$step" -v r="$rises" -v n="$name" 'BEGIN {
    printf "%s: the tone ends %.1f ms after the abort (its fade said to begin %.1f ms after it), falling over %.2f ms; largest step %.3f of the sine'"'"'s, rising again %d times\n",
      n, (e - a) / 1e6, (f - a) / 1e6, fall, s, r }'
  # The recorder places the sink's frames to about a millisecond, PipeWire's
  # cycles to about two.
  awk -v f="$fade" -v e="$end" 'BEGIN { d = (e - f) / 1e6; exit !(d > 1 && d < 8) }' ||
    fail "$name: the tone ended $(((end - fade) / 1000)) us after its fade began, not over its edge"
  awk -v a="$abort" -v e="$end" 'BEGIN { exit !((e - a) / 1e6 < 250) }' ||
    fail "$name: the tone went on $(((end - abort) / 1000000)) ms after the abort"
  awk -v s="$step" 'BEGIN { exit !(s < 1.1) }' || fail "$name: a click (a step of $step sine steps)"
  ((rises == 0)) || fail "$name: the fall rose again $rises times"
  awk -v f="$fall" 'BEGIN { exit !(f > 1.5 && f < 6) }' || fail "$name: a fall of $fall ms, not its edge"
}

echo "== after a rest, a text heard with its key-downs"
record_timed "$work/rest.raw"
send --wait 0 '\e3800' '\e220' >/dev/null
sleep 4
# Its output stays open, silent, while it waits for the logging program.
[[ -n $(pactl list short sink-inputs 2>/dev/null) ]] || fail "the daemon's sound output closed while idle"
: >"$log"
send --wait 0 'EE' >/dev/null
sleep 1.5
stop_timed_recording
recorded rises "$work/rest.raw" 800 >"$work/rest.rises"
awk '$2 == 1 && !up { print $1 } { up = $2 }' "$log" >"$work/rest.downs"
echo "tones: $(wc -l <"$work/rest.rises"), key-downs: $(wc -l <"$work/rest.downs")"
if [[ $(wc -l <"$work/rest.rises") != 2 || $(wc -l <"$work/rest.downs") != 2 ]]; then
  fail "after a rest: $(wc -l <"$work/rest.rises") tones and $(wc -l <"$work/rest.downs") key-downs, not 2 and 2"
else
  paste "$work/rest.rises" "$work/rest.downs" | awk '{ d = ($1 - $2) / 1e6; printf "  tone against key-down: %+.2f ms\n", d; if (d < -2 || d > 2) bad = 1 } END { exit bad }' ||
    fail "after a rest the tones did not come with their key-downs"
fi

echo "== a tune, aborted after a second"
record_timed "$work/tune.raw"
send --wait 0 '\e3600' '\ec3' >/dev/null
sleep 1
send --wait 0 '\e4' >"$work/tune.sent"
sleep 0.5
stop_timed_recording
check_abort tune "$work/tune.sent" 600

echo "== a dash at 5 wpm (720 ms), aborted part way"
record_timed "$work/dash.raw"
send --wait 0 '\e3800' '\e25' 'T' >/dev/null
sleep 0.6
send --wait 0 '\e4' >"$work/dash.sent"
sleep 0.5
stop_timed_recording
check_abort dash "$work/dash.sent" 800
(($(awk '$2 == 1' "$log" | wc -l) >= 2)) || fail "DTR was not keyed"
send --wait 0 '\e5' >/dev/null
exit "$status"
