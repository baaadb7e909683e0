#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the keying-fidelity benchmark against a private PulseAudio server
# with a null sink:  bench/keying_fidelity.sh [BUILD-DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
source "$here/tests/tools/null_sink_server.sh"
work=$(mktemp -d)
chmod 700 "$work"
trap 'stop_null_sink_server; rm -rf "$work"' EXIT
start_null_sink_server "$work/pulse"
QT_QPA_PLATFORM=offscreen MORSE_KEYER_COM1=/nonexistent/com1 "$build/bench/bench_keying_fidelity"
