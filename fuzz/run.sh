#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs each for a while, starting from the seeds in fuzz/corpus/<target>.
#   fuzz/run.sh [SECONDS-PER-TARGET [BUILD-DIR]]    (default 30, build-fuzz)
# New inputs that reach new code are kept in BUILD-DIR/fuzz-corpus/<target>,
# so later runs start from them too; an input that breaks a rule or crashes
# is written to BUILD-DIR/fuzz-artifacts/ and the run fails. Replay one with
#   BUILD-DIR/fuzz/fuzz_<target> FILE
# and keep it as a seed in fuzz/corpus/<target> once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build-fuzz}

[[ -f $build/CMakeCache.txt ]] || fuzz/configure.sh "$build"
targets=()
for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A smaller quarantine than the default still catches the use of memory just
# freed, and keeps an hour's run well inside libFuzzer's memory limit.
export ASAN_OPTIONS=quarantine_size_mb=64
# The keying target takes a 4-byte header and at most 512 bytes of text.
declare -A max_len=([keying]=516)
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
status=0
for t in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$t
  mkdir -p "$corpus"
  log=$build/fuzz-$t.log
  echo "fuzz_$t: ${seconds} s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -max_len="${max_len[$t]:-4096}" -artifact_prefix="$artifacts/$t-" \
    "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    status=1
    echo "FAIL: fuzz_$t found a fault:"
    grep -E -A3 '^broken:|ERROR:|SUMMARY:|Test unit written' "$log" || tail -n 30 "$log"
  fi
  grep -E 'stat::(number_of_executed_units|new_units_added)' "$log" | sed 's/^/  /' || true
  echo "  corpus: $(find "$corpus" -type f | wc -l) inputs"
done
exit $status
