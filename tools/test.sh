#!/usr/bin/env bash
# Builds everything with the tests and runs the whole test suite.
# SUITE_WERROR=ON turns compiler warnings into errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=ON -DSUITE_BENCH=ON \
      -DSUITE_WERROR="${SUITE_WERROR:-OFF}"
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
