# cpack: a Debian package (the program, its manual page, its bash completion and the copyright
# notice) on Linux; a zip of the stripped qzarchive.exe and the README from the Windows build.
set(CPACK_PACKAGE_NAME qzarchive)
set(CPACK_PACKAGE_VENDOR "The qzarchive developers")
set(QZ_PACKAGE_CONTACT "The qzarchive developers <qzarchive@example.org>" CACHE STRING
    "The packages' maintainer, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${QZ_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack a file or a directory tree into one archive")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "qzarchive packs a single file or a whole directory tree into one\n"
      "compressed archive file, and lists, tests or unpacks such an archive,\n"
      "giving every file its stored last-write time.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  # The package's changelog, one entry for the version built.
  configure_file(cmake/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  install(FILES doc/copyright ${CMAKE_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian's manual pages and changelogs are compressed: done in the staging tree.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/compress_docs.cmake)
endif()
include(CPack)
