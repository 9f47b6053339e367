# Installs the build into a fresh prefix and checks that every file lands where the prefix says,
# as built: the program with its manual page and bash completion, or on Windows with the README.
# Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DPROGRAM=... -DBINDIR=... -DMANDIR=... -DDATADIR=...
# -DWINDOWS=...
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
get_filename_component(name ${PROGRAM} NAME)
if(WINDOWS)
  set(pairs "${PROGRAM}|${prefix}/${BINDIR}/${name}" "${SOURCE_DIR}/README.md|${prefix}/README.md")
else()
  set(pairs "${PROGRAM}|${prefix}/${BINDIR}/${name}"
            "${SOURCE_DIR}/doc/qzarchive.1|${prefix}/${MANDIR}/man1/qzarchive.1"
            "${SOURCE_DIR}/completion/qzarchive|${prefix}/${DATADIR}/bash-completion/completions/qzarchive")
endif()
foreach(pair ${pairs})
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 built)
  list(GET pair 1 installed)
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  file(SHA256 ${built} want)
  file(SHA256 ${installed} got)
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${installed} differs from ${built}")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
