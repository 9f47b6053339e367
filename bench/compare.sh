#!/usr/bin/env bash
# Measures qzarchive against bsdtar, GNU tar and zip/unzip on four corpora, in one run with the
# commands alternating, and against zlib's own deflate/inflate time of the same bytes.
#
#   bench/compare.sh [--prepare-only] [CORPUS...]     (corpora: include mixed big random)
#
# Environment: QZ_BENCH_DATA  where corpora and outputs go (default: ../bench-data beside the
#                             repository; never inside it)
#              QZ_BENCH_REPS  timed runs per command and corpus (default 3; the median is shown)
#              QZ_BENCH_BUILD the release build folder holding qzarchive (default: build)
# Prints one table per corpus and writes them to $QZ_BENCH_DATA/results.md.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${QZ_BENCH_DATA:-$(dirname "$here")/bench-data}"
reps="${QZ_BENCH_REPS:-3}"
build="${QZ_BENCH_BUILD:-$here/build}"
prepare_only=0
if [ "${1:-}" = "--prepare-only" ]; then
  prepare_only=1
  shift
fi
corpora=("$@")
[ ${#corpora[@]} -ne 0 ] || corpora=(include mixed big random)

case "$data/" in
  "$here"/*) echo "QZ_BENCH_DATA must be outside the repository" >&2; exit 1 ;;
esac

# The peers and the measuring tools, from Debian's packages, when missing.
"$here/scripts/ensure_packages.sh" libarchive-tools tar gzip zip unzip time eatmydata \
  g++ zlib1g-dev strace >&2

qz="$build/qzarchive"
if [ ! -x "$qz" ]; then
  echo "$qz is missing: run ./test.sh (or build the release configuration) first" >&2
  exit 1
fi
mkdir -p "$data/corpus" "$data/out"

# The zlib limit, linked with the zlib qzarchive links with.
limit="$data/zlib_limit"
if [ ! -x "$limit" ] || [ "$here/bench/zlib_limit.cpp" -nt "$limit" ]; then
  c++ -O2 -std=c++20 -Wall -Wextra -Werror -o "$limit" "$here/bench/zlib_limit.cpp" -lz
fi

# ---- corpora (built once; a finished corpus has a .done mark) ----
mib=$((1024 * 1024))

prepare_include() { cp -a /usr/include "$1/include"; }

# /usr/share/doc and the largest shared libraries and programs, up to about 300 MB.
prepare_mixed() {
  local dir=$1/mixed total=0 size path
  mkdir -p "$dir/bin"
  cp -a /usr/share/doc "$dir/doc"
  total=$(du -sb "$dir" | cut -f1)
  while read -r size path; do
    [ $((total + size)) -le $((300 * 1000 * 1000)) ] || continue
    cp "$path" "$dir/bin/$(basename "$path")"
    total=$((total + size))
  done < <(find /usr/lib/x86_64-linux-gnu /usr/bin -maxdepth 1 -type f -size +4M \
             -printf '%s %p\n' 2>/dev/null | sort -rn)
}

# 1 GiB of moderately compressible bytes: the system's libraries and programs, repeated. The
# repeats lie far beyond deflate's 32 KiB window, so they compress like fresh data.
prepare_big() {
  mkdir -p "$1/big"
  find /usr/lib/x86_64-linux-gnu /usr/bin -maxdepth 1 -type f -size +64k -print0 2>/dev/null |
    sort -z | xargs -0 cat > "$1/pool.tmp"
  local pool
  pool=$(stat -c %s "$1/pool.tmp")
  [ "$pool" -gt 0 ] || { echo "no pool for the big corpus" >&2; return 1; }
  : > "$1/big/big.bin"
  for _ in $(seq $((1024 * mib / pool + 1))); do cat "$1/pool.tmp" >> "$1/big/big.bin"; done
  truncate -s $((1024 * mib)) "$1/big/big.bin"
  rm -f "$1/pool.tmp"
}

prepare_random() {
  mkdir -p "$1/random"
  head -c $((256 * mib)) /dev/urandom > "$1/random/random.bin"
}

for corpus in "${corpora[@]}"; do
  if [ ! -f "$data/corpus/$corpus.done" ]; then
    echo "preparing corpus $corpus" >&2
    rm -rf "${data:?}/corpus/$corpus"
    "prepare_$corpus" "$data/corpus"
    touch "$data/corpus/$corpus.done"
  fi
done
df -h "$data" >&2
[ $prepare_only -eq 0 ] || exit 0
