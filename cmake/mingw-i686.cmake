# Cross-builds the 32-bit Windows console program (package g++-mingw-w64-i686-posix),
# the one that is released:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# Its tests run under Wine's 32-bit loader.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(IDSCOUT_MINGW_TRIPLET i686-w64-mingw32)
set(IDSCOUT_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
