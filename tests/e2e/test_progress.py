"""The status line on a terminal: only on standard error, only when it is a terminal, not before
the first half second, at most ten redraws a second, cut to the terminal's width and wiped at the
end. Run natively through a pseudo-terminal."""
import fcntl
import os
import pty
import re
import struct
import subprocess
import termios
import threading
import time
import unittest

import harness
from harness import ScratchTestCase, native, run

COLUMNS = 50
LINE = re.compile(r"^\d+ files, \d+(\.\d)? (B|KiB|MiB|GiB), \d+(\.\d)? (B|KiB|MiB|GiB)/s"
                  r"(, \d{1,3}% read)?$")


def run_on_terminal(*args):
    """Runs the binary with standard error on a new pseudo-terminal COLUMNS wide; returns (exit
    code, stdout, [(seconds after the start, bytes) read from the terminal], seconds taken)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))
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

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        proc = subprocess.Popen([harness.EXE, *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        out, _ = proc.communicate(timeout=300)
        took = time.monotonic() - start
        reader.join(timeout=10)
    finally:
        os.close(master)
    return proc.returncode, out, chunks, took


@unittest.skipIf(harness.WINDOWS, "pseudo-terminals are tested natively")
class ProgressTest(ScratchTestCase):
    def check_status(self, label, args):
        """Runs args on a terminal; returns the seconds taken, or None when the command was too
        quick to show a line (under half a second)."""
        rc, out, chunks, took = run_on_terminal(*args)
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
        for line in lines:
            self.assertLess(len(line), COLUMNS, (label, line))
            full = line if len(line) < COLUMNS - 1 else None
            if full is not None:
                self.assertRegex(full, LINE, label)
            else:
                self.assertRegex(line, r"^\d+ files, ", label)
        # Redraws at least 0.1 s apart, from 0.5 s on.
        self.assertLessEqual(len(lines), 10 * (took - 0.5) + 2,
                             f"{label}: {len(lines)} redraws in {took:.1f} s")
        return took

    def test_status_line(self):
        size = 96 << 20
        for _ in range(4):
            source = self.path(f"zeros-{size}")
            os.makedirs(source)
            with open(os.path.join(source, "zeros"), "wb") as f:
                f.truncate(size)
            archive = self.path(f"big-{size}.qz")
            shown = [self.check_status("create", ["-a", source, archive]),
                     self.check_status("test", ["-t", archive])]
            if None not in shown:
                break
            size *= 2  # too quick here to be sure of a line: try a bigger input
        self.assertNotIn(None, shown, "the commands ended too soon to show a line")
        self.assertIsNotNone(self.check_status("extract", ["-x", archive, self.path("out")]))
        # Standard error that is no terminal gets nothing, however long the command runs.
        rc, out, err = run("-t", native(archive))
        self.assertEqual((rc, out, err), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
