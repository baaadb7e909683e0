# SPDX-License-Identifier: GPL-3.0-or-later
# The network keyer's end-to-end tests, sourced after session.bash and
# begin_test: the daemon with COM1 on a watched pseudo-terminal and no
# sound server (the tone off: the lines alone count), on a port of its own.
#   start_daemon [ARG...]  - starts it, sets $daemon (PID); false if it did
#                            not say it was keying
#   send REQUEST...        - tests/net_client to it (its options too)
#   mark                   - the moment of the last line change so far
#   states FROM COLUMN     - the changes of DTR (2) or RTS (3) after FROM,
#                            as "state length" pairs in ms, the last
#                            state standing
# $log is the line watch's record: "NANOSECONDS DTR RTS" per change.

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
states() {
  awk -v from="$1" -v col="$2" '$1 > from && $col != s { if (t) printf "%s %.2f\n", s, ($1 - t) / 1e6; s = $col; t = $1 }
    END { printf "%s end\n", s }' "$log"
}
