#!/bin/sh
# Cross-builds the PostgreSQL client library for a Windows target from
# Debian's source of PostgreSQL (fetched by `scripts/setup.sh windows`), as the
# Windows build's step that makes it (cmake/libpq_windows.cmake):
#   cmake/build_libpq.sh SOURCE FOLDER TRIPLET C-COMPILER
# configures SOURCE in FOLDER/build for TRIPLET without SSL, readline, zlib,
# ICU or LLVM, makes src/interfaces/libpq there, and leaves in FOLDER
#   lib/libpq.a   the library's objects with those of src/common and src/port
#                 it needs, as a static archive
#   include/      libpq-fe.h, postgres_ext.h and pg_config_ext.h
# The source is only read. On Windows the library brings a pthread_* emulation
# of its own (pthread-win32.c), whose names are those of the MinGW threads
# library the programs use: in the archive they are renamed pq_pthread_*, so
# that both live in one program, each calling its own.
set -eu
source="$1"
folder="$2"
triplet="$3"
compiler="$4"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

if [ ! -f "$source/src/interfaces/libpq/fe-connect.c" ]; then
  echo "build_libpq.sh: no PostgreSQL source in $source: run scripts/setup.sh windows" >&2
  exit 1
fi
rm -rf "$folder/build" "$folder/lib" "$folder/include"
mkdir -p "$folder/build" "$folder/lib" "$folder/include"
cd "$folder/build"
if ! "$source/configure" --host="$triplet" CC="$compiler" --without-readline --without-zlib --without-icu \
     --without-openssl --without-llvm --without-gssapi --without-ldap >configure.log 2>&1; then
  tail -n 30 configure.log >&2
  exit 1
fi
if ! make -j"$jobs" -C src/interfaces/libpq >make.log 2>&1; then
  tail -n 30 make.log >&2
  exit 1
fi

# The library's objects (not its version resource, which belongs to its DLL),
# then the helpers of src/common and src/port it was linked with, as objects.
objects="$folder/objects"
rm -rf "$objects"
mkdir -p "$objects/common" "$objects/port"
for object in src/interfaces/libpq/*.o; do
  [ "$(basename "$object")" = win32ver.o ] || cp "$object" "$objects/"
done
(cd "$objects/common" && "$triplet-ar" x "$folder/build/src/common/libpgcommon_shlib.a")
(cd "$objects/port" && "$triplet-ar" x "$folder/build/src/port/libpgport_shlib.a")
# Names as the target's C compiler writes them (32-bit Windows leads them with _).
prefix="$("$triplet-nm" "$objects/pthread-win32.o" | sed -n 's/.* T \(_*\)pthread_self$/\1/p')"
"$triplet-nm" -g --defined-only "$objects/pthread-win32.o" |
  sed -n "s/.* T ${prefix}\(pthread_[a-z_]*\)$/${prefix}\1 ${prefix}pq_\1/p" >"$objects/renamed.txt"
[ -s "$objects/renamed.txt" ] || { echo "build_libpq.sh: pthread-win32.o defines no pthread_ names" >&2; exit 1; }
for object in "$objects"/*.o "$objects"/common/*.o "$objects"/port/*.o; do
  "$triplet-objcopy" --redefine-syms="$objects/renamed.txt" "$object"
done
# Objects of src/common and src/port are taken by their own names: the
# archive may then hold two of a name, which `ar` keeps apart.
"$triplet-ar" rcs "$folder/lib/libpq.a" "$objects"/*.o "$objects"/common/*.o "$objects"/port/*.o
rm -rf "$objects"

cp "$source/src/interfaces/libpq/libpq-fe.h" "$source/src/include/postgres_ext.h" \
  src/include/pg_config_ext.h "$folder/include/"
