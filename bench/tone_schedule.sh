#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the tone-schedule benchmark against a private PulseAudio server with
# a null sink:  bench/tone_schedule.sh [BUILD-DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
source "$here/tests/tools/null_sink_server.sh"
work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  # The benchmark stops the server now and then; never leave it stopped.
  if [[ -n ${NULL_SINK_SERVER_PID:-} ]]; then kill -CONT "$NULL_SINK_SERVER_PID" 2>/dev/null || true; fi
  stop_null_sink_server
  rm -rf "$work"
}
trap cleanup EXIT
start_null_sink_server "$work/pulse"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_tone_schedule" "$NULL_SINK_SERVER_PID"
