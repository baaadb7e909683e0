#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the sanitizer build once: clang with AddressSanitizer (leaks
# included), UBSan and libFuzzer's coverage. ./test runs the unit and widget
# tests in it as well as the fuzz targets.
#   fuzz/configure.sh [BUILD-DIR]      (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DMK_FUZZ=ON >/dev/null
cmake -S . -B "$build" -DMK_WERROR="${MK_WERROR:-OFF}" -DMK_UNIT_TESTS=ON >/dev/null
