"""Extraction over existing files: each keeps its bytes, time and permissions until the whole
archive has passed its checks, whatever fails or interrupts the run before that, and is then
replaced in one step by its complete new version."""
import glob
import os
import random
import shutil
import signal
import stat
import struct
import subprocess
import time
import unittest
import zlib

import archive_format as af
import harness
from harness import ScratchTestCase, failure_output, native, run

STORED = 981173106  # the time of af.record
OLD_TIME = 946684800  # 2000-01-01
INVALID = "Invalidly formatted QZArchive file.\n"


def partial_files(folder):
    return glob.glob(os.path.join(folder, "**", "*.partial"), recursive=True)


def snapshot(folder):
    """Every file below folder: bytes, last-write time and permission bits."""
    found = {}
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            info = os.stat(path)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = (f.read(), int(info.st_mtime), info.st_mode & 0o7777)
    return found


def stored_container(content):
    """A container whose stream holds content in stored blocks, so that its bytes can be found
    and changed in the archive."""
    compressor = zlib.compressobj(level=0)
    return (af.SIGNATURE + struct.pack(">I", af.checksum(content)) + compressor.compress(content) +
            compressor.flush())


class KeepingTest(ScratchTestCase):
    NOISE = random.Random(25).randbytes(3 << 20)
    RECORDS = (af.record(b"a.txt", data=b"new a") + af.record(b"sub/", data=b"") +
               af.record(b"sub/big.bin", data=NOISE) + af.record(b"c.txt", data=b"new c"))

    def old_copy(self, target):
        """A target holding older versions of the archive's files and a file of the user's."""
        for name, data in (("a.txt", b"old a"), ("sub/big.bin", b"old big"), ("mine.txt", b"mine")):
            path = self.write(os.path.join(target, name), data)
            os.utime(path, (OLD_TIME, OLD_TIME))
        if not harness.WINDOWS:
            os.chmod(self.path(target, "a.txt"), 0o640)
        return snapshot(self.path(target))

    def extract(self, archive, target, threads):
        return run("-x", native(archive), native(self.path(target)), env={"QZ_THREADS": str(threads)})

    def test_failures_keep_every_existing_file(self):
        whole = af.container(self.RECORDS + af.END)
        flipped = bytearray(whole)
        flipped[len(whole) // 2] ^= 0x55
        late_read_only = self.RECORDS + af.record(b"ro.txt", data=b"new ro") + af.END
        cases = [
            # label, archive bytes, expected messages (the damage decides which check finds it)
            ("a byte flipped in the data", bytes(flipped), ("class ZlibError", INVALID)),
            ("a wrong container checksum", af.container(self.RECORDS + af.END, crc=1234), (INVALID,)),
            ("a malformed record after the files", af.container(self.RECORDS + b"X" + af.END), (INVALID,)),
            ("the archive cut at 70 %", whole[:len(whole) * 7 // 10], ("class ZlibError",)),
            ("a read-only file last", af.container(late_read_only), None),
        ]
        for label, data, messages in cases:
            for threads in (1, 2):
                with self.subTest(label, threads=threads):
                    target = f"t-{len(label)}-{threads}"
                    before = self.old_copy(target)
                    if messages is None:
                        if harness.WINDOWS:
                            continue  # the read-only refusal under wine: test_faults
                        read_only = self.write(os.path.join(target, "ro.txt"), b"old ro")
                        os.chmod(read_only, 0o444)
                        before = snapshot(self.path(target))
                    archive = self.write(target + ".qz", data)
                    rc, out, err = self.extract(archive, target, threads)
                    self.assertEqual((rc, err), (255, b""), out)
                    if messages is not None:
                        self.assertIn(out, [failure_output(m) for m in messages])
                    after = snapshot(self.path(target))
                    # Files new to the target may have been written; every existing one is as it was.
                    self.assertEqual({k: v for k, v in after.items() if k in before}, before)
                    self.assertEqual(partial_files(self.path(target)), [])

    def test_terminal_hears_what_was_kept(self):
        if harness.WINDOWS:
            self.skipTest("pseudo-terminals are tested natively")
        import pty
        target = "t"
        self.old_copy(target)
        archive = self.write("cut.qz", af.container(self.RECORDS + af.END, crc=1))
        master, slave = pty.openpty()
        try:
            proc = subprocess.run([harness.EXE, "-x", archive, self.path(target)], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=slave, timeout=120)
            os.close(slave)
            told = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                told += chunk
        finally:
            os.close(master)
        self.assertEqual((proc.returncode, proc.stdout), (255, failure_output(INVALID)))
        self.assertIn(b"qzarchive: 2 existing files kept unchanged; files new to the target that this run "
                      b"wrote were not verified\r\n", told)

    def test_sound_archive_replaces_each_file_whole(self):
        target = "t"
        self.old_copy(target)
        long_name = "n" * 250  # a temporary name beside it must be cut to fit
        self.write(os.path.join(target, long_name), b"old long")
        outside = self.write("outside.txt", b"old linked")
        os.link(outside, self.path(target, "linked.txt"))
        archive = self.write("a.qz", af.container(self.RECORDS + af.record(long_name.encode(), data=b"new long") +
                                                  af.record(b"linked.txt", data=b"new linked") + af.END))
        for threads in (1, 2):
            with self.subTest(threads=threads):
                self.assertEqual(self.extract(archive, target, threads), (0, b"", b""))
                after = snapshot(self.path(target))
                self.assertEqual(after["a.txt"][:2], (b"new a", STORED))
                if not harness.WINDOWS:
                    self.assertEqual(after["a.txt"][2], 0o640)
                self.assertEqual(after[os.path.join("sub", "big.bin")][0], self.NOISE)
                self.assertEqual(after[long_name][0], b"new long")
                self.assertEqual(after["mine.txt"][0], b"mine")
                self.assertEqual(after["linked.txt"][0], b"new linked")
                # The file's other name keeps what it held.
                self.assertEqual(self.read("outside.txt"), b"old linked")
                self.assertEqual(partial_files(self.path(target)), [])

    def test_interrupt_keeps_the_file_being_replaced(self):
        if harness.WINDOWS:
            self.skipTest("wine does not hand these signals to the program as console events")
        archive = self.path("zeros.qz")
        af.write_zeros_archive(archive, b"big.bin", 3 << 30)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
            with self.subTest(sig.name):
                target = self.path("t-" + sig.name)
                old = self.write(os.path.join(target, "big.bin"), b"old big")
                os.utime(old, (OLD_TIME, OLD_TIME))
                before = snapshot(target)
                # Without a terminal, as from a script or a service manager.
                proc = subprocess.Popen([harness.EXE, "-x", archive, target], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and proc.poll() is None:
                    partial = partial_files(target)
                    if partial and os.path.getsize(partial[0]) > 0:
                        break
                    time.sleep(0.005)
                if proc.poll() is not None:
                    proc.communicate()
                    self.skipTest("the extraction ended before it could be interrupted")
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=120)
                self.assertEqual(proc.returncode, -sig if sig == signal.SIGKILL else 255, (out, err))
                self.assertEqual(snapshot(target) if sig != signal.SIGKILL else
                                 {k: v for k, v in snapshot(target).items() if not k.endswith(".partial")},
                                 before)
                if sig != signal.SIGKILL:
                    self.assertEqual(partial_files(target), [])

    @unittest.skipIf(harness.WINDOWS, "the mount is made natively")
    def test_full_disk_keeps_the_file_being_replaced(self):
        full = self.small_file_system("full", "4m")
        noise = random.Random(3).randbytes(3 << 20)
        archive = self.write("a.qz", af.container(af.record(b"big.bin", data=noise) + af.END))
        target = os.path.join(full, "t")
        self.write(os.path.join(target, "big.bin"), self.NOISE[:2 << 20])
        before = snapshot(target)
        for threads in (1, 2):
            with self.subTest(threads=threads):
                rc, out, err = run("-x", archive, target, env={"QZ_THREADS": str(threads)})
                self.assertEqual((rc, err), (255, b""))
                self.assertTrue(out.startswith(b'File error "class DiskFullError" on "%s/big.bin"' %
                                               target.encode()), out)
                self.assertEqual(snapshot(target), before)
                self.assertEqual(partial_files(target), [])


FAIL_FLUSH = os.environ.get("QZ_FAIL_FLUSH")
SLOW_RENAME = os.environ.get("QZ_SLOW_RENAME")


class InterruptedCommitTest(ScratchTestCase):
    @unittest.skipUnless(SLOW_RENAME, "needs the library that slows renames")
    def test_signal_during_the_renames_waits_for_every_file(self):
        # The renames that put the new versions in place are one step for a signal: it ends the
        # run once every file is new, and says so.
        names = [f"f{i}.txt" for i in range(6)]
        archive = self.write("a.qz", af.container(b"".join(
            af.record(n.encode(), data=b"new " + n.encode()) for n in names) + af.END))
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                target = self.path("t-" + sig.name)
                for n in names:
                    self.write(os.path.join(target, n), b"old")
                result = harness.interrupt_during_rename(["-x", archive, target], sig,
                                                         self.path("renames-" + sig.name))
                # Ended as finished, or by the signal with a word: never a silent failure.
                self.assertIn(result, [(0, b"", b""), (255, b"", b"qzarchive: interrupted after "
                                                              b"the work was done: every file is "
                                                              b"in place\n")])
                self.assertEqual({n: self.read(os.path.join(target, n)) for n in names},
                                 {n: b"new " + n.encode() for n in names})
                self.assertEqual(partial_files(target), [])


@unittest.skipUnless(FAIL_FLUSH, "needs the library that fails flushes (Linux build)")
class KeepingFlushFaultTest(ScratchTestCase):
    def run_failing(self, args, faults, threads="2"):
        proc = subprocess.run([harness.EXE, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120,
                              env={**os.environ, **faults, "QZ_THREADS": threads, "LD_PRELOAD": FAIL_FLUSH})
        return proc.returncode, proc.stdout, proc.stderr

    def test_replacement_waits_for_every_flush(self):
        one = self.write("a.qz", af.container(af.record(b"sub/", data=b"") +
                                              af.record(b"sub/a.txt", data=b"new a") + af.END))
        two = self.write("b.qz", af.container(af.record(b"sub2/") + af.record(b"sub2/b.txt", data=b"new b") +
                                              af.record(b"sub1/") + af.record(b"sub1/a.txt", data=b"new a") +
                                              af.END))
        cases = [
            # The new version's own flush fails: it never takes the old one's place.
            ("the new file", one, {"QZ_TEST_FAIL_FLUSH": ".partial"}, "sub/a.txt", {"sub/a.txt": b"old a"}),
            # The folder's flush after the rename fails: the run fails, though the file is new.
            ("the folder", one, {"QZ_TEST_FAIL_FOLDER_FLUSH": "/t/sub"}, "sub", {"sub/a.txt": b"new a"}),
            # A folder is flushed when the commit moves on to the next one, not only the last.
            ("a folder before the last", two, {"QZ_TEST_FAIL_FOLDER_FLUSH": "/t/sub2"}, "sub2",
             {"sub2/b.txt": b"new b", "sub1/a.txt": b"old a"}),
        ]
        for label, archive, faults, named, expected in cases:
            for threads in ("1", "2"):
                with self.subTest(label, threads=threads):
                    target = self.path("t")
                    shutil.rmtree(target, ignore_errors=True)
                    for name in expected:
                        old = self.write(os.path.join("t", name), b"old " + name[-5:-4].encode())
                        os.utime(old, (OLD_TIME, OLD_TIME))
                    rc, out, err = self.run_failing(["-x", archive, target], faults, threads)
                    self.assertEqual((rc, err), (255, b""))
                    self.assertTrue(out.startswith(b'File error "class FileIOError" on "%s/%s" : "Windows Error 0x1f%%'
                                                   % (target.encode(), named.encode())), out)
                    self.assertEqual({name: self.read(os.path.join("t", name)) for name in expected}, expected)
                    self.assertEqual(partial_files(target), [])

    def test_create_fails_when_the_folder_flush_after_its_rename_fails(self):
        self.write("src/a.txt", b"a")
        out_dir = self.path("outdir")
        os.makedirs(out_dir)
        rc, out, err = self.run_failing(["-a", self.path("src"), os.path.join(out_dir, "a.qz")],
                                        {"QZ_TEST_FAIL_FOLDER_FLUSH": "/outdir"})
        self.assertEqual((rc, err), (255, b""))
        self.assertTrue(out.startswith(b'File error "class FileIOError" on "%s/a.qz"' % out_dir.encode()), out)


class WholeArchiveCheckedTest(ScratchTestCase):
    FILES = [af.record(b"%d.txt" % i, data=b"file %d" % i) for i in range(3)]

    def test_damage_after_the_records_fails_every_reader(self):
        content = b"".join(self.FILES) + af.END
        sound = stored_container(content)
        # One damaged byte turns the second record's name size into 0: an end marker, early.
        at = sound.index(b"1.txt") - 1
        early_end = bytearray(sound)
        early_end[at] = 0
        trailing = content + b"after the end"
        cases = [
            ("an early end marker", bytes(early_end), "class ZlibError"),
            ("bytes after the end marker and a wrong checksum",
             af.container(trailing, crc=af.checksum(trailing) ^ 1), INVALID),
            ("a stream that does not end after the end marker",
             af.container(trailing)[:-6], "class ZlibError"),
        ]
        for label, data, message in cases:
            archive = self.write("bad.qz", data)
            for args in (["-x", native(archive), native(self.path("t"))], ["-t", native(archive)]):
                with self.subTest(label, command=args[0]):
                    self.assertEqual(run(*args), (255, failure_output(message), b""))
            with self.subTest(label, command="-l"):
                rc, out, err = run("-l", native(archive))
                self.assertEqual((rc, err), (255, b""))
                self.assertTrue(out.endswith(failure_output(message)), out)

    def test_sound_bytes_after_the_end_marker_are_ignored(self):
        content = b"".join(self.FILES) + af.END + b"after the end"
        archive = self.write("a.qz", af.container(content))
        self.assertEqual(run("-t", native(archive)), (0, b"", b""))
        self.assertEqual(run("-x", native(archive), native(self.path("t"))), (0, b"", b""))
        self.assertEqual(sorted(os.listdir(self.path("t"))), ["0.txt", "1.txt", "2.txt"])


if __name__ == "__main__":
    unittest.main()
