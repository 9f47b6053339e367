"""Create writes a new archive beside the old one and puts it in place only when it is complete:
a failed or interrupted run leaves a file of the archive's name as it was, and an archive inside
its own source stores neither itself nor the file it replaces."""
import glob
import os
import pty
import signal
import subprocess
import threading
import time
import unittest

import archive_format as af
import harness
from harness import ScratchTestCase, failure_output, native, run


def names_in(archive):
    with open(archive, "rb") as f:
        return sorted(name for name, *_ in af.parse(af.content_of(f.read())))


def partial_files(folder):
    return glob.glob(os.path.join(folder, "*.partial"))


class ReplacingTest(ScratchTestCase):
    def test_failed_create_leaves_the_archive_as_it_was(self):
        too_long = "n" * 255  # one byte more than a record's name holds
        cases = [
            ("name too long for a record", lambda src: self.write(os.path.join(src, too_long)),
             failure_output("class ArchiveWriterError")),
            ("file too big", lambda src: os.truncate(self.write(os.path.join(src, "big")), 0xFFFFFFFF),
             failure_output("Input file is too big.\n")),
        ]
        if not harness.WINDOWS:  # wine lists a FIFO as a file of its own kind
            cases.append(("FIFO", lambda src: os.mkfifo(self.path(src, "fifo")), None))
        for label, spoil, output in cases:
            for existed in (True, False):
                with self.subTest(label, existed=existed):
                    src = f"{label}-{existed}"
                    self.write(os.path.join(src, "a.txt"), b"a")
                    archive = self.path(src + ".qz")
                    if existed:
                        self.assertEqual(run("-a", native(self.path(src)), native(archive))[0], 0)
                        before = self.read(src + ".qz")
                    spoil(src)
                    rc, out, err = run("-a", native(self.path(src)), native(archive))
                    self.assertEqual((rc, err), (255, b""))
                    if output is not None:
                        self.assertEqual(out, output)
                    if existed:
                        self.assertEqual(self.read(src + ".qz"), before)
                    else:
                        self.assertFalse(os.path.exists(archive))
                    self.assertEqual(partial_files(self.dir), [])

    def test_archive_inside_its_own_source(self):
        self.write("src/a.txt", b"a")
        self.write("src/sub/b.txt", b"b")
        expected = [b"a.txt", b"sub/", b"sub/b.txt"]
        cases = [
            ("first run", lambda: None),
            ("again, over the first", lambda: None),
            # The file being replaced, reached by another name, is not stored either.
            ("with a hard link to it", lambda: os.link(self.path("src", "backup.qz"),
                                                       self.path("src", "sub", "link.qz"))),
        ]
        for label, prepare in cases:
            with self.subTest(label):
                prepare()
                self.assertEqual(run("-a", ".", "backup.qz", cwd=self.path("src")), (0, b"", b""))
                self.assertEqual(names_in(self.path("src", "backup.qz")), expected)
                self.assertEqual(partial_files(self.path("src")), [])
        # The link still holds the archive it was made to, which the next run stores as a file.
        self.assertEqual(run("-a", ".", "backup.qz", cwd=self.path("src")), (0, b"", b""))
        self.assertEqual(names_in(self.path("src", "backup.qz")), expected + [b"sub/link.qz"])

    def test_archive_replacing_a_file_of_its_source(self):
        self.write("docs/report.txt", b"report")
        self.write("docs/notes.txt", b"notes")
        archive = self.path("docs", "report.txt")
        self.assertEqual(run("-a", native(self.path("docs")), native(archive)), (0, b"", b""))
        self.assertEqual(names_in(archive), [b"notes.txt"])
        self.assertEqual(sorted(os.listdir(self.path("docs"))), ["notes.txt", "report.txt"])

    @unittest.skipIf(harness.WINDOWS, "POSIX permissions")
    def test_new_archive_gets_the_permissions_of_a_new_file(self):
        self.write("src/a.txt", b"a")
        archive = self.write("out.qz", b"old")
        os.chmod(archive, 0o600)

        def umask():
            os.umask(0o027)
        proc = subprocess.run([harness.EXE, "-a", self.path("src"), archive], preexec_fn=umask,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
        self.assertEqual(os.stat(archive).st_mode & 0o777, 0o640)

    @unittest.skipIf(harness.WINDOWS, "symbolic links are made natively")
    def test_archive_name_that_is_a_link(self):
        self.write("src/a.txt", b"a")
        real = self.write("other/real.qz", b"old")
        os.makedirs(self.path("out"))
        link = self.path("out", "link.qz")
        os.symlink(os.path.join("..", "other", "real.qz"), link)
        # The file the link leads to is replaced; the link stays a link.
        self.assertEqual(run("-a", self.path("src"), link), (0, b"", b""))
        self.assertTrue(os.path.islink(link))
        self.assertEqual(names_in(real), [b"a.txt"])
        self.assertEqual(partial_files(self.path("out")) + partial_files(self.path("other")), [])
        # A link that leads nowhere is refused, naming it, and stays as it was.
        dangling = self.path("out", "dangling.qz")
        os.symlink("missing.qz", dangling)
        rc, out, err = run("-a", self.path("src"), dangling)
        self.assertEqual((rc, err), (255, b""))
        self.assertTrue(out.startswith(b'File error "class FileNotFoundError" on "%s"' % dangling.encode()), out)
        self.assertEqual(os.readlink(dangling), "missing.qz")
        self.assertEqual(partial_files(self.path("out")), [])

    def start_long_create(self, stderr=subprocess.PIPE):
        """Starts a create that runs for seconds over an existing archive; returns the process
        and the archive's bytes, once the new archive's temporary file has appeared."""
        self.write("src/a.txt", b"a")
        zeros = self.path("src", "zeros")
        if os.path.exists(zeros):
            os.remove(zeros)
        archive = self.path("out.qz")
        self.assertEqual(run("-a", native(self.path("src")), native(archive))[0], 0)
        before = self.read("out.qz")
        with open(zeros, "wb") as f:
            f.truncate(4 << 30)
        proc = subprocess.Popen(harness.RUNNER + [harness.EXE, "-a64", native(self.path("src")),
                                                  native(archive)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)
        while not partial_files(self.dir) and proc.poll() is None:
            time.sleep(0.01)
        if proc.poll() is not None:
            proc.communicate()
            self.skipTest("the create ended before it could be interrupted")
        return proc, before

    def test_interrupted_create_leaves_the_archive_as_it_was(self):
        if harness.WINDOWS:
            self.skipTest("wine does not hand these signals to the program as console events")
        for sig, leaves_partial in ((signal.SIGINT, False), (signal.SIGTERM, False),
                                    (signal.SIGHUP, False), (signal.SIGKILL, True)):
            with self.subTest(sig.name):
                proc, before = self.start_long_create()
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=120)
                expected_rc = -signal.SIGKILL if sig == signal.SIGKILL else 255
                self.assertEqual((proc.returncode, out, err), (expected_rc, b"", b""))
                self.assertEqual(self.read("out.qz"), before)
                self.assertEqual(len(partial_files(self.dir)), 1 if leaves_partial else 0)
                for path in partial_files(self.dir):
                    os.remove(path)

    @unittest.skipUnless(os.environ.get("QZ_SLOW_RENAME"), "needs the library that slows renames")
    def test_signal_once_the_archive_is_in_place_says_so(self):
        self.write("src/a.txt", b"a")
        archive = self.write("out.qz", b"old")
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig.name):
                result = harness.interrupt_during_rename(["-a", self.path("src"), archive], sig,
                                                         self.path("renames-" + sig.name))
                # Ended as finished, or by the signal with a word: never a silent failure.
                self.assertIn(result, [(0, b"", b""), (255, b"", b"qzarchive: interrupted after "
                                                              b"the work was done: the new archive "
                                                              b"is in place\n")])
                self.assertEqual(names_in(archive), [b"a.txt"])
                self.assertEqual(partial_files(self.dir), [])

    def test_interrupt_wipes_the_status_line(self):
        if harness.WINDOWS:
            self.skipTest("pseudo-terminals are tested natively")
        master, slave = pty.openpty()
        chunks = []

        def drain():
            while True:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    return
                if not data:
                    return
                chunks.append(data)
        reader = threading.Thread(target=drain)
        reader.start()
        try:
            proc, before = self.start_long_create(stderr=slave)
            os.close(slave)
            while not chunks and proc.poll() is None:
                time.sleep(0.01)
            proc.send_signal(signal.SIGINT)
            out, _ = proc.communicate(timeout=120)
            reader.join(timeout=10)
        finally:
            os.close(master)
        self.assertEqual((proc.returncode, out), (255, b""))
        text = b"".join(chunks).decode("ascii")
        draws = text.split("\r")
        self.assertGreaterEqual(len(draws), 4, text)  # a line, its wipe, and the final return
        self.assertEqual(draws[-1], "")
        self.assertRegex(draws[-2], r"^ +$")
        self.assertEqual(len(draws[-2]), max(len(d) for d in draws[:-2]))
        self.assertEqual(self.read("out.qz"), before)
        self.assertEqual(partial_files(self.dir), [])


if __name__ == "__main__":
    unittest.main()
