#!/usr/bin/env bash
# CI: the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# the concurrency tests (names matching Concurrency or Thread, among them the
# three-thread test of every plug-in library, HostThreads, and the triple
# buffer's and shared curve's own) under ThreadSanitizer, then the fuzzers
# for a few seconds each (tools/ci-fuzz.sh). Any sanitizer report fails.
#
#   tools/ci-sanitizers.sh [asan] [tsan] [fuzz]     (default: all three)
#     SUITE_ASAN_DIR  (build-asan)  SUITE_TSAN_DIR  (build-tsan)
#     SUITE_FUZZ_DIR  (build-fuzz)  SUITE_SANITIZER_WERROR (OFF)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Warnings are enforced by the plain build; the sanitizers' instrumentation
# makes some of the compiler's flow warnings unreliable, so they are not
# errors here unless SUITE_SANITIZER_WERROR=ON.
werror=${SUITE_SANITIZER_WERROR:-OFF}
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(asan tsan fuzz)

# Sanitizer builds run the tests only: no benchmarks.
asan() {
  local dir=${SUITE_ASAN_DIR:-build-asan}
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSUITE_ASAN=ON -DSUITE_TESTS=ON \
        -DSUITE_BENCH=OFF -DSUITE_WERROR="$werror"
  cmake --build "$dir" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

tsan() {
  local dir=${SUITE_TSAN_DIR:-build-tsan}
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSUITE_TSAN=ON -DSUITE_TESTS=ON \
        -DSUITE_BENCH=OFF -DSUITE_WERROR="$werror"
  cmake --build "$dir" -j"$jobs"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R 'Concurrency|Thread' \
          --no-tests=error
}

for step in "${steps[@]}"; do
  case "$step" in
    asan) asan ;;
    tsan) tsan ;;
    fuzz) tools/ci-fuzz.sh ;;
    *) echo "ci-sanitizers: unknown step '$step'" >&2; exit 2 ;;
  esac
done
