#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the sanitizer build once: clang with AddressSanitizer (leaks
# included), UBSan and libFuzzer's coverage. ./test runs the unit and widget
# tests in it as well as the fuzz targets.
#   fuzz/configure.sh [BUILD-DIR]      (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
# The fuzz preset of CMakePresets.json, in BUILD-DIR.
cmake --preset fuzz -B "$build" -DMK_WERROR="${MK_WERROR:-OFF}" >/dev/null
