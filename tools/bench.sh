#!/usr/bin/env bash
# Builds the plug-ins and the benchmarks, then prints each case's cost per
# stereo frame beside a two-channel copy and a scalar gain loop measured in
# the same run. Extra arguments go to the benchmark binary
# (e.g. --benchmark_filter='Baseline|Qel').
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSUITE_BENCH=ON
cmake --build build -j"$(nproc)"
build/suite_bench "$@"
