#!/usr/bin/env python3
"""Refuses an include that runs up the layers of src/.

Every folder of src/ is one layer; an include of a file of src/ names the layer by its first
folder ("streams/data_filter.h"), in quotes or angle brackets. A file may include its own layer and the layers below it, and a layer
of its own rank only where that layer includes nothing of the file's layer back. Each refused
include is named with its file and line; the exit status is 1 when there is any.
"""
import argparse
import os
import re
import sys

# Lowest first; the layers of one row share a rank.
LAYERS = [
    ["platform"],
    ["concurrency", "base"],
    ["text"],
    ["errors"],
    ["time"],
    ["fs"],
    ["streams"],
    ["archive"],
    ["app"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
SOURCE_ENDINGS = (".h", ".cpp", ".c", ".inc")


def ranks():
    return {layer: rank for rank, row in enumerate(LAYERS) for layer in row}


def includes(src):
    """(file, line, including layer, included layer, text) for each include of a file of src/."""
    found = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            layer = os.path.relpath(path, src).split(os.sep)[0]
            if layer == name:
                continue  # a file directly in src/ belongs to no layer and is not checked
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match is None or "/" not in match.group(1):
                        continue
                    if os.path.isfile(os.path.join(src, match.group(1))):
                        target = match.group(1).split("/")[0]
                        found.append((path, number, layer, target, match.group(1)))
    return found


def check(src):
    """The refusals, one line each, in file order."""
    rank = ranks()
    found = includes(src)
    refusals = []
    for folder in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, folder)) and folder not in rank:
            refusals.append(f"{os.path.join(src, folder)}: a folder that is in no layer")
    back = {}
    for path, number, layer, target, _ in found:
        back.setdefault((layer, target), (path, number))
    for path, number, layer, target, name in found:
        if layer == target or layer not in rank or target not in rank:
            continue
        if rank[target] > rank[layer]:
            refusals.append(f"{path}:{number}: includes {name}: {target} is a higher layer "
                            f"than {layer}")
        elif rank[target] == rank[layer] and (target, layer) in back:
            other, line = back[(target, layer)]
            refusals.append(f"{path}:{number}: includes {name}, while {target} includes "
                            f"{layer} back ({other}:{line})")
    return refusals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", help="the folder whose subfolders are the layers")
    parser.add_argument("--stamp", help="written when nothing is refused")
    args = parser.parse_args()
    refusals = check(args.src)
    for refusal in refusals:
        print(refusal, file=sys.stderr)
    if refusals:
        order = "; ".join(", ".join(row) for row in LAYERS)
        print(f"layer check: {len(refusals)} refused (lowest first: {order})", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as stamp:
            stamp.write("layers hold\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
