#!/usr/bin/env bash
# Installs the Debian packages the suite needs, and only those missing.
#
#   tools/install-deps.sh            build the plug-ins, plughost and the demo
#   tools/install-deps.sh --package  ... and make the Debian package (tools/package.sh)
#   tools/install-deps.sh --test     ... and run the test suite and benchmarks,
#                                    the package's test among them (with lintian)
#   tools/install-deps.sh --hosts    ... and the third-party hosts and plug-ins
#                                    some tests compare with (large)
#
# Runs apt-get through sudo when not run as root, and says what it installs.
set -euo pipefail

packages=(build-essential cmake pkg-config binutils libsndfile1-dev libcairo2-dev
          libx11-dev libxtst-dev libstb-dev libcli11-dev fonts-dejavu-core
          libimagequant-dev libpng-dev
          lv2-dev liblilv-dev)
# CPack's Debian generator: dpkg-shlibdeps computes the dependencies, file
# tells it which files are binaries.
package=(dpkg-dev file)
for arg in "$@"; do
  case "$arg" in
    --package) packages+=("${package[@]}") ;;
    --test)  packages+=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool
                        x11-utils clang libclang-rt-14-dev sordi lilv-utils
                        "${package[@]}" lintian man-db) ;;
    --hosts) packages+=(ardour lsp-plugins-vst jalv qtractor) ;;
    *) echo "install-deps: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all needed packages are installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is available:" >&2
  echo "  ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
