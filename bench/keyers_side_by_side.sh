#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Several network keyers keying at once on the same two cores, as on a
# station that runs more than one, or a machine that tests several: each
# daemon keys a pseudo-terminal of its own whose modem lines the preloaded
# liblinewatch.so logs, "PARIS " x 6 at its own speed (37, 38, ... wpm, so
# that their edges fall at different moments). Prints the error of every
# key-down and gap on DTR against the nearest of one, three and seven dots,
# over all the keyers: median, p99, largest, and how many were over 0.1 and
# 0.5 ms.
#   bench/keyers_side_by_side.sh [BUILD-DIR [KEYERS [CORES [ROUNDS]]]]
# (defaults: build, 6, cores 0,1, 3)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
keyers=${2:-6}
cores=${3:-0,1}
rounds=${4:-3}

# One daemon, in a shell of its own (the session's clean-up is per shell).
one_keyer() { # WPM OUT
  export MK_BUILD_DIR=$build MK_SOURCE_DIR=$source_dir
  source "$source_dir/tests/e2e/session.bash"
  begin_test
  source "$source_dir/tests/e2e/daemon_session.bash"
  start_daemon >/dev/null || exit 1
  send "\\e2$1" >/dev/null
  sleep 0.3
  local from
  from=$(mark)
  send 'PARIS PARIS PARIS PARIS PARIS PARIS' >/dev/null
  sleep 13
  # The lengths from the text's first key-down on, the last state standing
  # left out.
  states "${from:-0}" 2 | awk -v dot="$(awk -v w="$1" 'BEGIN { print 1200 / w }')" '
    $1 == 1 { seen = 1 }
    $2 != "end" && seen { best = 1e9
      for (n = 1; n <= 7; n += (n == 1 ? 2 : 4)) { e = $2 - n * dot; if (e < 0) e = -e; if (e < best) best = e }
      print best }' >"$2"
}

# Everything from here on, the daemons included, on those cores alone.
taskset -pc "$cores" $$ >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "$keyers keyers side by side on cores $cores, $rounds rounds"
for round in $(seq "$rounds"); do
  for k in $(seq "$keyers"); do
    (one_keyer $((36 + k)) "$out/errors.$k") >/dev/null 2>&1 &
  done
  wait
  cat "$out"/errors.* | sort -g | awk -v r="$round" '{ a[NR] = $1 } $1 > 0.1 { o1++ } $1 > 0.5 { o5++ }
    END { printf "round %d: %d lengths, error median %.3f ms, p99 %.3f ms, largest %.3f ms; over 0.1 ms: %d, over 0.5 ms: %d\n",
      r, NR, a[int(NR * 0.5) + 1], a[int(NR * 0.99) + 1], a[NR], o1, o5 }'
  rm -f "$out"/errors.*
done
