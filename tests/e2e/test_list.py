"""The list command, help and the argument counts of the commands that take one archive."""
import os
import signal
import subprocess
import unittest

import archive_format as af
import harness
from harness import ScratchTestCase, console, failure_output, native, run

HELP = console(harness.USAGE + "\n" + harness.HELP_LINES + "\n")
WRONG_COUNT = failure_output("Incorrect number of arguments.\n")
NO_SOURCE = failure_output("Unable to open source location!\n")
INVALID = failure_output("Invalidly formatted QZArchive file.\n")
TIME = b"Sat, 03 Feb 2001 04:05:06 +0000"

# (records, the line -l prints for each); times are shown in UTC.
ENTRIES = [
    (af.record(b"docs/"), "2001-02-03 04:05:06                  docs/"),
    (af.record(b"docs/a.txt", data=b"hello"), "2001-02-03 04:05:06               5  docs/a.txt"),
    (af.record(b"docs\\win.txt", b"Sat, 03 Feb 2001 01:00 -0330", b"xy"),
     "2001-02-03 04:30:00               2  docs/win.txt"),
    (af.record("caf\u00e9.txt".encode(), b"Mon, 01 Jan 2001 00:30:00 +0100", b"\xe9"),
     "2000-12-31 23:30:00               1  caf\u00e9.txt"),
    (af.record(b"bad-time", b"yesterday", b"abc"),
     "????-??-?? ??:??:??               3  bad-time"),
    (af.record(b"wide", data=b"w" * 3, wide=True), "2001-02-03 04:05:06               3  wide"),
    (af.record(b"empty/"), "2001-02-03 04:05:06                  empty/"),
]
STREAM = b"".join(r for r, _ in ENTRIES) + af.END
LINES = "".join(line + "\n" for _, line in ENTRIES)
SUMMARY = "5 files, 2 folders, 14 bytes\n"


class ListTest(ScratchTestCase):
    def archive(self, data, name="a.qz"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return native(path)

    def test_sound_archives(self):
        for form, data in (("container", af.container(STREAM)), ("plain", STREAM)):
            with self.subTest(form):
                self.assertRun(["-l", self.archive(data)], 0, console(LINES + SUMMARY))
        self.assertRun(["-l", self.archive(af.container(af.END))], 0,
                       console("0 files, 0 folders, 0 bytes\n"))
        # Lengths beyond 32 bits, told by the record without the bytes that would follow.
        big = af.record(b"big", length=(1 << 40) + 7)
        rc, out, err = run("-l", self.archive(big + af.END))
        self.assertEqual(out, console("2001-02-03 04:05:06   1099511627783  big\n") +
                         failure_output("class NoMoreData"))
        self.assertEqual((rc, err), (255, b""))

    def test_created_archive_lists_what_was_stored(self):
        os.makedirs(self.path("src", "sub"))
        with open(self.path("src", "sub", "f.bin"), "wb") as f:
            f.write(b"x" * 1234)
        os.utime(self.path("src", "sub", "f.bin"), (981173106, 981173106))
        archive = native(self.path("made.qz"))
        self.assertRun(["-a", native(self.path("src")), archive], 0, b"")
        rc, out, err = run("-l", archive)
        lines = out.decode().replace("\r\n", "\n").split("\n")
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(lines[1:], ["2001-02-03 04:05:06            1234  sub/f.bin",
                                     "1 files, 1 folders, 1234 bytes", ""])
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d {18}sub/$")

    def test_damaged_archives_fail_as_extraction_does_after_the_lines_before(self):
        first_two = STREAM.index(ENTRIES[2][0])
        cases = [
            ("missing", None, "", NO_SOURCE),
            ("shorter than a signature", b"_\x00", "", failure_output("class NoMoreData")),
            ("bad mark", b"X" + STREAM[1:], "", INVALID),
            ("cut after two records", STREAM[:first_two + 3], LINES.split("\n", 2)[0] + "\n" +
             LINES.split("\n", 2)[1] + "\n", failure_output("class NoMoreData")),
            ("container cut", af.container(STREAM)[:40], "", failure_output("class ZlibError")),
            ("checksum changed", af.container(STREAM, crc=af.checksum(STREAM) ^ 1),
             LINES, INVALID),
        ]
        for label, data, printed, failure in cases:
            with self.subTest(label):
                archive = native(self.path("missing.qz")) if data is None else self.archive(data)
                self.assertRun(["-l", archive], 255, console(printed) + failure)
                rc, out, _ = run("-x", archive, native(self.path("t")))
                self.assertEqual((rc, out), (255, failure), "extraction fails the same way")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.qz", "t"], "-l writes nothing")

    def test_names_cannot_drive_the_terminal(self):
        names = [(b"a\x1b[2J\rb", "a\\x1b[2J\\x0db"),
                 (b"fake\n2001-02-03 04:05:06               1  x", "fake\\x0a2001-02-03 04:05:06"
                  "               1  x"),
                 ("\u009b1m\u00e9".encode(), "\\xc2\\x9b1m\u00e9"),
                 (b"not\xffutf8/", "not\\xffutf8/")]
        stream = b"".join(af.record(name, utf8_mark=True) for name, _ in names) + af.END
        lines = "".join("2001-02-03 04:05:06               0  " + shown + "\n"
                        for _, shown in names[:3]) + \
            "2001-02-03 04:05:06                  " + names[3][1] + "\n"
        self.assertRun(["-l", self.archive(af.container(stream))], 0,
                       console(lines + "3 files, 1 folders, 0 bytes\n"))

    def test_output_that_cannot_be_written_fails(self):
        archive = self.archive(af.container(STREAM))

        def listing(stdout):
            return subprocess.run(
                harness.RUNNER + [harness.EXE, "-l", archive], stdin=subprocess.DEVNULL,
                stdout=stdout, stderr=subprocess.PIPE, timeout=120,
                preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))

        with open("/dev/full", "wb") as full:
            proc = listing(full)
        self.assertEqual((proc.returncode, proc.stderr), (255, b""), "a full disk")
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            proc = listing(write_end)
        finally:
            os.close(write_end)
        self.assertEqual((proc.returncode, proc.stderr), (255, b""), "a closed pipe")

    def test_argument_counts(self):
        archive = self.archive(af.container(af.END))
        for option in ("-l", "-t"):
            for args in ([], [archive, archive], [archive, archive, archive]):
                with self.subTest(option=option, count=len(args)):
                    self.assertRun([option, *args], 255, WRONG_COUNT)

    def test_help(self):
        for option in ("-h", "--help", "/?"):
            with self.subTest(option):
                self.assertRun([option], 0, HELP)
        # Failures still print the usage text alone, and look-alikes are no help options.
        for option in ("-H", "-help", "?"):
            with self.subTest(option):
                self.assertRun([option, "a", "b"], 255,
                               failure_output("Unrecognized or missing argument.\n"))


if __name__ == "__main__":
    unittest.main()
