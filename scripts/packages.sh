# The Debian packages each configuration needs; sourced by run.sh and test.sh.
LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest zlib1g-dev python3)
