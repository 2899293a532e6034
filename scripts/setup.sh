#!/bin/sh
# Installs, only when missing, every Debian package that building and testing idscout needs;
# `scripts/setup.sh windows` installs instead what the Windows program's cross build and its
# tests under Wine need, with the source of Debian's PostgreSQL client library (below), and `scripts/setup.sh release` the tools that make and check the
# packages (scripts/package.sh). Root runs apt-get and dpkg directly; any other user goes through sudo.
set -eu

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
update_needed=""

if [ "${1:-}" = windows ]; then
  packages="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libboost-regex1.81-dev libcli11-dev nlohmann-json3-dev \
libgtest-dev libgmock-dev cmake ninja-build locales wine wine32:i386 wine64 dpkg-dev make perl"
  # Wine runs the 32-bit program with the i386 libraries; the 64-bit compilers and
  # Wine stand in where the machine cannot execute 32-bit code (scripts/wine-env.sh).
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    update_needed=yes
  fi
elif [ "${1:-}" = release ]; then
  packages="dpkg-dev lintian mandoc man-db zip unzip file binutils gzip"
else
  # chromium is started only by the report page's tests and benchmark, each in a
  # network namespace of its own (unshare --net, tests/browser/in_own_network.sh).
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

if [ "${1:-}" = windows ]; then
  # The Windows programs link libpq built from Debian's own source of the
  # PostgreSQL release that Debian's libpq-dev comes from: Debian has no libpq
  # for MinGW. The source is fetched once into build-sources/ (the build
  # cross-compiles it into each build folder); the lists of Debian's sources
  # are added, from the same mirrors as the machine's own lists, when missing.
  version="$(apt-cache show --no-all-versions libpq-dev 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)"
  if [ -z "$version" ]; then
    $sudo apt-get update -qq
    version="$(apt-cache show --no-all-versions libpq-dev | sed -n 's/^Version: //p' | head -n 1)"
  fi
  if [ -z "$version" ]; then
    echo "setup.sh: apt knows no libpq-dev, whose PostgreSQL release the Windows programs' libpq is built from" >&2
    exit 1
  fi
  upstream="${version#*:}"
  upstream="${upstream%%-*}"
  sources="$(cd "$(dirname "$0")/.." && pwd)/build-sources"
  folder="$sources/postgresql-$upstream"
  if [ ! -f "$folder/src/interfaces/libpq/fe-connect.c" ]; then
    if ! apt-cache showsrc postgresql-15 2>/dev/null | grep -qx "Version: $version"; then
      list=/etc/apt/sources.list.d/idscout-debian-sources.sources
      mkdir -p "$sources"
      # The deb entries of Debian's own archives, as deb-src entries.
      {
        for file in /etc/apt/sources.list.d/*.sources; do
          [ -f "$file" ] && [ "$file" != "$list" ] || continue
          awk 'BEGIN { RS = ""; ORS = "\n\n" }
               /Types:[^\n]*deb/ && /debian-archive-keyring|URIs:[^\n]*\/debian(-security)?\/?(\n|$)/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file"
        done
        if [ -f /etc/apt/sources.list ]; then
          sed -n 's/^deb \(.*\/debian\(-security\)\{0,1\}\/\{0,1\} .*\)$/\1/p' /etc/apt/sources.list |
            while read -r uri suite components; do
              printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$uri" "$suite" "$components"
            done
        fi
      } > "$sources/list.tmp"
      if [ ! -s "$sources/list.tmp" ]; then
        echo "setup.sh: the machine's apt lists name no Debian archive to take PostgreSQL's source from" >&2
        rm -f "$sources/list.tmp"
        exit 1
      fi
      $sudo cp "$sources/list.tmp" "$list"
      rm -f "$sources/list.tmp"
      $sudo apt-get update -qq
    fi
    # Fetched and unpacked (Debian's patches applied) beside, then moved into
    # place whole, so that an interrupted fetch leaves nothing half made.
    mkdir -p "$sources"
    work="$(mktemp -d "$sources/fetch.XXXXXX")"
    (cd "$work" && apt-get source -qq -o APT::Sandbox::User=root --only-source "postgresql-15=$version" >/dev/null)
    rm -rf "$folder"
    mv "$work/postgresql-15-$upstream" "$folder"
    rm -rf "$work"
  fi
fi
