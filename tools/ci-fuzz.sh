#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (plug-ins instrumented for coverage
# and built with AddressSanitizer + UndefinedBehaviorSanitizer) and runs each
# for a few seconds; any crash or sanitizer report fails.
#
#   tools/ci-fuzz.sh
#     SUITE_FUZZ_DIR    build directory (default build-fuzz)
#     SUITE_FUZZ_TIME   seconds per target and plug-in (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SUITE_FUZZ_DIR:-build-fuzz}
seconds=${SUITE_FUZZ_TIME:-5}
src=$(pwd)

# The plug-ins link the sanitizer runtime as a shared library (a module
# built with clang's sanitizers has no runtime of its own), so the fuzzers
# load it first.
asan_rt=$(clang --print-file-name=libclang_rt.asan-x86_64.so)
if [ ! -f "$asan_rt" ]; then
  echo "ci-fuzz: clang's AddressSanitizer runtime is missing (libclang-rt-14-dev)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
  -DSUITE_FUZZ=ON -DSUITE_ASAN=ON -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF \
  -DSUITE_WERROR="${SUITE_SANITIZER_WERROR:-OFF}" \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_EXE_LINKER_FLAGS=-shared-libsan \
  -DCMAKE_SHARED_LINKER_FLAGS=-shared-libsan \
  -DCMAKE_MODULE_LINKER_FLAGS=-shared-libsan
cmake --build "$dir" -j"$(nproc)"
dir=$(cd "$dir" && pwd)  # the fuzzers run in a scratch directory

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# run <label> <fuzzer> [seed corpus]: a fresh corpus in $work, seeded.
run() {
  local label=$1 fuzzer=$2 seeds=${3:-}
  local corpus="$work/$label"
  mkdir -p "$corpus"
  if [ -n "$seeds" ] && [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  echo "ci-fuzz: $label for ${seconds}s"
  if ! (cd "$work" && LD_PRELOAD="$asan_rt" "$fuzzer" -max_total_time="$seconds" \
          -print_final_stats=1 "$corpus" > "$work/$label.log" 2>&1); then
    echo "ci-fuzz: $label FAILED" >&2
    tail -n 60 "$work/$label.log" >&2
    fail=1
  fi
  grep -E '^stat::number_of_executed_units' "$work/$label.log" | sed "s/^/ci-fuzz: $label /" || true
}

for fuzzer in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if [ "$name" = fuzz_dispatcher ]; then
    # Once per plug-in library the build produced.
    for lib in "$dir"/vst/*.so; do
      plugin=$(basename "$lib" .so)
      SUITE_FUZZ_PLUGIN="$lib" run "dispatcher-$plugin" "$fuzzer"
    done
  else
    run "${name#fuzz_}" "$fuzzer" "$src/tests/fuzz/corpus/${name#fuzz_}"
  fi
done
exit $fail
