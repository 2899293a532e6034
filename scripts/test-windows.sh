#!/bin/sh
# Cross-builds the 32-bit Windows program and its tests, and runs the whole suite
# under Wine with a Russian locale, so that the console code page is 866.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win

scratch="$(mktemp -d)"
# Local time is UTC for the run: Wine takes its time zone from TZ.
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A Russian locale of our own, whatever the machine has generated.
mkdir -p "$scratch/locale"
localedef -i ru_RU -f UTF-8 "$scratch/locale/ru_RU.UTF-8" || [ -f "$scratch/locale/ru_RU.UTF-8/LC_CTYPE" ]
export LOCPATH="$scratch/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8

# One prefix and one persistent server for the whole run, so each test start is cheap.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1

cd build-win
ctest --output-on-failure --timeout 600 -j "$(nproc)"
