"""The status line on a terminal: only on standard error, only when it is a terminal, not before
the first half second, at most ten redraws a second, fitted to the terminal's width as it is at
each redraw and wiped at the end. Run natively through a pseudo-terminal."""
import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import termios
import threading
import time
import unittest

import archive_format as af
import harness
from harness import ScratchTestCase, native, run

COLUMNS = 50
AMOUNT = r"\d+(\.\d)? (B|KiB|MiB|GiB)"
TIME = r"\d+:\d\d(:\d\d)?"
# Every field but the files may have been given up for the width, in this order of display.
LINE = re.compile(rf"^\d+ files(, {AMOUNT})?(, {AMOUNT}/s)?(, \d{{1,3}}%)?(, {TIME} elapsed)?"
                  rf"(, {TIME} left)?$")
# What a 30-column terminal keeps of a reading command's line: the counts and the share.
NARROW = 30
NARROW_LINE = re.compile(rf"^\d+ files, {AMOUNT}, \d{{1,3}}%$")


def set_width(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


def run_on_terminal(*args, columns=COLUMNS, resize_to=None, env=None):
    """Runs the binary with standard error on a new pseudo-terminal `columns` wide, narrowed to
    `resize_to` columns once the first line has come when that is given, with env (None: this
    process's environment); returns (exit code, stdout, [(seconds after the start, bytes) read
    from the terminal], seconds taken)."""
    master, slave = pty.openpty()
    set_width(slave, columns)
    chunks = []
    start = time.monotonic()

    def drain():
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:  # the last writer has gone
                return
            if not data:
                return
            chunks.append((time.monotonic() - start, data))
            if resize_to is not None and len(chunks) == 1:
                set_width(master, resize_to)

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        proc = subprocess.Popen([harness.EXE, *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=slave, env=env)
        os.close(slave)
        out, _ = proc.communicate(timeout=300)
        took = time.monotonic() - start
        reader.join(timeout=10)
    finally:
        os.close(master)
    return proc.returncode, out, chunks, took


@unittest.skipIf(harness.WINDOWS, "pseudo-terminals are tested natively")
class ProgressTest(ScratchTestCase):
    def check_status(self, label, args, env=None):
        """Runs args on a terminal; returns the seconds taken, or None when the command was too
        quick to show a line (under half a second)."""
        rc, out, chunks, took = run_on_terminal(*args, env=env)
        self.assertEqual((rc, out), (0, b""), label)
        text = b"".join(data for _, data in chunks).decode("ascii")
        if took < 0.5:
            self.assertEqual(text, "", f"{label}: a line before half a second")
            return None
        if took < 1.0:
            return None  # the first line may or may not have come in time
        self.assertTrue(text.startswith("\r"), (label, text[:80]))
        self.assertGreaterEqual(chunks[0][0], 0.45, f"{label}: first line too early")
        # Every redraw starts at the line's start; the last wipes the line with blanks.
        draws = text.split("\r")[1:]
        self.assertEqual(draws[-1], "", label)
        self.assertRegex(draws[-2], r"^ +$", label)
        lines = [d.rstrip(" ") for d in draws[:-2]]
        self.assertTrue(lines, label)
        for draw, line in zip(draws, lines):
            self.assertLess(len(draw), COLUMNS, (label, draw))
            self.assertRegex(line, LINE, label)
        # Redraws at least 0.1 s apart, from 0.5 s on.
        self.assertLessEqual(len(lines), 10 * (took - 0.5) + 2,
                             f"{label}: {len(lines)} redraws in {took:.1f} s")
        return took

    def draws_of(self, label, args, **terminal):
        """Runs a command on a terminal; returns the text of each redraw (blanks included) and
        of the closing wipe, or None when the command took under a second (too quick to be sure
        of a line after the first)."""
        rc, out, chunks, took = run_on_terminal(*args, **terminal)
        self.assertEqual((rc, out), (0, b""), label)
        if took < 1.0:
            return None
        draws = b"".join(data for _, data in chunks).decode("ascii").split("\r")[1:]
        self.assertEqual(draws[-1], "", label)
        self.assertRegex(draws[-2], r"^ +$", label)
        return draws[:-1]

    def check_narrow(self, archive):
        """In a narrow terminal the line keeps the counts and the share, and never wraps."""
        draws = self.draws_of("narrow", ["-t", archive], columns=NARROW)
        if draws is None:
            return None
        for draw in draws:
            self.assertLess(len(draw), NARROW, draw)
        for draw in draws[:-1]:
            self.assertRegex(draw.rstrip(" "), NARROW_LINE)
        return draws

    def check_resized(self, archive):
        """A terminal narrowed during the run: the redraws after it, their blanks over the
        longer line before and the wipe at the end fit the new width."""
        draws = self.draws_of("resized", ["-t", archive], columns=80, resize_to=NARROW)
        if draws is None:
            return None
        self.assertGreaterEqual(len(draws[0]), NARROW, "the first line, drawn 80 wide")
        narrowed = [i for i, draw in enumerate(draws) if len(draw) < NARROW]
        self.assertIn(len(draws) - 1, narrowed, "the wipe")
        for draw in draws[narrowed[0]:]:
            self.assertLess(len(draw), NARROW, draws)
        if len(narrowed) < 2:
            return None  # the run ended before a redraw after the resize
        for draw in draws[narrowed[0]:-1]:
            self.assertRegex(draw.rstrip(" "), NARROW_LINE)
        return draws

    def shown_with_zeros(self, check, size, tries=3):
        """Runs check(archive) on archives of one file of `size` zero bytes, doubling the size
        until the command runs long enough to show its line; returns what check returned."""
        for _ in range(tries):
            archive = self.path("zeros.qz")
            af.write_zeros_archive(archive, b"zeros", size)
            result = check(archive)
            if result is not None:
                return result
            size *= 2
        self.fail(f"a command ended too soon to show a line, up to {size // 2} bytes")

    def test_status_line(self):
        # One thread, so that a machine with many cores still takes long enough to show a line;
        # the line is drawn the same with any number.
        one_thread = dict(os.environ, QZ_THREADS="1")
        size = 96 << 20
        for _ in range(6):
            source = self.path(f"zeros-{size}")
            os.makedirs(source)
            with open(os.path.join(source, "zeros"), "wb") as f:
                f.truncate(size)
            created = self.check_status("create", ["-a", source, self.path(f"{size}.qz")],
                                        env=one_thread)
            if created is not None:
                break
            size *= 2  # too quick here to be sure of a line: try a bigger input
        self.assertIsNotNone(created, "create ended too soon to show a line")

        # Reading zeros is many times faster than deflating them: these archives are built here.
        def read(archive):
            shown = [self.check_status("test", ["-t", archive]), self.check_narrow(archive),
                     self.check_resized(archive)]
            return None if None in shown else shown

        def extract(archive):
            target = self.path("out")
            try:
                return self.check_status("extract", ["-x", archive, target])
            finally:
                shutil.rmtree(target, ignore_errors=True)

        self.shown_with_zeros(read, 2 << 30)
        self.shown_with_zeros(extract, 512 << 20)
        # Standard error that is no terminal gets nothing, however long the command runs.
        rc, out, err = run("-t", native(self.path("zeros.qz")))
        self.assertEqual((rc, out, err), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
