# The Debian packages each configuration needs; sourced by run.sh and test.sh.
# Building and running the tool: a compiler, CMake (with Ninja), zlib, and Python for the layer
# check every build runs.
RUN_PACKAGES=(cmake ninja-build g++ zlib1g-dev python3)
# The tests: GoogleTest for the suites, dpkg-dev (dpkg-shlibdeps) and lintian for the Debian
# package test, clang-format for the layout check.
TEST_PACKAGES=(libgtest-dev googletest dpkg-dev lintian clang-format)
LINUX_PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
# The Windows cross build (mingw-w64, posix threads; static zlib) and wine to run it. wine64 runs
# 64-bit programs without the i386 architecture; util-linux gives flock to the wine runner and
# unshare and mount to the fault tests, e2fsprogs the immutable flag they set under wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
                  wine wine64 libwine util-linux e2fsprogs)
