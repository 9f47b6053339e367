"""The failures of the long commands in words: what happened to which path, as the command line
gave it, with no class name and no error code."""
import os
import re
import subprocess
import unittest

import archive_format as af
import harness
from harness import ScratchTestCase
from test_faults import unprivileged_prefix

LONG_NAME = "n" * 251  # with "long/" one byte more than a record holds


UNDONE = ("qzarchive: the target is as it was: what this run made is removed\n",
          "qzarchive: what this run made new is removed; the existing files it wrote stay written\n")

class PlainWordsTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.write("src/text.txt", b"".join(b"line %d of some text\n" % i for i in range(5000)))
        self.qz("--create", "s.qz", "src")
        whole = self.read("s.qz")
        self.write("text.txt", b"no archive, but long enough to be read as one")
        self.write("empty", b"")
        self.write("cut.qz", whole[:len(whole) // 2])
        self.write("signature.qz", whole[:5])
        flipped = bytearray(whole)
        flipped[100] ^= 0xFF
        self.write("flipped.qz", bytes(flipped))
        checksum = bytearray(whole)
        checksum[9] ^= 0x01
        self.write("checksum.qz", bytes(checksum))
        stream = af.record(b"a.txt", data=b"A" * 100) + af.END  # bare records, no container
        self.write("records-cut.qz", stream[:len(stream) // 2])
        self.write("records-bad.qz", af.record(b"d/", length=5) + af.END)
        self.write("both.qz", af.container(af.record(b"z", data=b"x") + af.record(b"z/") + af.END))
        self.write("drive.qz", af.container(af.record(b"C:", data=b"x") + af.END))
        self.write("afile", b"a")
        os.makedirs(self.path("folder"))
        self.write("long/" + LONG_NAME, b"y")

    def qz(self, *args, code=0, stdin=None, prefix=(), threads=None):
        env = {**os.environ, "QZ_THREADS": threads} if threads else None
        proc = subprocess.run(list(prefix) + harness.RUNNER + [harness.EXE, *args], input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                              env=env, timeout=120)
        err = proc.stderr.replace(b"\r\n", b"\n").decode("utf-8")
        self.assertEqual(proc.returncode, code, f"{args}: {err!r}")
        return proc.stdout, err

    def assertWords(self, args, expected, stdin=None, prefix=(), threads=None):
        """Exit 255 and one line on standard error: "qzarchive: " and expected (a pattern when
        it is one)."""
        out, err = self.qz(*args, code=255, stdin=stdin, prefix=prefix, threads=threads)
        # A failed --extract says first that it removed what it made.
        lines = err.splitlines(keepends=True)
        if args[0] == "--extract" and len(lines) == 2 and lines[0] in UNDONE:
            err = lines[1]
        if isinstance(expected, re.Pattern):
            self.assertRegex(err, "^qzarchive: " + expected.pattern + "\n$")
        else:
            self.assertEqual(err, f"qzarchive: {expected}\n")

    def test_failures_of_the_archive_and_the_target(self):
        cases = [
            (["--list", "text.txt"], "text.txt: not an archive"),
            (["--test", "empty"], "empty: empty, not an archive"),
            (["--extract", "cut.qz", "-C", "o"], "cut.qz: cut short"),
            (["--test", "signature.qz"], "signature.qz: cut short"),
            (["--test", "records-cut.qz"], "records-cut.qz: cut short"),
            (["--list", "records-bad.qz"], "records-bad.qz: damaged"),
            (["--test", "checksum.qz"], "checksum.qz: damaged: its checksum does not match its "
                                        "contents"),
            (["--list", "flipped.qz"], re.compile(r"flipped\.qz: damaged \(found at byte \d+\)")),
            (["--test", "both.qz"],
             re.compile(r"\.[\\/]z: stored both as a file and as a folder")),
            (["--extract", "drive.qz", "-C", "o"],
             "drive.qz: holds a name that cannot be placed safely here"),
            (["--test", "folder"], "folder: a folder where a file is needed"),
            (["--extract", "missing.qz"], "missing.qz: no such file or folder"),
            (["--extract", "s.qz", "-C", "afile"], "afile: a file where a folder is needed"),
            (["--extract", "s.qz", "-C", "afile/sub"],
             "afile/sub: a file where a folder is needed"),
            (["--create", "--strict", "n.qz", "long"],
             f"long/{LONG_NAME}: a name longer than a record can hold (254 bytes)"),
        ]
        # Whatever the number of threads, the same words.
        found = {}
        for threads in ("1", "4"):
            for args, expected in cases:
                with self.subTest(args=args, threads=threads):
                    self.assertWords(args, expected, threads=threads)
            out, err = self.qz("--test", "flipped.qz", code=255, threads=threads)
            found[threads] = int(re.search(r"byte (\d+)", err).group(1))
        # Damage is found where it lies, or later, never before it.
        self.assertGreaterEqual(found["1"], 100)
        self.assertEqual(found["4"], found["1"])
        whole = self.read("s.qz")
        for args, stdin, expected in [
            (["--extract", "-", "-C", "o"], whole[:len(whole) // 2], "standard input: cut short"),
            (["--list", "-"], b"no archive", "standard input: not an archive"),
        ]:
            with self.subTest(args=args):
                self.assertWords(args, expected, stdin=stdin)

    @unittest.skipIf(harness.WINDOWS, "FIFOs, devices, links and such names are Linux's own here")
    def test_what_linux_alone_can_put_in_the_way(self):
        os.mkfifo(self.path("fifo"))
        os.makedirs(self.path("links"))
        os.symlink("nowhere", self.path("links/dangling"))
        os.makedirs(self.path("loop"))
        os.symlink("b", self.path("loop/a"))
        os.symlink("a", self.path("loop/b"))
        self.write("names/bad:name", b"x")
        cases = [
            (["--test", "fifo"], "fifo: a device or FIFO where a file is needed"),
            (["--list", "/dev/null"], "/dev/null: a device or FIFO where a file is needed"),
            (["--create", "--strict", "x.qz", "links"],
             "links/dangling: a symbolic link that leads nowhere"),
            (["--create", "--strict", "x.qz", "loop"],
             re.compile(r"loop/[ab]: a loop of symbolic links")),
            (["--create", "--strict", "x.qz", "names"], "names/bad:name: a name Windows cannot hold"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertWords(args, expected)
        # The listing that cannot be written.
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([harness.EXE, "--list", "s.qz"], stdout=full,
                                  stderr=subprocess.PIPE, cwd=self.dir, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr),
                         (255, b"qzarchive: standard output: disk full\n"))

    @unittest.skipIf(harness.WINDOWS, "the wine server runs as root and passes every check")
    def test_what_an_ordinary_user_may_not_do(self):
        prefix = unprivileged_prefix()
        if prefix is None:
            self.skipTest("no way to run as an ordinary user")
        os.chmod(self.path("s.qz"), 0o000)
        os.makedirs(self.path("t/src"))
        self.write("t/src/text.txt", b"old")
        os.chmod(self.path("t/src/text.txt"), 0o444)
        # Another user's: a read-only file of this user's own --overwrite would make writable.
        os.chown(self.path("t/src/text.txt"), 12345, 12345)
        os.chmod(self.path("t/src"), 0o555)
        self.write("tree/secret.txt", b"s")
        self.write("tree/shut/inside.txt", b"i")
        self.write("tree/open.txt", b"o")
        os.chmod(self.path("tree/secret.txt"), 0o000)
        os.chmod(self.path("tree/shut"), 0o000)
        try:
            self.assertWords(["--list", "s.qz"], "s.qz: permission denied", prefix=prefix)
            os.chmod(self.path("s.qz"), 0o644)
            self.assertWords(["--extract", "s.qz", "-C", "t", "--overwrite"],
                             "t/src/text.txt: read-only", prefix=prefix)
            # What cannot be read is left out, the rest stored; --strict stops at it.
            out, err = self.qz("--create", "tree.qz", "tree", code=1, prefix=prefix)
            lines = err.splitlines()
            self.assertEqual(sorted(lines[:-1]), ["qzarchive: tree/secret.txt: left out: "
                                                  "permission denied",
                                                  "qzarchive: tree/shut/: left out: permission "
                                                  "denied"])
            self.assertEqual(lines[-1], "qzarchive: 2 entries left out")
            listing = self.qz("--list", "tree.qz")[0].decode().splitlines()
            self.assertEqual(sorted(line[37:] for line in listing[:-1]),
                             ["tree/", "tree/open.txt", "tree/shut/"])
            self.assertWords(["--create", "--strict", "strict.qz", "tree"],
                             re.compile(r"tree/(secret\.txt|shut): permission denied"),
                             prefix=prefix)
            self.assertFalse(os.path.exists(self.path("strict.qz")))
        finally:
            os.chmod(self.path("t/src"), 0o755)

    def test_a_full_disk(self):
        self.small_file_system("full", "1m")
        self.write("noise.bin", os.urandom(2 << 20))
        # Under wine the file system cuts the write short instead of refusing it.
        words = "a write was cut short; the disk may be full" if harness.WINDOWS else "disk full"
        self.assertWords(["--create", "full/out.qz", "noise.bin"], f"full/out.qz: {words}")


if __name__ == "__main__":
    unittest.main()
