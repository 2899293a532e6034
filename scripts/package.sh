#!/bin/sh
# Builds the release artefacts into dist/: the Debian package
# idscout_<version>_<arch>.deb, from a release build in build-release made with
# the distribution's hardening flags (fortify, stack protector, full RELRO, PIE),
# and the Windows archive idscout-<version>-win32.zip, from the cross build in
# build-win (the folder scripts/test-windows.sh builds the suite in).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/setup.sh release
scripts/setup.sh windows

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DIDSCOUT_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-release --target release
(cd build-release && cpack -G DEB)

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win --target release
(cd build-win && cpack -G ZIP)

version=$(sed -n 's/^project(idscout VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
cp "build-release/idscout_${version}_$(dpkg --print-architecture).deb" "build-win/idscout-${version}-win32.zip" dist/
ls -l dist
