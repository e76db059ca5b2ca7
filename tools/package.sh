#!/usr/bin/env bash
# Builds the Debian package of the whole suite from a clean Release build of
# only what ships (no tests, no benchmarks), then checks it with lintian where
# lintian is installed:
#
#   tools/package.sh [CMAKE OPTION]...      out/<package>_<version>_<arch>.deb
#
# CMake options go to the configure step, e.g.
# -DSUITE_LV2_URI_BASE=https://plugins.example.net/lv2 (the suite's identity,
# which names the package too) or -DSUITE_PACKAGE_NAME=... (the name alone).
#   SUITE_PACKAGE_BUILD_DIR   build directory, emptied first (default build-package)
#   SUITE_PACKAGE_OUT         folder the package is written to (default out)
#   SUITE_PACKAGE_LINTIAN     OFF: leave lintian out (default ON)
#   CMAKE_BUILD_PARALLEL_LEVEL  parallel build jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --package
dir=${SUITE_PACKAGE_BUILD_DIR:-build-package}
out=${SUITE_PACKAGE_OUT:-out}

rm -rf "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF "$@"
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# CPack installs into its own staging folder inside the build, strips the
# binaries there and asks dpkg-shlibdeps for the dependencies.
cpack --config "$dir/CPackConfig.cmake" -B "$dir/cpack"
debs=("$dir"/cpack/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one package in $dir/cpack, found: ${debs[*]}" >&2
  exit 1
fi
mkdir -p "$out"
deb="$out/$(basename "${debs[0]}")"
mv -f "${debs[0]}" "$deb"
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"

if [ "${SUITE_PACKAGE_LINTIAN:-ON}" != OFF ]; then
  if command -v lintian >/dev/null 2>&1; then
    # Errors fail; warnings and notes are shown.
    lintian --display-info --fail-on error "$deb"
    echo "package: lintian reports no error"
  else
    echo "package: lintian is not installed (tools/install-deps.sh --test installs it); the package is unchecked"
  fi
fi
