# Cross-builds the 32-bit Windows console program on Debian with the MinGW-w64
# compilers of the POSIX threading model (package g++-mingw-w64-i686-posix):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# Everything is linked statically, so idscout.exe needs no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(IDSCOUT_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${IDSCOUT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IDSCOUT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${IDSCOUT_MINGW_TRIPLET}-windres)

# Libraries and headers of the target (zlib from libz-mingw-w64-dev) live under
# the MinGW root; programs are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${IDSCOUT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Boost is header-only and platform-neutral: its Debian headers are searched
# after the target's own ones, so the build machine's C library never takes over.
set(IDSCOUT_BOOST_INCLUDE_DIR /usr/include)

# The tests run through Wine; the drive Z: of a Wine prefix is the build machine's root.
find_program(IDSCOUT_WINE wine)
if(IDSCOUT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IDSCOUT_WINE})
endif()
set(IDSCOUT_HOST_ROOT "Z:")
