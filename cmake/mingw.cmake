# The Windows cross build on Debian with the MinGW-w64 compilers of the POSIX
# threading model, shared by the toolchain files of the two widths
# (cmake/mingw-i686.cmake, the program that is released, and
# cmake/mingw-x86_64.cmake), which set IDSCOUT_MINGW_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and IDSCOUT_WINE_LOADER before including this file.
# Everything is linked statically, so the programs need no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)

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

# The tests run through Wine's loader of the program's width, started by
# scripts/wine-test.sh, which tells a failed Wine start from a failed test; the
# drive Z: of a Wine prefix is the build machine's root.
find_program(IDSCOUT_WINE ${IDSCOUT_WINE_LOADER})
if(IDSCOUT_WINE)
  get_filename_component(IDSCOUT_WINE_TEST ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IDSCOUT_WINE_TEST} ${IDSCOUT_WINE})
endif()
set(IDSCOUT_HOST_ROOT "Z:")
