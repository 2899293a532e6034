#!/bin/sh
# Installs, only when missing, every Debian package that building and testing idscout needs.
# Root runs apt-get directly; any other user goes through sudo.
set -eu

packages="g++ cmake ninja-build pkg-config libboost-regex1.81-dev zlib1g-dev libicu-dev \
libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  echo "Installing:$missing"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
