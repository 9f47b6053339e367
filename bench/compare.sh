#!/usr/bin/env bash
# Measures qzarchive against bsdtar, GNU tar, tar piped into pigz and zip/unzip on five corpora,
# in one run with the commands alternating, and against zlib's own deflate/inflate time of the
# same bytes. Extraction is also compared on every corpus with bsdtar followed by sync, a peer as
# durable as qzarchive, which flushes every file it writes; -t also with isal's igzip -dc, the
# fastest one-thread inflater. On 8 cores or more the goals are those of a machine of that size.
#
#   bench/compare.sh [--prepare-only] [CORPUS...]   (corpora: include mixed tiny random big)
#
# Environment: QZ_BENCH_DATA  where corpora and outputs go (default: ../bench-data beside the
#                             repository; never inside it)
#              QZ_BENCH_REPS  timed runs per command and corpus (default 3; the median is shown)
#              QZ_BENCH_BUILD the release build folder holding qzarchive (default: build)
# Writes $QZ_BENCH_DATA/results.md: the machine and its load, the goals with pass or miss per
# corpus, then one table per corpus; and a chart of the goal measures in $QZ_BENCH_DATA/ratios.png
# (gnuplot). Prints the results at the end.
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
[ ${#corpora[@]} -ne 0 ] || corpora=(include mixed tiny random big)

case "$data/" in
  "$here"/*) echo "QZ_BENCH_DATA must be outside the repository" >&2; exit 1 ;;
esac

# The peers and the measuring tools, from Debian's packages, when missing.
"$here/scripts/ensure_packages.sh" libarchive-tools tar gzip pigz isal zip unzip time eatmydata \
  g++ zlib1g-dev strace gnuplot-nox >&2
cores=$(nproc)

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

# 50,000 files of 0 to 300 bytes of word-like text in 100 folders, where per-file costs are all
# there is. A fixed seed and integer arithmetic exact in awk's doubles (Park-Miller) give the same
# bytes with any awk.
prepare_tiny() {
  local dir=$1/tiny
  mkdir -p "$dir"
  for ((folder = 0; folder < 100; folder++)); do mkdir "$(printf '%s/d%02d' "$dir" "$folder")"; done
  LC_ALL=C awk -v root="$dir" 'BEGIN {
    words = split("the of and to in is for on with that by this from at as be are or an if it " \
      "not return int const void char size_t struct static include define ifdef endif else " \
      "value name type file data path list count error result buffer length index", word, " ")
    seed = 20261213
    for (i = 0; i < 50000; i++) {
      size = next_random() % 301
      text = ""
      while (length(text) < size) {
        r = next_random()
        text = text (r % 5 == 0 ? r % 1000 : word[1 + r % words]) (r % 9 == 0 ? "\n" : " ")
      }
      path = sprintf("%s/d%02d/f%05d.txt", root, i % 100, i)
      printf "%s", substr(text, 1, size) > path
      close(path)
    }
  }
  function next_random() { seed = (seed * 16807) % 2147483647; return seed }'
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
    # No symbolic links: qzarchive stores what a link points to and the peers the link itself, and
    # links whose relative targets lie outside the copy would dangle.
    find "$data/corpus/$corpus" -type l -delete
    touch "$data/corpus/$corpus.done"
  fi
done
df -h "$data" >&2
[ $prepare_only -eq 0 ] || exit 0

# ---- measuring ----
out="$data/out"
results="$data/results.md"
timing="$data/timing"
details="$data/details.md"  # the tables per corpus, placed after the goals in results.md
goals="$data/goals.dat"     # per corpus: each goal measure, then its goal there ("-": none)
mkdir -p "$timing"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

# run_timed KEY COMMAND...: one timed run; appends "seconds kib" to $timing/KEY. The wall time is
# taken here (nanoseconds); /usr/bin/time gives the peak resident set.
run_timed() {
  local key=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$timing/$key.rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') \
$(cat "$timing/$key.rss")" >> "$timing/$key"
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2);
  if (NR % 2) printf "%.3f", v[m]; else printf "%.3f", (v[m] + v[m + 1]) / 2 }'; }
med_time() { cut -d' ' -f1 "$timing/$1" | median; }
# runs_of KEY: every run's seconds, in the order they ran.
runs_of() { cut -d' ' -f1 "$timing/$1" | paste -sd' ' | sed 's/ / \/ /g'; }
# max_rss_mib KEY...: the largest peak resident set of all runs of the keys, in MiB.
max_rss_mib() {
  local key
  for key in "$@"; do cut -d' ' -f2 "$timing/$key"; done |
    sort -n | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
size_of() { stat -c %s "$1"; }
# The part of a time that the flushes take: (with - without) / with.
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f%%", (a > 0 ? 100 * (a - b) / a : 0) }'; }

# The peak a run may hold at the default threads (one per core): 24 MiB up to 4 threads, 8 MiB
# and 4 MiB per thread above that.
budget_mib=$((cores > 4 ? 8 + 4 * cores : 24))

# goal MEASURE CORPUS: the goal of a measure on a corpus, "-" where it has none; a machine of 8
# cores or more has goals of its own.
goal() {
  if [ "$cores" -ge 8 ]; then
    case $1:$2 in
      eatmydata:include) echo 0.25 ;;
      eatmydata:mixed) echo 0.35 ;;
      eatmydata:tiny) echo 0.50 ;;
      eatmydata:random) echo 1.00 ;;
      durable:include) echo 0.30 ;;
      durable:mixed) echo 0.40 ;;
      durable:tiny) echo 0.50 ;;
      test:include | test:mixed) echo 0.12 ;;
      igzip:include | igzip:mixed) echo 0.50 ;;
      create:include | create:mixed | create:tiny) echo 0.85 ;;
      *) echo - ;;
    esac
    return
  fi
  case $1:$2 in
    eatmydata:include) echo 0.40 ;;
    eatmydata:mixed) echo 0.60 ;;
    eatmydata:tiny) echo 0.80 ;;
    eatmydata:random) echo 1.00 ;;
    durable:include) echo 0.50 ;;
    durable:mixed) echo 0.75 ;;
    durable:tiny) echo 1.20 ;;
    test:include | test:mixed) echo 0.30 ;;
    over:include) echo 0.90 ;;
    create:*) echo 1.00 ;;
    *) echo - ;;
  esac
}

# Each step starts from clean page-cache writeback, so one run's dirty pages do not slow the next,
# and with its input just read: a system may page out what it has not touched for a while (DAMON
# here drops page cache idle for 60 s), which would time the disk instead of the tool. settle
# FILE... reads the files; settle_tree DIR reads a tree, through a pipe (GNU tar skips reading
# files when it writes to /dev/null itself).
settle() { cat "$@" > /dev/null; sync; }
settle_tree() { tar -cf - -C "$1" . | cat > /dev/null; sync; }

create_step() {  # create_step TOOL CORPUS-DIR
  local tool=$1 src=$2
  case $tool in
    qz) rm -f "$out/a.qz"; settle_tree "$src"; run_timed create.qz "$qz" -a "$src" "$out/a.qz" ;;
    qz-nosync) rm -f "$out/b.qz"; settle_tree "$src"
      run_timed create.qz-nosync eatmydata "$qz" -a "$src" "$out/b.qz" ;;
    qz-1) rm -f "$out/c.qz"; settle_tree "$src"; run_timed create.qz-1 env QZ_THREADS=1 "$qz" -a "$src" "$out/c.qz" ;;
    bsdtar) rm -f "$out/a.tgz"; settle_tree "$src"; run_timed create.bsdtar bsdtar -czf "$out/a.tgz" -C "$src" . ;;
    pigz) rm -f "$out/p.tar.gz"; settle_tree "$src"
      run_timed create.pigz sh -c 'tar -cf - -C "$1" . | pigz -p "$2" > "$3"' sh "$src" "$cores" \
        "$out/p.tar.gz" ;;
    tar) rm -f "$out/a.tar.gz"; settle_tree "$src"; run_timed create.tar tar -czf "$out/a.tar.gz" -C "$src" . ;;
    zip) rm -f "$out/a.zip"; settle_tree "$src"; (cd "$src" && run_timed create.zip zip -qr "$out/a.zip" .) ;;
  esac
}

extract_step() {  # extract_step TOOL
  local tool=$1 target="$out/x-$1" archive
  case $tool in
    qz*) archive=a.qz ;;
    bsdtar*) archive=a.tgz ;;
    tar) archive=a.tar.gz ;;
    zip) archive=a.zip ;;
  esac
  rm -rf "$target"
  # Over a complete copy of the tree, as when a backup is restored over a working copy.
  case $tool in *-over) mkdir -p "$target"; cp -a "$src/." "$target/"; settle_tree "$target" ;; esac
  settle "$out/$archive"
  case $tool in
    qz) run_timed extract.qz "$qz" -x "$out/a.qz" "$target" ;;
    qz-nosync) run_timed extract.qz-nosync eatmydata "$qz" -x "$out/a.qz" "$target" ;;
    qz-1) run_timed extract.qz-1 env QZ_THREADS=1 "$qz" -x "$out/a.qz" "$target" ;;
    qz-over) run_timed extract.qz-over eatmydata "$qz" -x "$out/a.qz" "$target" ;;
    bsdtar-over) run_timed extract.bsdtar-over bsdtar -xf "$out/a.tgz" -C "$target" ;;
    bsdtar) mkdir "$target"; run_timed extract.bsdtar bsdtar -xf "$out/a.tgz" -C "$target" ;;
    bsdtar-sync) mkdir "$target"
      run_timed extract.bsdtar-sync sh -c 'bsdtar -xf "$1" -C "$2" && sync' sh "$out/a.tgz" "$target" ;;
    tar) mkdir "$target"; run_timed extract.tar tar -xzf "$out/a.tar.gz" -C "$target" ;;
    zip) run_timed extract.zip unzip -q "$out/a.zip" -d "$target" ;;
  esac
  if { [ "$tool" = qz ] || [ "$tool" = qz-over ]; } && ! diff -r "$src" "$target" > /dev/null; then
    echo "qzarchive round trip differs on $corpus" >&2
    exit 1
  fi
  rm -rf "$target"
}

# Testing an archive: qzarchive's -t, its one-thread form, and gzip -t and igzip -dc (to
# /dev/null) of the .tar.gz of the tree.
test_step() {  # test_step TOOL
  local tool=$1
  case $tool in
    qz) settle "$out/a.qz"; run_timed test.qz "$qz" -t "$out/a.qz" ;;
    qz-1) settle "$out/a.qz"; run_timed test.qz-1 env QZ_THREADS=1 "$qz" -t "$out/a.qz" ;;
    gzip) settle "$out/a.tar.gz"; run_timed test.gzip gzip -t "$out/a.tar.gz" ;;
    igzip) settle "$out/a.tar.gz"; run_timed test.igzip igzip -dc "$out/a.tar.gz" ;;
  esac
}

create_tools=(qz qz-nosync qz-1 bsdtar pigz tar zip)
test_tools=(qz qz-1 gzip igzip)
extract_tools=(qz qz-nosync qz-1 bsdtar bsdtar-sync tar zip qz-over bsdtar-over)
: > "$details"
echo "# corpus eatmydata goal durable goal create goal rss-default rss-threads-1 over goal test goal" \
  "igzip goal" > "$goals"
for corpus in "${corpora[@]}"; do
  src="$data/corpus/$corpus"
  rm -rf "${timing:?}"/* "$out"/x-*
  files=$(find "$src" -type f | wc -l)
  bytes=$(du -sb "$src" | cut -f1)
  echo "corpus $corpus: $files files, $bytes bytes" >&2
  # Each run creates every archive, then extracts each; the tools alternate within a run.
  for ((run = 1; run <= reps; run++)); do
    echo "  run $run of $reps" >&2
    # Each run starts at another tool: what a step finds left by the one before (memory the
    # host of a virtual machine took back while it lay free, write-back, a deleted tree) falls
    # on every tool in turn.
    for ((i = 0; i < ${#create_tools[@]}; i++)); do
      tool=${create_tools[(i + run - 1) % ${#create_tools[@]}]}
      # The archive's one flush is measured once: it costs a whole create of the corpus.
      [ "$tool" != qz-nosync ] || [ "$run" -eq 1 ] || continue
      create_step "$tool" "$src"
    done
    for ((i = 0; i < ${#extract_tools[@]}; i++)); do
      extract_step "${extract_tools[(i + run - 1) % ${#extract_tools[@]}]}"
    done
    for ((i = 0; i < ${#test_tools[@]}; i++)); do
      test_step "${test_tools[(i + run - 1) % ${#test_tools[@]}]}"
    done
  done

  # The flushing calls of one extraction, counted by strace.
  rm -rf "$out/x-strace"
  strace -f -c -o "$timing/strace" -e trace=fsync,fdatasync,sync_file_range,syncfs,sync \
    "$qz" -x "$out/a.qz" "$out/x-strace" > /dev/null
  flushes=$(awk '$NF ~ /^(fsync|fdatasync|sync_file_range|syncfs|sync)$/ {
      list = list (list == "" ? "" : ", ") $4 " " $NF }
    END { print (list == "" ? "none" : list) }' "$timing/strace")
  rm -rf "$out/x-strace"

  # One run: deflate's work is fixed by its input; a 1 GiB corpus takes most of a minute.
  read -r _ compressed deflate inflate < <("$limit" "$out/a.qz" 1 |
    sed 's/[a-z_]*=//g')

  c_qz=$(med_time create.qz); c_qzn=$(med_time create.qz-nosync)
  x_qz=$(med_time extract.qz); x_qzn=$(med_time extract.qz-nosync)
  c_bsd=$(med_time create.bsdtar); x_bsd=$(med_time extract.bsdtar)
  c_pigz=$(med_time create.pigz); x_bsds=$(med_time extract.bsdtar-sync)
  c_qz1=$(med_time create.qz-1); x_qz1=$(med_time extract.qz-1)
  x_over=$(med_time extract.qz-over); x_bsdover=$(med_time extract.bsdtar-over)
  t_qz=$(med_time test.qz); t_qz1=$(med_time test.qz-1); t_gzip=$(med_time test.gzip)
  t_igzip=$(med_time test.igzip)
  one_bytes=$(size_of "$out/c.qz")
  rss_default=$(max_rss_mib create.qz create.qz-nosync extract.qz extract.qz-nosync)
  rss_one=$(max_rss_mib create.qz-1 extract.qz-1)
  # row COMMAND SECONDS RATIO BYTES RSS RUNS
  row() { echo "| $1 | $2 | $3 | $4 | $5 | $6 |"; }
  {
    echo "### $corpus: $files files, $bytes bytes"
    echo
    echo "Ratios are qzarchive's median over the row's; in brackets qzarchive's under eatmydata."
    echo
    echo "| command | median s | qzarchive / it | archive bytes | peak RSS MiB | each run s |"
    echo "|---|---:|---:|---:|---:|---:|"
    row "qzarchive -a" "$c_qz" "" "$(size_of "$out/a.qz")" "$(max_rss_mib create.qz)" "$(runs_of create.qz)"
    row "qzarchive -a, eatmydata (1 run)" "$c_qzn" "" "" "$(max_rss_mib create.qz-nosync)" ""
    row "qzarchive -a, QZ_THREADS=1" "$c_qz1" "$(ratio "$c_qz" "$c_qz1")" "$one_bytes" \
      "$(max_rss_mib create.qz-1)" "$(runs_of create.qz-1)"
    for peer in "bsdtar:bsdtar -czf:a.tgz" "pigz:tar -cf - \\| pigz -p $cores:p.tar.gz" \
                "tar:tar -czf:a.tar.gz" "zip:zip -r:a.zip"; do
      IFS=: read -r key label file <<< "$peer"
      t=$(med_time "create.$key")
      row "$label" "$t" "$(ratio "$c_qz" "$t") ($(ratio "$c_qzn" "$t"))" \
        "$(size_of "$out/$file")" "$(max_rss_mib "create.$key")" "$(runs_of "create.$key")"
    done
    row "zlib deflate alone, in memory (1 run)" "$deflate" \
      "$(ratio "$c_qz" "$deflate") ($(ratio "$c_qzn" "$deflate"))" "$((compressed + 12))" "" ""
    row "qzarchive -x" "$x_qz" "" "" "$(max_rss_mib extract.qz)" "$(runs_of extract.qz)"
    row "qzarchive -x, eatmydata" "$x_qzn" "" "" "$(max_rss_mib extract.qz-nosync)" "$(runs_of extract.qz-nosync)"
    row "qzarchive -x, QZ_THREADS=1" "$x_qz1" "$(ratio "$x_qz" "$x_qz1")" "" "$(max_rss_mib extract.qz-1)" \
      "$(runs_of extract.qz-1)"
    for peer in "bsdtar:bsdtar -xf" "bsdtar-sync:bsdtar -xf, then sync" "tar:tar -xzf" "zip:unzip"; do
      IFS=: read -r key label <<< "$peer"
      t=$(med_time "extract.$key")
      row "$label" "$t" "$(ratio "$x_qz" "$t") ($(ratio "$x_qzn" "$t"))" "" \
        "$(max_rss_mib "extract.$key")" "$(runs_of "extract.$key")"
    done
    row "qzarchive -x over an older copy, eatmydata" "$x_over" "" "" "$(max_rss_mib extract.qz-over)" \
      "$(runs_of extract.qz-over)"
    row "bsdtar -xf over an older copy" "$x_bsdover" "$(ratio "$x_over" "$x_bsdover")" "" \
      "$(max_rss_mib extract.bsdtar-over)" "$(runs_of extract.bsdtar-over)"
    row "qzarchive -t" "$t_qz" "" "" "$(max_rss_mib test.qz)" "$(runs_of test.qz)"
    row "qzarchive -t, QZ_THREADS=1" "$t_qz1" "$(ratio "$t_qz" "$t_qz1")" "" \
      "$(max_rss_mib test.qz-1)" "$(runs_of test.qz-1)"
    row "gzip -t of the .tar.gz" "$t_gzip" "$(ratio "$t_qz" "$t_gzip")" "" \
      "$(max_rss_mib test.gzip)" "$(runs_of test.gzip)"
    row "igzip -dc of the .tar.gz (one thread)" "$t_igzip" "$(ratio "$t_qz" "$t_igzip")" "" \
      "$(max_rss_mib test.igzip)" "$(runs_of test.igzip)"
    row "zlib inflate alone, in memory (1 run)" "$inflate" \
      "$(ratio "$x_qz" "$inflate") ($(ratio "$x_qzn" "$inflate"))" "" "" ""
    echo
    echo "Also: create / bsdtar -czf = $(ratio "$c_qz" "$c_bsd")" \
      "($(ratio "$c_qzn" "$c_bsd") with eatmydata);" \
      "flushing calls of one extraction: $flushes, for $files files;" \
      "the flushes' share: $(share "$x_qz" "$x_qzn") of extract, $(share "$c_qz" "$c_qzn") of create;" \
      "archive bytes with $cores threads / with 1 = $(awk -v a="$(size_of "$out/a.qz")" \
        -v b="$one_bytes" 'BEGIN { printf "%.4f", a / b }')."
    echo
  } >> "$details"
  # Random's extraction goal on 8 cores or more holds in each run: its worst run's ratio.
  eatmydata_ratio=$(ratio "$x_qzn" "$x_bsd")
  if [ "$cores" -ge 8 ] && [ "$corpus" = random ]; then
    eatmydata_ratio=$(paste -d' ' <(cut -d' ' -f1 "$timing/extract.qz-nosync") \
      <(cut -d' ' -f1 "$timing/extract.bsdtar") |
      awk '{ r = ($2 > 0 ? $1 / $2 : 0); if (r > worst) worst = r } END { printf "%.2f", worst }')
  fi
  echo "$corpus $eatmydata_ratio $(goal eatmydata "$corpus")" \
    "$(ratio "$x_qz" "$x_bsds") $(goal durable "$corpus")" \
    "$(ratio "$c_qz" "$c_pigz") $(goal create "$corpus") $rss_default $rss_one" \
    "$(ratio "$x_over" "$x_bsdover") $(goal over "$corpus")" \
    "$(ratio "$t_qz" "$t_gzip") $(goal test "$corpus")" \
    "$(ratio "$t_qz" "$t_igzip") $(goal igzip "$corpus")" >> "$goals"
done

# Peak memory must not grow with the input: the same measure on a 30 MB file.
small="$data/corpus/small30"
if [ ! -f "$small/slice.bin" ]; then
  mkdir -p "$small"
  if [ -f "$data/corpus/big/big.bin" ]; then
    head -c 30000000 "$data/corpus/big/big.bin" > "$small/slice.bin"
  else
    head -c 30000000 /dev/urandom > "$small/slice.bin"
  fi
fi
rm -rf "${timing:?}"/* "$out"/x-small* "$out"/s*.qz
run_timed small.create "$qz" -a "$small" "$out/s.qz"
run_timed small.extract "$qz" -x "$out/s.qz" "$out/x-small"
run_timed small.create-1 env QZ_THREADS=1 "$qz" -a "$small" "$out/s1.qz"
run_timed small.extract-1 env QZ_THREADS=1 "$qz" -x "$out/s1.qz" "$out/x-small1"
rm -rf "$out"/x-small*
small_default=$(max_rss_mib small.create small.extract)
small_one=$(max_rss_mib small.create-1 small.extract-1)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The goals: one row per measure, one column per corpus; a value is marked pass or miss where the
# measure has a goal on that corpus.
goal_table() {
  awk -v cores="$cores" -v small_default="$small_default" -v small_one="$small_one" \
    -v budget="$budget_mib" '
    /^#/ { next }
    { n++; name[n] = $1; for (f = 2; f <= NF; f++) v[n, f] = $f }
    function cell(value, limit) {
      if (limit == "-") return value
      if (value + 0 <= limit + 0) return value " pass"
      missed = missed (missed == "" ? "" : ", ") name[i]
      return value " **miss**"
    }
    function verdict(had) {
      if (!had) return "no corpus with this goal was run"
      return missed == "" ? "pass" : "**miss** (" missed ")"
    }
    # measure_row LABEL VALUE-FIELD [EXTRA MEMORY]: the goal is in the field after the value; a
    # memory row (no goal field) has the goal MEMORY MiB everywhere and a column for the 30 MB
    # file.
    function measure_row(label, field, extra, memory,   line, had, limit) {
      missed = ""; had = 0; line = "| " label
      for (i = 1; i <= n; i++) {
        limit = memory ? memory : v[i, field + 1]
        if (limit != "-") had = 1
        line = line " | " cell(v[i, field], limit)
      }
      if (memory) { i = n + 1; name[i] = "30 MB file"; had = 1; line = line " | " cell(extra, memory) }
      else line = line " | "
      print line " | " verdict(had) " |"
    }
    END {
      header = "| goal"; rule = "|---"
      for (i = 1; i <= n; i++) { header = header " | " name[i]; rule = rule "|---:" }
      print header " | 30 MB file | verdict |"
      print rule "|---:|---|"
      if (cores >= 8) {
        measure_row("extract under eatmydata / `bsdtar -xf`: <= 0.25 on include, 0.35 on mixed, " \
          "0.50 on tiny; random <= 1.00 in each run (its worst run shown)", 2)
        measure_row("extract as it is / (`bsdtar -xf; sync`): <= 0.30 on include, 0.40 on mixed, " \
          "0.50 on tiny", 4)
        measure_row("test / `gzip -t` of the .tar.gz: <= 0.12 on include and mixed", 12)
        measure_row("test / `igzip -dc` of the .tar.gz (one thread): <= 0.50 on include and mixed", 14)
        measure_row("create / (`tar -cf - DIR \\| pigz -p " cores "`): <= 0.85 on include, mixed " \
          "and tiny", 6)
        measure_row("extract over an older copy under eatmydata / `bsdtar -xf` over it", 10)
      } else {
        measure_row("extract under eatmydata / `bsdtar -xf`: <= 0.40 on include, 0.60 on mixed, " \
          "0.80 on tiny, 1.00 on random", 2)
        measure_row("extract as it is / (`bsdtar -xf; sync`): <= 0.50 on include, 0.75 on mixed, " \
          "1.20 on tiny", 4)
        measure_row("test / `gzip -t` of the .tar.gz: <= 0.30 on include and mixed", 12)
        measure_row("test / `igzip -dc` of the .tar.gz (one thread)", 14)
        measure_row("create / (`tar -cf - DIR \\| pigz -p " cores "`): <= 1.00 on every corpus", 6)
        measure_row("extract over an older copy under eatmydata / `bsdtar -xf` over it: <= 0.90 on " \
          "include", 10)
      }
      measure_row("peak resident MiB, default threads (" cores "): <= " budget, 8, small_default, \
        budget)
      measure_row("peak resident MiB, `QZ_THREADS=1`: <= 24", 9, small_one, 24)
    }' "$goals"
}

machine="$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), \
$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, Linux $(uname -r); \
$data on $(df -T "$data" | awk 'NR == 2 { print $2 }') ($(df "$data" | awk 'NR == 2 { print $1 }'))"
{
  echo "Run of $started; qzarchive $(git -C "$here" describe --always --dirty 2>/dev/null || echo "of unknown commit");"
  echo "$machine; load average before the run $load_before, after it $load_after;"
  echo "$reps timed runs per command, median; corpora ${corpora[*]}."
  echo
  echo "## Goals"
  echo
  goal_table
  echo
  echo "Ratios are of medians in this run; ratio goals are met at or below the goal."
  echo
  echo "![ratios](ratios.png)"
  echo
  echo "## Each corpus"
  echo
  cat "$details"
  echo "Peak RSS on a 30 MB file: default threads $small_default MiB, QZ_THREADS=1 $small_one MiB."
} > "$results"

# Left: the ratios per corpus as bars, each with its goal as a black mark; right: peak memory.
gnuplot <<EOF
set terminal pngcairo size 1100,520 font ",10" noenhanced
set output "$data/ratios.png"
set datafile missing "-"
set style fill solid 0.85 border -1
set grid ytics
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set xrange [0.5:${#corpora[@]} + 0.5]
set key outside bottom center horizontal
set multiplot
set origin 0, 0
set size 0.68, 1
set title "qzarchive's time over its peer's (lower is better; black marks: the goals)"
set ylabel "ratio"
set boxwidth 0.26 absolute
plot "$goals" using (\$0 + 0.72):2 with boxes lc 1 title "extract, eatmydata / bsdtar -xf", \\
     "" using (\$0 + 1):4:xtic(1) with boxes lc 2 title "extract / (bsdtar -xf; sync)", \\
     "" using (\$0 + 1.28):6 with boxes lc 3 title "create / (tar | pigz -p $cores)", \\
     "" using (\$0 + 0.59):3:(0.26):(0) with vectors nohead lw 3 lc rgb "black" title "goal", \\
     "" using (\$0 + 0.87):5:(0.26):(0) with vectors nohead lw 3 lc rgb "black" notitle, \\
     "" using (\$0 + 1.15):7:(0.26):(0) with vectors nohead lw 3 lc rgb "black" notitle, \\
     "" using (\$0 + 0.72):2:2 with labels offset 0, 0.8 font ",8" notitle, \\
     "" using (\$0 + 1):4:4 with labels offset 0, 0.8 font ",8" notitle, \\
     "" using (\$0 + 1.28):6:6 with labels offset 0, 0.8 font ",8" notitle
set origin 0.68, 0
set size 0.32, 1
set title "qzarchive's peak resident memory"
set ylabel "MiB"
set boxwidth 0.36 absolute
plot "$goals" using (\$0 + 0.81):8 with boxes lc 4 title "default threads", \\
     "" using (\$0 + 1.19):9:xtic(1) with boxes lc 5 title "QZ_THREADS=1", \\
     16 with lines dt 2 lw 2 lc rgb "black" title "goal"
unset multiplot
EOF
echo "Chart: $data/ratios.png" >&2
cat "$results"
