# What a release is made of: the programs with their version resources (Windows),
# the manual pages, the documents, the install rules and the packages CPack
# makes from them: idscout_<version>_<arch>.deb on Linux, idscout-<version>-win32.zip
# from the Windows cross build. Included after every program is defined.
include(GNUInstallDirs)

# The programs of the release: idscout, and idscout-scan where the build has it.
set(IDSCOUT_PROGRAMS idscout)
set(IDSCOUT_DESCRIPTION_idscout "Names the configuration in a 1C:Enterprise 8 file database or configuration file")
if(TARGET idscout-scan)
  list(APPEND IDSCOUT_PROGRAMS idscout-scan)
  set(IDSCOUT_DESCRIPTION_idscout-scan
      "Identifies every 1C:Enterprise 8 file database and configuration file under given paths")
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(IDSCOUT_RELEASE_DIR ${CMAKE_CURRENT_BINARY_DIR}/release)

set(CPACK_PACKAGE_NAME idscout)
set(CPACK_PACKAGE_VENDOR "the idscout developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "identify 1C:Enterprise 8 configurations in databases and .cf files")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The documents the README links to, installed beside it in docs/.
set(IDSCOUT_DOCUMENTS docs/guide.md docs/reference.md docs/performance.md docs/design.md)

if(WIN32)
  # A version resource in each program, made from the project's version.
  enable_language(RC)
  foreach(program ${IDSCOUT_PROGRAMS})
    set(IDSCOUT_RC_PROGRAM ${program})
    set(IDSCOUT_RC_DESCRIPTION "${IDSCOUT_DESCRIPTION_${program}}")
    configure_file(cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/${program}.rc)
  endforeach()

  # The archive holds the programs, the README and the licence side by side,
  # the texts with Windows line ends.
  set(IDSCOUT_WINDOWS_TEXTS)
  foreach(text README.md LICENSE)
    get_filename_component(name ${text} NAME_WE)
    set(output ${IDSCOUT_RELEASE_DIR}/${name}.txt)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${text} -DOUTPUT=${output}
                               -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
                       DEPENDS ${text} cmake/windows_text.cmake VERBATIM)
    list(APPEND IDSCOUT_WINDOWS_TEXTS ${output})
  endforeach()
  # The documents keep their names, so that the README's links lead to them.
  set(IDSCOUT_WINDOWS_DOCUMENTS)
  foreach(text ${IDSCOUT_DOCUMENTS})
    set(output ${IDSCOUT_RELEASE_DIR}/${text})
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${text} -DOUTPUT=${output}
                               -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
                       DEPENDS ${text} cmake/windows_text.cmake VERBATIM)
    list(APPEND IDSCOUT_WINDOWS_DOCUMENTS ${output})
  endforeach()
  add_custom_target(release_documents ALL DEPENDS ${IDSCOUT_WINDOWS_TEXTS} ${IDSCOUT_WINDOWS_DOCUMENTS})
  install(TARGETS ${IDSCOUT_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${IDSCOUT_WINDOWS_TEXTS} DESTINATION .)
  install(FILES ${IDSCOUT_WINDOWS_DOCUMENTS} docs/report.png DESTINATION docs)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME idscout-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  # Manual pages: man/<program>.1 in English, man/ru/<program>.1 in Russian,
  # the version filled in and compressed as Debian wants them.
  set(IDSCOUT_MANUALS)
  foreach(program ${IDSCOUT_PROGRAMS})
    foreach(language en ru)
      if(language STREQUAL en)
        set(folder man1)
        set(source man/${program}.1)
      else()
        set(folder ${language}/man1)
        set(source man/${language}/${program}.1)
      endif()
      set(page ${IDSCOUT_RELEASE_DIR}/man/${folder}/${program}.1)
      configure_file(${source} ${page} @ONLY)
      add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9n -f -k ${page} DEPENDS ${page} VERBATIM)
      list(APPEND IDSCOUT_MANUALS ${page}.gz)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder} COMPONENT manuals)
    endforeach()
  endforeach()

  # The Debian package's copyright file and changelog.
  set(IDSCOUT_CHANGELOG ${IDSCOUT_RELEASE_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${IDSCOUT_CHANGELOG}
                     COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog > ${IDSCOUT_CHANGELOG}
                     DEPENDS packaging/debian/changelog)
  add_custom_target(release_documents ALL DEPENDS ${IDSCOUT_MANUALS} ${IDSCOUT_CHANGELOG})

  install(TARGETS ${IDSCOUT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)
  install(FILES ${IDSCOUT_DOCUMENTS} docs/report.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT documents)
  # The licence as a file of its own; the Debian package carries it in its copyright file instead.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
  install(FILES packaging/debian/copyright ${IDSCOUT_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL programs manuals documents debian)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME idscout)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # idscout-scan loads the PostgreSQL client library (libpq.so.5) when it
  # reads a server rather than linking it, so its package is named here.
  if(TARGET idscout-scan)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libpq5)
  endif()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(IDSCOUT_MAINTAINER "the idscout developers <maintainers@idscout.invalid>"
      CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${IDSCOUT_MAINTAINER}")
  # The package's description: a paragraph for each program it holds.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  foreach(program ${IDSCOUT_PROGRAMS})
    set(description packaging/debian/${program}.description)
    file(READ ${description} paragraph)
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "${paragraph}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
  endforeach()
endif()

# Everything the package takes, without the test suite: `cmake --build <folder> --target release`.
add_custom_target(release DEPENDS ${IDSCOUT_PROGRAMS} release_documents)

include(CPack)
