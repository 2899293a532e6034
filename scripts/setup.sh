#!/bin/sh
# Installs, only when missing, every Debian package that building and testing idscout needs;
# `scripts/setup.sh windows` installs instead what the Windows program's cross build and its
# tests under Wine need, and `scripts/setup.sh release` the tools that make and check the
# packages (scripts/package.sh). Root runs apt-get and dpkg directly; any other user goes through sudo.
set -eu

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
update_needed=""

if [ "${1:-}" = windows ]; then
  packages="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libboost-regex1.81-dev libcli11-dev nlohmann-json3-dev \
libgtest-dev libgmock-dev cmake ninja-build locales wine wine32:i386 wine64"
  # Wine runs the 32-bit program with the i386 libraries; the 64-bit compilers and
  # Wine stand in where the machine cannot execute 32-bit code (scripts/wine-env.sh).
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    update_needed=yes
  fi
elif [ "${1:-}" = release ]; then
  packages="dpkg-dev lintian mandoc man-db zip unzip file binutils gzip"
else
  packages="g++ cmake ninja-build pkg-config libboost-regex1.81-dev zlib1g-dev libicu-dev libcli11-dev nlohmann-json3-dev \
libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libpq-dev postgresql chromium chromium-driver python3-selenium iproute2"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ] || [ -n "$update_needed" ]; then
  $sudo apt-get update -qq
fi
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
