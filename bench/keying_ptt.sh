#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The push-to-talk line as the device sees it: the real program keys
# "ПАРИЖ" with "Пуск" for MK_BENCH_PTT_SECONDS (60 by default) on a real X
# server, COM1 on a pseudo-terminal whose modem lines the preloaded
# liblinewatch.so logs, the key on DTR and PTT on RTS (lead 80 ms, tail
# 300 ms, the 1000-ms pause between passes dropping it each time). Prints
# the error of each lead (RTS's rise to the pass's first key-down) and tail
# (the last key-up to RTS's fall) against what was asked, and of each
# key-down's length, p50, p99 and the largest, beside the goals (PTT 0.1
# ms, key-downs 0.05 ms).
#   bench/keying_ptt.sh [BUILD-DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export MK_SOURCE_DIR=$here
export MK_BUILD_DIR=$(cd "${1:-$here/build}" && pwd)
source "$here/tests/tools/keying_session.bash"
work=$(mktemp -d)
trap 'stop_keying_session; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
start_keying_session "$work/run" silent --key-line dtr --ptt-line rts --ptt-lead 80 --ptt-tail 300 \
  --dot 40
open_com1
type_text "ПАРИЖ"
: >"$work/run/lines.log"
press_start
sleep "${MK_BENCH_PTT_SECONDS:-60}"
press_stop
sleep 1
kill -TERM "$keyer"
wait_for_end || true
# A dot of 40 ms; "--dot" leaves the dash at 150.
awk '{ dtr = $2; rts = $3 }
  rts && !was_rts { rose = $1; first = 1 }
  dtr && !was_dtr { down = $1; if (first) print "lead", ($1 - rose) / 1e6 - 80; first = 0 }
  !dtr && was_dtr { up = $1; ms = ($1 - down) / 1e6; print "key-down", ms - (ms > 95 ? 150 : 40) }
  !rts && was_rts { print "tail", ($1 - up) / 1e6 - 300 }
  { was_dtr = dtr; was_rts = rts }' "$work/run/lines.log" >"$work/errors"
as=$([[ $(id -u) -eq 0 ]] && echo root || echo "an ordinary user")
echo "PTT and key-down errors against what was asked, as $as (ms):"
for kind in lead tail key-down; do
  awk -v k="$kind" '$1 == k { v = $2 < 0 ? -$2 : $2; print v }' "$work/errors" | sort -g |
    awk -v k="$kind" -v goal="$([[ $kind == key-down ]] && echo 0.05 || echo 0.1)" '
      { a[NR] = $1 }
      END { i = int(NR * 0.99); if (i < 1) i = 1
            printf "  %-9s n=%-4d p50 %.4f  p99 %.4f  max %.4f  (goal p99 <= %s)\n", k, NR, a[int(NR / 2) + 1], a[i], a[NR], goal }'
done
