#!/usr/bin/env bash
# Builds everything and renders the built-in demo material through every
# plug-in: out/<plug-in>.wav and a table of levels and speed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF
cmake --build build -j"$(nproc)"
build/plughost demo --out out
