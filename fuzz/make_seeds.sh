#!/usr/bin/env bash
# Makes the seed corpus with the archiver itself: make_seeds.sh QZARCHIVE CORPUS-ROOT.
# Archives of a small tree go to container/ and records/ (also unpacked to bare record streams);
# the names and time texts stored in them go to join_relative/ and time_parser/.
set -euo pipefail
exe=$(realpath "$1")
root=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/sub/deeper" "$work/tree/empty" "$work/single"
printf 'hello' >"$work/tree/a.txt"
printf 'nested data\n' >"$work/tree/sub/b.bin"
printf 'x%.0s' {1..300} >"$work/tree/sub/deeper/long.txt"
printf 'caf\xc3\xa9' >"$work/tree/sub/caf$(printf '\xc3\xa9').txt"
printf '' >"$work/single/empty"
# Fixed times, one of them odd-numbered seconds and one before 2000, so the texts differ.
touch -d '2001-02-03 04:05:07 UTC' "$work/tree/a.txt" "$work/tree/sub/b.bin"
touch -d '1999-12-31 23:59:59 UTC' "$work/tree/sub/deeper/long.txt" "$work/single/empty"
touch -d '2038-01-19 03:14:08 UTC' "$work/tree/sub/caf$(printf '\xc3\xa9').txt"
find "$work/tree" -type d -exec touch -d '2020-06-15 12:30:00 UTC' {} +

mkdir -p "$work/out"
"$exe" -a "$work/tree" "$work/out/tree.qz" >/dev/null
"$exe" -a64U "$work/tree" "$work/out/tree64u.qz" >/dev/null
"$exe" -a "$work/single/empty" "$work/out/single.qz" >/dev/null
"$exe" -a "$work/tree/empty" "$work/out/empty-dir.qz" >/dev/null

rm -rf "$root"/{records,container,time_parser,join_relative}
mkdir -p "$root"/{records,container,time_parser,join_relative}
python3 - "$work/out" "$root" <<'PY'
import os, sys, zlib

out, root = sys.argv[1], sys.argv[2]

def records(stream):
    """The (name, time text) of each record of a bare record stream."""
    at = 0
    while True:
        if stream[at] == ord('2'):
            at += 1
        wide = stream[at] == ord('1')
        size = stream[at + 1]
        at += 2
        if size == 0:
            return
        name = stream[at:at + size].rstrip(b'\0')
        at += size
        tsize = stream[at]
        text = stream[at + 1:at + 1 + tsize]
        at += 1 + tsize
        lsize = 8 if wide else 4
        length = int.from_bytes(stream[at:at + lsize], 'little')
        at += lsize + length
        yield name, text

names, times = set(), set()
for entry in sorted(os.listdir(out)):
    data = open(os.path.join(out, entry), 'rb').read()
    base = entry.removesuffix('.qz')
    open(os.path.join(root, 'container', base), 'wb').write(data)
    open(os.path.join(root, 'records', base), 'wb').write(data)
    plain = zlib.decompress(data[12:])
    open(os.path.join(root, 'records', base + '-plain'), 'wb').write(plain)
    for name, text in records(plain):
        names.add(name)
        times.add(text)
for i, name in enumerate(sorted(names)):
    # The first byte picks the base the name is joined onto.
    open(os.path.join(root, 'join_relative', f'name{i}'), 'wb').write(bytes([i]) + name)
for i, text in enumerate(sorted(times)):
    open(os.path.join(root, 'time_parser', f'time{i}'), 'wb').write(text)
PY
