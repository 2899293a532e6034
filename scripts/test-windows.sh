#!/bin/sh
# Cross-builds the 32-bit Windows program and its tests, and runs the whole suite
# under Wine with a Russian locale, so that the console code page is 866, beside
# the PostgreSQL server of scripts/with-test-server.sh.
# Where the machine cannot execute 32-bit programs (scripts/wine-env.sh tells),
# the 32-bit build is still compiled and linked, and the suite runs on the same
# sources built as a 64-bit Windows program under 64-bit Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win

scratch="$(mktemp -d)"
trap 'wine_stop; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
. scripts/wine-env.sh

build=build-win
if [ "$wine_bits" = 64 ]; then
  build=build-win64
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build"
fi
cd "$build"
# Beside a PostgreSQL server of the suite's own, which the Windows programs
# reach over TCP on 127.0.0.1 with a password.
../scripts/with-test-server.sh ctest --output-on-failure --timeout 600 -j "$(nproc)"
