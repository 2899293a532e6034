# The PostgreSQL client library of the Windows programs: cross-built by
# cmake/build_libpq.sh from Debian's source of the PostgreSQL release Debian's
# libpq-dev comes from, which `scripts/setup.sh windows` fetches into
# build-sources/postgresql-<version> (IDSCOUT_LIBPQ_SOURCE names another
# folder). It is built once into the build folder, again only when the source
# (its folder, so its version) or the build step changes, and linked
# statically: the programs still import only the system's DLLs. Defines the
# target idscout_libpq.
if(NOT IDSCOUT_LIBPQ_SOURCE)
  file(GLOB IDSCOUT_LIBPQ_SOURCES LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/build-sources/postgresql-*)
  list(FILTER IDSCOUT_LIBPQ_SOURCES EXCLUDE REGEX "\\.tmp$")
  list(SORT IDSCOUT_LIBPQ_SOURCES COMPARE NATURAL ORDER DESCENDING)
  list(GET IDSCOUT_LIBPQ_SOURCES 0 IDSCOUT_LIBPQ_FOUND)
  if(NOT IDSCOUT_LIBPQ_SOURCES OR NOT EXISTS ${IDSCOUT_LIBPQ_FOUND}/src/interfaces/libpq/fe-connect.c)
    message(FATAL_ERROR "No PostgreSQL source under ${CMAKE_CURRENT_SOURCE_DIR}/build-sources: "
                        "run scripts/setup.sh windows, or name one with -DIDSCOUT_LIBPQ_SOURCE=<folder>")
  endif()
  set(IDSCOUT_LIBPQ_SOURCE ${IDSCOUT_LIBPQ_FOUND})
endif()
message(STATUS "libpq for ${IDSCOUT_MINGW_TRIPLET} from ${IDSCOUT_LIBPQ_SOURCE}")

set(IDSCOUT_LIBPQ_DIR ${CMAKE_CURRENT_BINARY_DIR}/libpq)
set(IDSCOUT_LIBPQ_ARCHIVE ${IDSCOUT_LIBPQ_DIR}/lib/libpq.a)
add_custom_command(
  OUTPUT ${IDSCOUT_LIBPQ_ARCHIVE} ${IDSCOUT_LIBPQ_DIR}/include/libpq-fe.h
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_libpq.sh ${IDSCOUT_LIBPQ_SOURCE} ${IDSCOUT_LIBPQ_DIR}
          ${IDSCOUT_MINGW_TRIPLET} ${CMAKE_C_COMPILER}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_libpq.sh ${IDSCOUT_LIBPQ_SOURCE}/configure
          ${IDSCOUT_LIBPQ_SOURCE}/src/interfaces/libpq/fe-connect.c
  COMMENT "Cross-building libpq for ${IDSCOUT_MINGW_TRIPLET}"
  USES_TERMINAL VERBATIM)
add_custom_target(idscout_libpq_build DEPENDS ${IDSCOUT_LIBPQ_ARCHIVE})

file(MAKE_DIRECTORY ${IDSCOUT_LIBPQ_DIR}/include)
add_library(idscout_libpq INTERFACE)
add_dependencies(idscout_libpq idscout_libpq_build)
target_include_directories(idscout_libpq INTERFACE ${IDSCOUT_LIBPQ_DIR}/include)
# The system libraries it calls: sockets, the security support provider (SSPI)
# and the shell's folders (the password file under %APPDATA%).
target_link_libraries(idscout_libpq INTERFACE ${IDSCOUT_LIBPQ_ARCHIVE} ws2_32 secur32 shell32 advapi32)
