#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How exact the sound recorders are, each against a reference on the same
# sound: tone_play plays a text's tones, two recorders record them at once,
# and every tone's onset on the monotonic clock is set against the other's.
#   PipeWire (cycles of 1024, 256, 8192 frames): the PulseAudio protocol's
#     recorder (sink_record, placed by the reads' arrival) against PipeWire's
#     own (pw_sink_record, placed by the graph's clock).
#   PulseAudio playing into a card of its own clock (card+0 and card+200):
#     sink_record --card-clock (placed by the monitor's latency, at the
#     card's rate fitted to it) against the card's own
#     recording (placed by the card's clock, which is what was heard).
#   bench/recorders.sh [BUILD-DIR] [RUNS]     (default: build, 1)
# MK_BENCH_SERVERS picks the servers.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export MK_BUILD_DIR=$(cd "${1:-$here/build}" && pwd)
runs=${2:-1}
source "$here/tests/tools/null_sink_server.sh"
work=$(mktemp -d)
chmod 700 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_null_sink_server; rm -rf "$work"' EXIT
text="ПАРИЖ 0123456789 ПАРИЖ"
tools=$MK_BUILD_DIR/tests

# Each tone's onset on the monotonic clock (ms) and its length.
onsets() { # RECORDING
  local rate=48000
  if [[ -f $1.rate ]]; then rate=$(cat "$1.rate"); fi
  "$tools/tone_analyse" --rate "$rate" "$1" |
    awk -v s="$(cat "$1.start")" '/^tone/ { printf "%.3f %.3f\n", s / 1e6 + $2, $3 }'
}

# REFERENCE's onsets less TESTED's: "n, median, spread" or why not.
compare() { # TESTED REFERENCE
  onsets "$1" >"$work/a"
  onsets "$2" >"$work/b"
  local na nb
  na=$(wc -l <"$work/a") nb=$(wc -l <"$work/b")
  if [[ $na != "$nb" || $na == 0 ]]; then
    echo "$na tones against $nb: not set against each other"
    return
  fi
  paste "$work/a" "$work/b" | awk '{ print $1 - $3 }' | sort -n |
    awk '{ v[NR] = $1 } END {
      printf "%d tones: recorder behind the reference by %+.3f ms (median), spread %.3f ms\n",
        NR, v[int((NR + 1) / 2)], v[NR] - v[1] }'
}

rt=()
if null_sink_rt; then rt=(chrt -f 5); fi
read -r -a servers <<<"${MK_BENCH_SERVERS:-pipewire pipewire-256 pipewire-8192 card+0 card+200}"
for server in "${servers[@]}"; do
  for run in $(seq "$runs"); do
    dir=$work/$server-$run
    mkdir -p "$dir"
    start_null_sink_server "$dir/server" "$server"
    pids=()
    card=()
    if [[ $server == card* ]]; then card=(--card-clock); fi
    "${rt[@]}" "$tools/sink_record" "${card[@]}" "$dir/tested.raw" 2>"$dir/tested.log" &
    pids+=($!)
    reference=${NULL_SINK_CARD_RECORDING:-}
    if [[ $server == pipewire* ]]; then
      "${rt[@]}" "$tools/pw_sink_record" "$dir/reference.raw" 2>"$dir/reference.log" &
      pids+=($!)
      reference=$dir/reference.raw
    fi
    sleep 1
    await_sink_settled
    QT_QPA_PLATFORM=offscreen "$tools/tone_play" "$text" "$dir/calls" >/dev/null 2>"$dir/play.log" ||
      echo "tone_play failed: $(tail -n1 "$dir/play.log")"
    sleep 1
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
    stop_null_sink_server
    printf '%-14s run %d: %s\n' "$server" "$run" "$(compare "$dir/tested.raw" "$reference")"
    cat "$dir"/*.log "$dir/server/card.log" 2>/dev/null | grep -E 'put back|pipe_card' | sed 's/^/    /' || true
  done
done
