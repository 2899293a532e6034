#!/bin/sh
# Cross-builds the 32-bit Windows program and its tests, and runs the whole suite
# under Wine with a Russian locale, so that the console code page is 866.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win

scratch="$(mktemp -d)"
trap 'wine_stop; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
. scripts/wine-env.sh

cd build-win
ctest --output-on-failure --timeout 600 -j "$(nproc)"
