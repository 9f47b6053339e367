# Run by cpack before it packs the staging tree: compresses the manual pages and the changelog
# there as Debian keeps them (gzip -9n: best compression, no name or time stamp in the header).
file(GLOB_RECURSE files ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER files INCLUDE REGEX "/man/man1/[^/]+\\.1$|/doc/qzarchive/changelog$")
foreach(file ${files})
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${result}")
  endif()
endforeach()
