#!/usr/bin/env bash
# Runs one fuzz target for a while: fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# TARGET is records, container, threads, time_parser or join_relative. Installs what is missing, builds
# the targets in build-fuzz with clang, makes the seed corpus with the archiver when fuzz/corpus
# lacks it, and fuzzes with a working corpus in build-fuzz/corpus-TARGET. Crash inputs go to
# build-fuzz/artifacts-TARGET/. Exits non-zero when libFuzzer reports a finding.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
targets=(records container threads time_parser join_relative)
if [ $# -lt 2 ] || [[ ! " ${targets[*]} " == *" $1 "* ]] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh {${targets[*]}} SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2

"$repo/scripts/ensure_packages.sh" clang libclang-rt-14-dev zlib1g-dev cmake ninja-build \
  libgtest-dev python3

build="$repo/build-fuzz"
cmake -S "$repo" -B "$build" -G Ninja -DQZ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j 2 --target "${target}_fuzzer" qzarchive >/dev/null

# The threads target reads containers too: it starts from their seeds.
seeds="$here/corpus/${target/threads/container}"
if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
  "$here/make_seeds.sh" "$build/qzarchive" "$here/corpus"
fi

corpus="$build/corpus-$target"
artifacts="$build/artifacts-$target"
mkdir -p "$corpus" "$artifacts"
# Extraction writes and flushes files: a memory-backed temporary folder keeps that fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$build/fuzz/${target}_fuzzer" "$corpus" "$seeds" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
