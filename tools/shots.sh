#!/usr/bin/env bash
# Draws the README's editor pictures again into docs/: each editor headless
# at twice its size (the README shows them at half size, so they stay sharp
# on high-density screens). Run after a build (tools/test.sh or tools/demo.sh).
#
#   tools/shots.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
plughost=$build/plughost
vst=$build/vst
for f in "$plughost" "$vst/Qel.so" "$vst/VarnPhaser.so" "$vst/Vitrane.so" "$vst/Lumbra.so"; do
  [ -e "$f" ] || { echo "shots: $f is missing: build first" >&2; exit 1; }
done
"$plughost" shot "$vst/Qel.so" docs/qel.png --scale 2
"$plughost" shot "$vst/VarnPhaser.so" docs/phaser.png --scale 2
# A curve of six points: four clicks into the curve view (window pixels at 2x).
"$plughost" shot "$vst/Vitrane.so" docs/vitrane.png --scale 2 \
  --click 414,288 --click 502,130 --click 624,102 --click 746,140 >/dev/null
"$plughost" shot "$vst/Lumbra.so" docs/lumbra.png --scale 2
