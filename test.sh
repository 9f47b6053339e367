#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
# Exits non-zero when any configuration fails to build or any test fails.
# QZ_LARGE_TESTS=1 also runs the tests labelled "large" (a 4 GiB + 1 byte round trip per
# configuration, minutes each); without it CTest reports them as skipped.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
source scripts/packages.sh
scripts/ensure_packages.sh "${LINUX_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
failed=()
summary=""

# configure_build_test NAME DIR CMAKE-ARGS... [-- CTEST-ARGS...]
configure_build_test() {
  local name=$1 dir=$2
  shift 2
  local ctest_args=()
  local args=()
  while [ $# -ne 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  [ $# -eq 0 ] || { shift; ctest_args=("$@"); }
  set -- "${args[@]}"
  echo "=== $name: build"
  # BUILD_TESTING=ON also when run.sh configured the folder without the tests.
  if ! cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null ||
     ! cmake --build "$dir" -j "$jobs"; then
    failed+=("$name (build)")
    return
  fi
  echo "=== $name: test"
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${ctest_args[@]}" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$name (tests)")
  # A run that the wine watchdog found hung and started again may pass: its threads are shown.
  local last="$dir/Testing/Temporary/LastTest.log"
  if grep -q '^\*\*\* no end after' "$last" 2>/dev/null; then
    sed -n '/^\*\*\* no end after/,/^\*\*\* running it once more/p' "$last"
    summary+="$name: a hung test run was started again (its threads are shown above)"$'\n'
  fi
  summary+="$name: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)"$'\n'
}

# The layout stays what clang-format makes of it (.clang-format).
echo "=== layout: clang-format"
if git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'fuzz/*.cpp' 'fuzz/*.h' \
     'bench/*.cpp' 'bench/*.h' | xargs -0 clang-format --dry-run -Werror; then
  summary+="layout: clang-format clean"$'\n'
else
  failed+=("layout (clang-format)")
fi

configure_build_test "linux-release" build -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  configure_build_test "linux-sanitizers" build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE=ON
# ThreadSanitizer: only the tests whose code runs on several threads.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  configure_build_test "linux-threads" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TSAN=ON -- \
  -R '^(WorkerPool|BatchQueue|InterruptHold|FileWritingPool|ThreadCount|ParallelDeflate|ParallelInflate|CompressedFile|ArchiveWriter|ArchiveExtractor|DamagedArchive|FatVolume|FileStreams|PosixBackgroundClose)\.|^e2e_threads$'
configure_build_test "windows" build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake

echo
echo "=== Summary"
printf '%s' "$summary"
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
