# Cross-builds the same program as a 64-bit Windows program (package
# g++-mingw-w64-x86-64-posix), whose tests run under Wine's 64-bit loader: the
# Windows suite's stand-in on a machine whose kernel cannot run 32-bit code.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(IDSCOUT_MINGW_TRIPLET x86_64-w64-mingw32)
# Debian's wine command prefers the 32-bit loader whenever it is installed, so
# the 64-bit loader is named by its path.
set(IDSCOUT_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
