#!/usr/bin/env bash
# Measures qzarchive against bsdtar, GNU tar, tar piped into pigz and zip/unzip on four corpora,
# in one run with the commands alternating, and against zlib's own deflate/inflate time of the
# same bytes. Extraction is also compared with bsdtar followed by sync, a peer as durable as
# qzarchive, which flushes every file it writes.
#
#   bench/compare.sh [--prepare-only] [CORPUS...]     (corpora: include mixed random big)
#
# Environment: QZ_BENCH_DATA  where corpora and outputs go (default: ../bench-data beside the
#                             repository; never inside it)
#              QZ_BENCH_REPS  timed runs per command and corpus (default 3; the median is shown)
#              QZ_BENCH_BUILD the release build folder holding qzarchive (default: build)
# Prints one table per corpus and writes them to $QZ_BENCH_DATA/results.md, with a chart of the
# ratios against the goals in $QZ_BENCH_DATA/ratios.png (gnuplot).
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
[ ${#corpora[@]} -ne 0 ] || corpora=(include mixed random big)

case "$data/" in
  "$here"/*) echo "QZ_BENCH_DATA must be outside the repository" >&2; exit 1 ;;
esac

# The peers and the measuring tools, from Debian's packages, when missing.
"$here/scripts/ensure_packages.sh" libarchive-tools tar gzip pigz zip unzip time eatmydata \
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
mkdir -p "$timing"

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
max_rss_mib() { cut -d' ' -f2 "$timing/$1" | sort -n | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
size_of() { stat -c %s "$1"; }
# The part of a time that the flushes take: (with - without) / with.
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f%%", (a > 0 ? 100 * (a - b) / a : 0) }'; }

# Each step starts from clean page-cache writeback, so one run's dirty pages do not slow the next.
settle() { sync; }

create_step() {  # create_step TOOL CORPUS-DIR
  local tool=$1 src=$2
  case $tool in
    qz) rm -f "$out/a.qz"; settle; run_timed create.qz "$qz" -a "$src" "$out/a.qz" ;;
    qz-nosync) rm -f "$out/b.qz"; settle
      run_timed create.qz-nosync eatmydata "$qz" -a "$src" "$out/b.qz" ;;
    qz-1) rm -f "$out/c.qz"; settle; run_timed create.qz-1 env QZ_THREADS=1 "$qz" -a "$src" "$out/c.qz" ;;
    bsdtar) rm -f "$out/a.tgz"; settle; run_timed create.bsdtar bsdtar -czf "$out/a.tgz" -C "$src" . ;;
    pigz) rm -f "$out/p.tar.gz"; settle
      run_timed create.pigz sh -c 'tar -cf - -C "$1" . | pigz -p "$2" > "$3"' sh "$src" "$cores" \
        "$out/p.tar.gz" ;;
    tar) rm -f "$out/a.tar.gz"; settle; run_timed create.tar tar -czf "$out/a.tar.gz" -C "$src" . ;;
    zip) rm -f "$out/a.zip"; settle; (cd "$src" && run_timed create.zip zip -qr "$out/a.zip" .) ;;
  esac
}

extract_step() {  # extract_step TOOL
  local tool=$1 target="$out/x-$1"
  rm -rf "$target"
  settle
  case $tool in
    qz) run_timed extract.qz "$qz" -x "$out/a.qz" "$target" ;;
    qz-nosync) run_timed extract.qz-nosync eatmydata "$qz" -x "$out/a.qz" "$target" ;;
    qz-1) run_timed extract.qz-1 env QZ_THREADS=1 "$qz" -x "$out/a.qz" "$target" ;;
    bsdtar) mkdir "$target"; run_timed extract.bsdtar bsdtar -xf "$out/a.tgz" -C "$target" ;;
    bsdtar-sync) mkdir "$target"
      run_timed extract.bsdtar-sync sh -c 'bsdtar -xf "$1" -C "$2" && sync' sh "$out/a.tgz" "$target" ;;
    tar) mkdir "$target"; run_timed extract.tar tar -xzf "$out/a.tar.gz" -C "$target" ;;
    zip) run_timed extract.zip unzip -q "$out/a.zip" -d "$target" ;;
  esac
  [ "$tool" = qz ] || rm -rf "$target"  # qzarchive's is compared with the corpus at the end
}

create_tools=(qz qz-nosync qz-1 bsdtar pigz tar zip)
extract_tools=(qz qz-nosync qz-1 bsdtar bsdtar-sync tar zip)
machine="$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), \
$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, \
$(df -T "$data" | awk 'NR == 2 { print $2 }') on $(df "$data" | awk 'NR == 2 { print $1 }')"
{
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC'); $machine; $reps timed runs per command, median;"
  echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
} > "$results"

chart_data="$data/ratios.dat"
echo "# corpus create/bsdtar create/pigz extract-eatmydata/bsdtar extract/bsdtar+sync" > "$chart_data"
for corpus in "${corpora[@]}"; do
  src="$data/corpus/$corpus"
  rm -rf "${timing:?}"/* "$out"/x-*
  files=$(find "$src" -type f | wc -l)
  bytes=$(du -sb "$src" | cut -f1)
  echo "corpus $corpus: $files files, $bytes bytes" >&2
  # Read once, so that every tool finds it in the page cache (through a pipe: GNU tar skips
  # reading files when it writes to /dev/null itself).
  tar -cf - -C "$src" . | cat > /dev/null

  # Each run creates every archive, then extracts each; the tools alternate within a run.
  for ((run = 1; run <= reps; run++)); do
    echo "  run $run of $reps" >&2
    for tool in "${create_tools[@]}"; do
      # The archive's one flush is measured once: it costs a whole create of the corpus.
      [ "$tool" != qz-nosync ] || [ "$run" -eq 1 ] || continue
      create_step "$tool" "$src"
    done
    for tool in "${extract_tools[@]}"; do extract_step "$tool"; done
  done
  diff -r "$src" "$out/x-qz" > /dev/null || { echo "qzarchive round trip differs on $corpus" >&2; exit 1; }
  rm -rf "$out"/x-*

  # Flushes per extracted file (strace counts fsync, fdatasync and sync_file_range).
  rm -rf "$out/x-strace"
  strace -f -c -o "$timing/strace" -e trace=fsync,fdatasync,sync_file_range \
    "$qz" -x "$out/a.qz" "$out/x-strace" > /dev/null
  flushes=$(awk '$NF ~ /^(fsync|fdatasync|sync_file_range)$/ { n += $(NF - 1) } END { print n + 0 }' \
    "$timing/strace")
  rm -rf "$out/x-strace"

  # One run: deflate's work is fixed by its input; a 1 GiB corpus takes most of a minute.
  read -r _ compressed deflate inflate < <("$limit" "$out/a.qz" 1 |
    sed 's/[a-z_]*=//g')

  c_qz=$(med_time create.qz); c_qzn=$(med_time create.qz-nosync)
  x_qz=$(med_time extract.qz); x_qzn=$(med_time extract.qz-nosync)
  c_bsd=$(med_time create.bsdtar); x_bsd=$(med_time extract.bsdtar)
  c_pigz=$(med_time create.pigz); x_bsds=$(med_time extract.bsdtar-sync)
  c_qz1=$(med_time create.qz-1); x_qz1=$(med_time extract.qz-1)
  one_bytes=$(size_of "$out/c.qz")
  rss=$(for key in create.qz create.qz-nosync create.qz-1 extract.qz extract.qz-nosync extract.qz-1; do
          max_rss_mib "$key"; echo; done | sort -n | tail -n 1)
  # row COMMAND SECONDS RATIO BYTES RSS
  row() { echo "| $1 | $2 | $3 | $4 | $5 |"; }
  {
    echo "### $corpus: $files files, $bytes bytes"
    echo
    echo "Ratios are qzarchive's median over the row's; in brackets qzarchive's under eatmydata."
    echo
    echo "| command | median s | qzarchive / it | archive bytes | peak RSS MiB |"
    echo "|---|---:|---:|---:|---:|"
    row "qzarchive -a" "$c_qz" "" "$(size_of "$out/a.qz")" "$(max_rss_mib create.qz)"
    row "qzarchive -a, eatmydata (1 run)" "$c_qzn" "" "" "$(max_rss_mib create.qz-nosync)"
    row "qzarchive -a, QZ_THREADS=1" "$c_qz1" "$(ratio "$c_qz" "$c_qz1")" "$one_bytes" \
      "$(max_rss_mib create.qz-1)"
    for peer in "bsdtar:bsdtar -czf:a.tgz" "pigz:tar -cf - \\| pigz -p $cores:p.tar.gz" \
                "tar:tar -czf:a.tar.gz" "zip:zip -r:a.zip"; do
      IFS=: read -r key label file <<< "$peer"
      t=$(med_time "create.$key")
      row "$label" "$t" "$(ratio "$c_qz" "$t") ($(ratio "$c_qzn" "$t"))" \
        "$(size_of "$out/$file")" "$(max_rss_mib "create.$key")"
    done
    row "zlib deflate alone, in memory (1 run)" "$deflate" \
      "$(ratio "$c_qz" "$deflate") ($(ratio "$c_qzn" "$deflate"))" "$((compressed + 12))" ""
    row "qzarchive -x" "$x_qz" "" "" "$(max_rss_mib extract.qz)"
    row "qzarchive -x, eatmydata" "$x_qzn" "" "" "$(max_rss_mib extract.qz-nosync)"
    row "qzarchive -x, QZ_THREADS=1" "$x_qz1" "$(ratio "$x_qz" "$x_qz1")" "" "$(max_rss_mib extract.qz-1)"
    for peer in "bsdtar:bsdtar -xf" "bsdtar-sync:bsdtar -xf, then sync" "tar:tar -xzf" "zip:unzip"; do
      IFS=: read -r key label <<< "$peer"
      t=$(med_time "extract.$key")
      row "$label" "$t" "$(ratio "$x_qz" "$t") ($(ratio "$x_qzn" "$t"))" "" \
        "$(max_rss_mib "extract.$key")"
    done
    row "zlib inflate alone, in memory (1 run)" "$inflate" \
      "$(ratio "$x_qz" "$inflate") ($(ratio "$x_qzn" "$inflate"))" "" ""
    echo
    echo "Goals: create / bsdtar -czf = $(ratio "$c_qz" "$c_bsd")" \
      "($(ratio "$c_qzn" "$c_bsd") with eatmydata), goal <= 0.60;" \
      "create / (tar | pigz -p $cores) = $(ratio "$c_qz" "$c_pigz"), goal <= 1.10;" \
      "extract with eatmydata / bsdtar -xf = $(ratio "$x_qzn" "$x_bsd"), goal <= 0.85;" \
      "extract / (bsdtar -xf, then sync) = $(ratio "$x_qz" "$x_bsds"), goal <= 1.25;" \
      "flushes: $flushes for $files files;" \
      "the flushes' share: $(share "$x_qz" "$x_qzn") of extract, $(share "$c_qz" "$c_qzn") of create;" \
      "qzarchive's peak RSS = $rss MiB, goal <= 16;" \
      "archive with $cores threads / with 1 = $(awk -v a="$(size_of "$out/a.qz")" -v b="$one_bytes" \
        'BEGIN { printf "%.4f", a / b }'), goal <= 1.005."
    echo
  } >> "$results"
  echo "$corpus $(ratio "$c_qz" "$c_bsd") $(ratio "$c_qz" "$c_pigz") $(ratio "$x_qzn" "$x_bsd") \
$(ratio "$x_qz" "$x_bsds")" >> "$chart_data"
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
rm -rf "${timing:?}"/* "$out/x-small" "$out/s.qz"
run_timed small.create "$qz" -a "$small" "$out/s.qz"
run_timed small.extract "$qz" -x "$out/s.qz" "$out/x-small"
rm -rf "$out/x-small"
echo "Peak RSS on 30 MB: create $(max_rss_mib small.create) MiB, extract $(max_rss_mib small.extract) MiB." \
  >> "$results"

echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)." >> "$results"

# The ratios per corpus as grouped bars, each measure's goal as a dashed line of its colour.
gnuplot <<EOF
set terminal pngcairo size 900,480 font ",10"
set output "$data/ratios.png"
set title "qzarchive's time over its peers' (lower is better; dashed: the goals)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set key top left
set ylabel "ratio"
set yrange [0:*]
set grid ytics
set arrow from graph 0, first 0.60 to graph 1, first 0.60 nohead dt 2 lc 1
set arrow from graph 0, first 1.10 to graph 1, first 1.10 nohead dt 2 lc 2
set arrow from graph 0, first 0.85 to graph 1, first 0.85 nohead dt 2 lc 3
set arrow from graph 0, first 1.25 to graph 1, first 1.25 nohead dt 2 lc 4
plot "$chart_data" using 2:xtic(1) title "create / bsdtar -czf" lc 1, \\
     "" using 3 title "create / (tar | pigz -p $cores)" lc 2, \\
     "" using 4 title "extract, eatmydata / bsdtar -xf" lc 3, \\
     "" using 5 title "extract / (bsdtar -xf; sync)" lc 4
EOF
echo "Chart: $data/ratios.png" >&2
cat "$results"
