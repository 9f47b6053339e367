#!/usr/bin/env bash
# Counts qzarchive's system calls per file (strace -f -c) for one create and one extraction of a
# corpus of bench/compare.sh, the extraction as it is and under eatmydata (whose flushes never
# reach the kernel). Counts, unlike times, do not depend on the machine's load.
#
#   bench/profile.sh [CORPUS]   (default include; same environment as compare.sh)
#
# Prints a table, most frequent calls in extraction first, and writes it to
# $QZ_BENCH_DATA/profile-CORPUS.md.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${QZ_BENCH_DATA:-$(dirname "$here")/bench-data}"
build="${QZ_BENCH_BUILD:-$here/build}"
corpus="${1:-include}"
qz="$build/qzarchive"
[ -x "$qz" ] || { echo "$qz is missing: build the release configuration first" >&2; exit 1; }

"$here/bench/compare.sh" --prepare-only "$corpus" > /dev/null
src="$data/corpus/$corpus"
work="$data/profile"
rm -rf "$work"
mkdir -p "$work"
files=$(find "$src" -type f | wc -l)

strace -f -c -o "$work/create" "$qz" -a "$src" "$work/a.qz" > /dev/null
strace -f -c -o "$work/extract" "$qz" -x "$work/a.qz" "$work/x1" > /dev/null
strace -f -c -o "$work/extract-eatmydata" eatmydata "$qz" -x "$work/a.qz" "$work/x2" > /dev/null
diff -r "$src" "$work/x1" > /dev/null && diff -r "$src" "$work/x2" > /dev/null ||
  { echo "qzarchive round trip differs on $corpus" >&2; exit 1; }

# strace -c rows: % time, seconds, usecs/call, calls, [errors,] name; the last row is the total.
result="$data/profile-$corpus.md"
awk -v files="$files" -v corpus="$corpus" '
  FNR == 1 { run++ }
  $1 ~ /^[0-9.]+$/ && NF >= 5 { calls[$NF, run] += $4; seen[$NF] = 1 }
  function per_file(name, r) { return sprintf("%.2f", calls[name, r] / files) }
  END {
    printf "System calls per file of qzarchive on %s (%d files), strace -f -c:\n\n", corpus, files
    print "| call | create | extract | extract under eatmydata |"
    print "|---|---:|---:|---:|"
    fflush()
    # Calls of at least one per 200 files in a run, the most frequent first; the rest summed.
    sort = "sort -t \"\t\" -k1,1nr | cut -f2"
    for (name in seen) {
      if (name == "total") continue
      most = 0
      for (r = 1; r <= 3; r++) most = calls[name, r] > most ? calls[name, r] : most
      if (most * 200 >= files)
        printf "%d\t| %s | %s | %s | %s |\n", most, name, per_file(name, 1), per_file(name, 2),
          per_file(name, 3) | sort
      else
        for (r = 1; r <= 3; r++) calls["(others)", r] += calls[name, r]
    }
    close(sort)
    printf "| (others) | %s | %s | %s |\n", per_file("(others)", 1), per_file("(others)", 2),
      per_file("(others)", 3)
    printf "| all | %s | %s | %s |\n", per_file("total", 1), per_file("total", 2),
      per_file("total", 3)
  }' "$work/create" "$work/extract" "$work/extract-eatmydata" > "$result"
rm -rf "$work"
cat "$result"
