#!/usr/bin/env python3
"""Runs the Windows unit tests under wine with a watchdog.

Usage: run_watched_under_wine.py --prefix WINEPREFIX --limit SECONDS -- RUNNER PROGRAM [ARGS...]

The command's output passes through and its exit code is returned. A run that has not ended after
SECONDS is taken as hung: the backtraces of the program's threads (winedbg) are printed, the run
is killed and started once more; a second hang fails with exit code 124. Wine has hung once in
this suite where the same code runs clean natively and under ThreadSanitizer: the backtraces show
where, and one such hang does not cost the whole CI run.
"""
import argparse
import bisect
import os
import re
import shutil
import signal
import subprocess
import sys


def backtraces(prefix, program):
    """The winedbg backtraces of every thread of the processes running `program`."""
    env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all"}
    try:
        out = subprocess.run(["winedbg", "--command", "bt all"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120).stdout
    except (OSError, subprocess.TimeoutExpired) as e:
        return f"(no backtraces: {e})\n"
    name = os.path.basename(program).lower()
    kept, keep = [], False
    for line in out.decode("utf-8", "replace").splitlines():
        if line.startswith("Backtracing for thread"):
            keep = name in line.lower()
        if keep:
            kept.append(line)
    if not kept:
        return "(no thread of the program found)\n"
    return "\n".join(with_function_names(kept, program)) + "\n"


def with_function_names(lines, program):
    """winedbg reads no symbols of a MinGW program: its frames are named from the program's
    symbol table (the function at or before the address)."""
    tool = shutil.which("x86_64-w64-mingw32-nm")
    if tool is None:
        return lines
    out = subprocess.run([tool, "-C", "-n", "--defined-only", program], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    symbols = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "Tt":
            symbols.append((int(parts[0], 16), parts[2]))
    starts = [address for address, _ in symbols]
    stem = re.escape(os.path.splitext(os.path.basename(program))[0])
    frame = re.compile(r"^\s*\d+ 0x([0-9a-f]+) in " + stem + r" \(", re.IGNORECASE)
    named = []
    for line in lines:
        match = frame.match(line)
        at = bisect.bisect_right(starts, int(match.group(1), 16)) - 1 if match else -1
        named.append(line + "  " + symbols[at][1] if at >= 0 else line)
    return named


def run_once(command, limit, prefix):
    """The exit code, or None after a hang."""
    proc = subprocess.Popen(command, start_new_session=True)
    try:
        return proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        print(f"\n*** no end after {limit} s; the program's threads:", flush=True)
        sys.stdout.write(backtraces(prefix, command[1]))
        sys.stdout.flush()
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--limit", type=float, required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    for attempt in (1, 2):
        code = run_once(command, args.limit, args.prefix)
        if code is not None:
            return code
        if attempt == 1:
            print("*** running it once more", flush=True)
    return 124


if __name__ == "__main__":
    sys.exit(main())
