# The unit tests (one executable for every subsystem) and the end-to-end tests of the binary.
# Every test has a time limit, so that a hang fails with the test's name instead of holding the
# run up: this one, unless a test sets its own (the suites that run many programs, each of them
# watched on its own).
set(QZ_TEST_TIMEOUT 180)
if(CMAKE_CROSSCOMPILING)
  # GoogleTest built from the sources Debian ships, for the target platform.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QZ_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QZ_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

file(GLOB_RECURSE QZ_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
if(WIN32)
  list(FILTER QZ_TEST_SOURCES EXCLUDE REGEX "/tests/platform/posix/")
endif()
add_executable(qzarchive_tests ${QZ_TEST_SOURCES})
target_include_directories(qzarchive_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(qzarchive_tests PRIVATE qzcore ${QZ_GTEST_LIBS})

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CMAKE_CROSSCOMPILING)
  # Windows programs start slowly under wine: the suite runs in four shards, not one test each,
  # each watched for a hang (backtraces, then one more run).
  foreach(shard RANGE 3)
    add_test(NAME unit_${shard}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/run_watched_under_wine.py
                     --prefix ${QZ_WINE_PREFIX} --limit 900 -- ${QZ_WINE_RUNNER}
                     $<TARGET_FILE:qzarchive_tests>)
    set_tests_properties(unit_${shard} PROPERTIES TIMEOUT 2400
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${shard}")
  endforeach()
  set(QZ_E2E_RUNNER --runner "${QZ_WINE_RUNNER}")
else()
  include(GoogleTest)
  gtest_discover_tests(qzarchive_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QZ_TEST_TIMEOUT})
  set(QZ_E2E_RUNNER)
endif()
add_test(NAME e2e
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
                 --exe $<TARGET_FILE:qzarchive> ${QZ_E2E_RUNNER})
# A hang fails the run in minutes instead of holding it up (each command also has its own).
set_tests_properties(e2e PROPERTIES TIMEOUT 1200)
# The binary carries the sanitizers' runtime, which needs descriptors of its own.
if(QZ_SANITIZE)
  set_property(TEST e2e APPEND PROPERTY ENVIRONMENT "QZ_SANITIZED=1")
endif()

add_test(NAME install
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -DPROGRAM=$<TARGET_FILE:qzarchive> -DBINDIR=${QZ_INSTALL_BINDIR}
                 -DMANDIR=${CMAKE_INSTALL_MANDIR} -DDATADIR=${CMAKE_INSTALL_DATADIR} -DWINDOWS=${WIN32}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_install.cmake)

# The package cpack makes of this build: a Debian package, or the Windows zip. Not for the
# sanitizer builds, whose program is no one's to install.
if(NOT QZ_SANITIZE AND NOT QZ_TSAN)
  if(WIN32)
    set(QZ_PACKAGE_CHECK --kind zip ${QZ_E2E_RUNNER})
  else()
    set(QZ_PACKAGE_CHECK --kind deb)
  endif()
  add_test(NAME package
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/check_package.py
                   --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
                   --cpack ${CMAKE_CPACK_COMMAND} --version ${PROJECT_VERSION} ${QZ_PACKAGE_CHECK})
endif()

# The layer check of the build (cmake/check_layers.py), on small trees of its own.
add_test(NAME layer_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layers/check_layers_test.py)
set_tests_properties(layer_check PROPERTIES TIMEOUT 120)

# The bash completion, in a scratch folder.
if(NOT WIN32)
  add_test(NAME completion
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion/completion_test.sh
                   ${CMAKE_SOURCE_DIR}/completion/qzarchive)
endif()

# The 4 GiB + 1 byte round trip takes minutes: labelled "large" and skipped unless
# QZ_LARGE_TESTS=1 is set when CTest runs.
add_test(NAME e2e_large
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
                 --exe $<TARGET_FILE:qzarchive> ${QZ_E2E_RUNNER}
                 --pattern "large_*.py" --requires-env QZ_LARGE_TESTS)
set_tests_properties(e2e_large PROPERTIES LABELS large SKIP_RETURN_CODE 77 TIMEOUT 3600
                     ENVIRONMENT "QZ_LARGE_DIR=${CMAKE_BINARY_DIR}")

# A system that refuses threads (LD_PRELOAD fault injection, Linux only): the tests of the code
# that starts threads pass the same with none or one of them started, and so does the binary.
# Left out of the sanitizer builds, whose runtimes must come first among the preloaded libraries.
if(NOT WIN32 AND NOT QZ_SANITIZE AND NOT QZ_TSAN)
  add_library(refuse_threads MODULE ${CMAKE_SOURCE_DIR}/tests/shims/refuse_threads.c)
  target_link_libraries(refuse_threads PRIVATE ${CMAKE_DL_LIBS})
  foreach(allowed 0 1)
    add_test(NAME unit_threads_refused_${allowed}
             COMMAND qzarchive_tests
                     --gtest_filter=WorkerPool.*:ParallelDeflate.*:ParallelInflate.*:CompressedFile.*:ArchiveWriter.*:ArchiveExtractor.*:DamagedArchive.*)
    set_tests_properties(unit_threads_refused_${allowed} PROPERTIES ENVIRONMENT
                         "LD_PRELOAD=$<TARGET_FILE:refuse_threads>;QZ_TEST_THREADS_ALLOWED=${allowed}")
  endforeach()
  # An entry that cannot be examined, which no privileged user meets otherwise.
  add_library(fail_examine MODULE ${CMAKE_SOURCE_DIR}/tests/shims/fail_examine.c)
  target_link_libraries(fail_examine PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME unit_examine_refused
           COMMAND qzarchive_tests --gtest_filter=PosixEnumeration.EntryThatCannotBeExamined*)
  set_tests_properties(unit_examine_refused PROPERTIES ENVIRONMENT
                       "LD_PRELOAD=$<TARGET_FILE:fail_examine>;QZ_TEST_FAIL_EXAMINE=unexaminable")
  # Flushes that fail for chosen files (LD_PRELOAD fault injection): the e2e fault tests.
  add_library(fail_flush MODULE ${CMAKE_SOURCE_DIR}/tests/shims/fail_flush.c)
  target_link_libraries(fail_flush PRIVATE ${CMAKE_DL_LIBS})
  # Reads that fail after a file's first piece: keep-going's padding.
  add_library(fail_read MODULE ${CMAKE_SOURCE_DIR}/tests/shims/fail_read.c)
  target_link_libraries(fail_read PRIVATE ${CMAKE_DL_LIBS})
  # Entries deleted after their folder was listed: create's report of them.
  add_library(remove_on_examine MODULE ${CMAKE_SOURCE_DIR}/tests/shims/remove_on_examine.c)
  target_link_libraries(remove_on_examine PRIVATE ${CMAKE_DL_LIBS})
  # A file deleted between its examination and its open: a single source gone.
  add_library(remove_on_open MODULE ${CMAKE_SOURCE_DIR}/tests/shims/remove_on_open.c)
  target_link_libraries(remove_on_open PRIVATE ${CMAKE_DL_LIBS})
  # Renames of new versions that take their time: signals aimed at the commit.
  add_library(slow_rename MODULE ${CMAKE_SOURCE_DIR}/tests/shims/slow_rename.c)
  target_link_libraries(slow_rename PRIVATE ${CMAKE_DL_LIBS})
  # Files made new that take their time to be made: signals aimed inside an extraction.
  add_library(slow_create MODULE ${CMAKE_SOURCE_DIR}/tests/shims/slow_create.c)
  target_link_libraries(slow_create PRIVATE ${CMAKE_DL_LIBS})
  set_tests_properties(e2e PROPERTIES ENVIRONMENT
                       "QZ_REFUSE_THREADS=$<TARGET_FILE:refuse_threads>;QZ_FAIL_FLUSH=$<TARGET_FILE:fail_flush>;QZ_FAIL_READ=$<TARGET_FILE:fail_read>;QZ_REMOVE_ON_EXAMINE=$<TARGET_FILE:remove_on_examine>;QZ_REMOVE_ON_OPEN=$<TARGET_FILE:remove_on_open>;QZ_SLOW_RENAME=$<TARGET_FILE:slow_rename>;QZ_SLOW_CREATE=$<TARGET_FILE:slow_create>")
endif()

# The end-to-end tests that run several threads, on their own for the ThreadSanitizer build.
if(QZ_TSAN)
  add_test(NAME e2e_threads
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
                   --exe $<TARGET_FILE:qzarchive> --pattern "test_threads.py")
  set_tests_properties(e2e_threads PROPERTIES TIMEOUT 1200)
endif()

get_property(qz_tests DIRECTORY PROPERTY TESTS)
foreach(qz_test IN LISTS qz_tests)
  get_test_property(${qz_test} TIMEOUT qz_limit)
  if(NOT qz_limit)
    set_tests_properties(${qz_test} PROPERTIES TIMEOUT ${QZ_TEST_TIMEOUT})
  endif()
endforeach()
