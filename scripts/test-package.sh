#!/bin/sh
# Makes both release artefacts with scripts/package.sh and checks them: lintian
# finds no error or warning in the Debian package; the manual pages pass
# mandoc's lint; the package holds what it should, hardened and stripped, and
# its programs, unpacked into a scratch root, identify both examples; the
# Windows archive holds its files, and its programs do the same under Wine
# (on a machine that cannot execute 32-bit code, the same sources built as
# 64-bit Windows programs do, see scripts/wine-env.sh), and the archive's
# idscout-scan.exe, which imports only the system's DLLs, identifies the real
# server infobase of the corpus on a PostgreSQL server of the check's own
# (scripts/with-test-server.sh), over TCP with a password.
# idscout-scan is checked wherever the build has it.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${IDSCOUT_TEST_PG_PORT:-}" ]; then
  scripts/setup.sh
  exec scripts/with-test-server.sh "$0" "$@"
fi
repo=$(pwd)
scripts/package.sh

version=$(sed -n 's/^project(idscout VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/idscout_${version}_$(dpkg --print-architecture).deb
zip=dist/idscout-${version}-win32.zip
programs=idscout
if [ -x build-release/idscout-scan ]; then programs="idscout idscout-scan"; fi
answer="Учёт склада (1.2.3.4)"

scratch="$(mktemp -d)"
trap 'command -v wine_stop >/dev/null && wine_stop; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Compares what a command printed with what it should print.
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

echo "== lintian"
lintian --fail-on error,warning "$deb" || fail "lintian on $deb"

echo "== manual pages"
mandoc -T lint -W warning man/*.1 man/ru/*.1 || fail "mandoc on the manual sources"

echo "== Debian package"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expect "package name" "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" "idscout $version"
expect "section" "$(dpkg-deb -f "$deb" Section)" "utils"
expect "changelog's version" "$(zcat "$root/usr/share/doc/idscout/changelog.gz" | sed -n '1s/^idscout (\(.*\)).*/\1/p')" \
  "$version"
dpkg-deb -f "$deb" Depends | grep -q 'libicu' || fail "the dependencies miss ICU: $(dpkg-deb -f "$deb" Depends)"
# idscout-scan loads the PostgreSQL client library when it reads a server:
# the package names it, and the program does not link it.
if [ -x "$root/usr/bin/idscout-scan" ]; then
  dpkg-deb -f "$deb" Depends | grep -q 'libpq5' || fail "the dependencies miss libpq5: $(dpkg-deb -f "$deb" Depends)"
  if readelf -d -W "$root/usr/bin/idscout-scan" | grep -q 'NEEDED.*libpq'; then fail "idscout-scan links libpq"; fi
fi
for file in usr/share/doc/idscout/copyright usr/share/doc/idscout/README.md usr/share/doc/idscout/docs/guide.md \
  usr/share/doc/idscout/docs/report.png; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
for program in $programs; do
  binary="$root/usr/bin/$program"
  [ -x "$binary" ] || { fail "$program is missing"; continue; }
  for page in "usr/share/man/man1/$program.1.gz" "usr/share/man/ru/man1/$program.1.gz"; do
    [ -f "$root/$page" ] || { fail "$page is missing"; continue; }
    zcat "$root/$page" | mandoc -T lint -W warning || fail "mandoc on $page"
  done
  # Stripped, position-independent, full RELRO and a stack protector.
  file -b "$binary" | grep -q 'pie executable.*, stripped' || fail "$program: $(file -b "$binary")"
  readelf -d -W "$binary" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is not bound now as a PIE"
  readelf -l -W "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf --dyn-syms -W "$binary" | grep -q __stack_chk_fail || fail "$program has no stack protector"
done

# The programs identify copies of the examples and leave them unchanged.
cp examples/example.cf examples/example.1cd "$scratch/"
for example in example.cf example.1cd; do
  expect "idscout $example" "$(LC_ALL=C.UTF-8 "$root/usr/bin/idscout" "$scratch/$example")" "$answer"
  cmp -s "examples/$example" "$scratch/$example" || fail "idscout changed $example"
done
status=0
usage=$(LC_ALL=C.UTF-8 "$root/usr/bin/idscout") || status=$?
expect "idscout's exit status without an argument" "$status" 2
echo "$usage" | sed -n 2p | grep -qF "$version" || fail "the usage text's line 2 does not name $version"
if [ -x "$root/usr/bin/idscout-scan" ]; then
  "$root/usr/bin/idscout-scan" --version | grep -qF "$version" || fail "idscout-scan --version does not name $version"
  expect "idscout-scan on the examples" \
    "$(cd "$scratch" && LC_ALL=C.UTF-8 "$root/usr/bin/idscout-scan" --no-progress example.1cd example.cf)" \
    "example.1cd: $answer
example.cf: $answer"
fi

echo "== Windows archive"
unzip -q "$zip" -d "$scratch/zip"
folder="$scratch/zip/idscout-$version-win32"
for file in README.txt LICENSE.txt docs/guide.md docs/report.png; do
  [ -f "$folder/$file" ] || fail "$file is missing from the archive"
done
grep -q "$(printf 'Install\r$')" "$folder/README.txt" || fail "README.txt has no Windows line ends"
for program in $programs; do
  [ -f "$folder/$program.exe" ] || fail "$program.exe is missing from the archive"
done

. scripts/wine-env.sh
cp examples/example.cf examples/example.1cd "$folder/"
programs_folder="$folder"
if [ "$wine_bits" = 64 ]; then
  # The archive's programs cannot start here: check that they are the 32-bit
  # ones, and run the same sources built as 64-bit Windows programs instead.
  for program in $programs; do
    file -b "$folder/$program.exe" | grep -q 'PE32 executable.*Intel 80386' ||
      fail "$program.exe is not a 32-bit Windows program: $(file -b "$folder/$program.exe")"
  done
  cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
  # shellcheck disable=SC2086
  cmake --build build-win64 --target $programs
  programs_folder="$scratch/win64"
  mkdir -p "$programs_folder"
  for program in $programs; do cp "build-win64/$program.exe" "$programs_folder/"; done
fi
cd "$folder"
# Output in the console's code page, 866 under the Russian locale.
for example in example.cf example.1cd; do
  expect "idscout.exe $example" "$(wine_run "$programs_folder/idscout.exe" "$example" | iconv -f CP866 -t UTF-8)" "$answer"
  cmp -s "$repo/examples/$example" "$example" || fail "idscout.exe changed $example"
done
if [ -f "$programs_folder/idscout-scan.exe" ]; then
  expect "idscout-scan.exe on the examples" \
    "$(wine_run "$programs_folder/idscout-scan.exe" --no-progress example.1cd example.cf | iconv -f CP866 -t UTF-8)" \
    "example.1cd: $answer
example.cf: $answer"
fi
# The server reader is linked in: the programs need no DLL but the system's.
for program in $programs; do
  imports=$(objdump -p "$folder/$program.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  for dll in $imports; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | advapi32.dll | secur32.dll | shell32.dll | ws2_32.dll) ;;
      *) fail "$program.exe imports $dll, which is not one of the system's" ;;
    esac
  done
done
# The corpus's real server infobase (a pg_dump), restored as stock PostgreSQL
# takes it (the platform's extensions left out, their types read as the stock
# ones, newer servers' commands dropped), then identified by the archive's
# idscout-scan.exe over TCP with the password.
real="$repo/../shared/corpus/server/infobase-8.5.1.sql"
if [ -f "$real" ] && [ -f "$programs_folder/idscout-scan.exe" ]; then
  socket_psql() {
    psql -X -q -v ON_ERROR_STOP=1 -h "$IDSCOUT_TEST_PG_SOCKET" -p "$IDSCOUT_TEST_PG_PORT" -U "$IDSCOUT_TEST_PG_USER" "$@"
  }
  socket_psql -d postgres -c "CREATE ROLE one_c_db_user" -c "CREATE DATABASE package_real_851" >/dev/null
  sed -e '/^\\restrict/d' -e '/^\\unrestrict/d' -e '/^SET transaction_timeout/d' \
    -e '/^\(CREATE\|COMMENT ON\) EXTENSION.*\(mchar\|fulleq\|fasttrun\)/d' \
    -e 's/public\.mvarchar/varchar/g' -e 's/public\.mchar/char/g' "$real" |
    socket_psql -d package_real_851 -o /dev/null -f - || fail "the real server infobase was not restored"
  address="host=127.0.0.1 port=$IDSCOUT_TEST_PG_PORT user=$IDSCOUT_TEST_PG_USER dbname=package_real_851"
  shown="user=$IDSCOUT_TEST_PG_USER dbname=package_real_851 host=127.0.0.1 port=$IDSCOUT_TEST_PG_PORT"
  expect "idscout-scan.exe on the real server infobase" \
    "$(PGPASSWORD="$IDSCOUT_TEST_PG_PASSWORD" wine_run "$programs_folder/idscout-scan.exe" --no-progress --format tsv \
         "$address" | cut -f 1,3,4,8,11 | sed -n 2p)" \
    "$(printf '%s\tserver_infobase\tidentified\tКонфигурация\t8.5.1' "$shown")"
fi
cd "$repo"

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging checks failed" >&2
  exit 1
fi
echo "packaging: every check passed"
