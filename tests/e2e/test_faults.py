"""File-system faults through the binary: each is reported as the file error its Win32 code maps to,
with its composed text, and what was written before the fault stays on disk."""
import os
import random
import re
import shutil
import stat
import subprocess
import threading
import time
import unittest

import archive_format as af
import harness
from harness import ScratchTestCase, native, shown

# Root reads and writes past permission bits. A user namespace in which our user is an ordinary
# one gives back the checks (files stay ours, capabilities are gone).
UNPRIVILEGED = ["unshare", "-U", "--map-user=1000", "--map-group=1000"]
WINE_SERVER_REASON = ("under wine the files are opened by the wine server, which runs as root "
                      "here and passes every permission check")


def unprivileged_prefix():
    """The command prefix that runs the binary without privileges, or None when there is none."""
    if os.geteuid() != 0:
        return []
    try:
        probe = subprocess.run(UNPRIVILEGED + ["true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    except OSError:
        return None
    return UNPRIVILEGED if probe.returncode == 0 else None


def run_with(prefix, *args, preexec=None, timeout=120, cwd=None):
    proc = subprocess.run(prefix + harness.RUNNER + [harness.EXE, *args], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          preexec_fn=preexec, cwd=cwd)
    return proc.returncode, proc.stdout, proc.stderr


class Writer:
    """Writes to a file the whole time it is in use, as another program would: "rewrite" puts new
    bytes over it in place, "grow" adds to its end. Under wine it is no Windows program, so the
    file's sharing does not keep it out."""

    def __init__(self, path, how):
        self.path, self.how = path, how
        self.started, self.stop = threading.Event(), threading.Event()
        self.thread = threading.Thread(target=self.write)

    def write(self):
        noise = random.Random(5)
        with open(self.path, "r+b") as f:
            size = os.fstat(f.fileno()).st_size
            for n in range(1 << 30):
                if self.how == "rewrite":
                    os.pwrite(f.fileno(), noise.randbytes(65536), n * 65536 % size)
                else:
                    os.pwrite(f.fileno(), b"more" * 1024, size + n * 4096)
                self.started.set()
                if self.stop.is_set():
                    break

    def __enter__(self):
        self.thread.start()
        self.started.wait()

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


class FaultTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.mounted = None
        self.immutable = []

    def tearDown(self):
        for path in self.immutable:
            subprocess.run(["chattr", "-i", path], stderr=subprocess.DEVNULL)
        if self.mounted:
            subprocess.run(["umount", self.mounted])
        super().tearDown()

    def assertFileError(self, result, cls, location, code, *alternatives):
        """Exit 255, nothing on stderr, and the composed text of the file error (or of one of the
        alternative (class, code) pairs; code None composes no code part), then the usage."""
        rc, out, err = result
        self.assertEqual((rc, err), (255, b""), out)
        text = out.decode("utf-8", "replace").replace("\r\n", "\n")
        if not harness.WINDOWS:
            location = location.replace("\\", "/")  # POSIX messages show "/" between components
        # Control bytes show escaped.
        location = re.sub("[\x00-\x1f\x7f]", lambda m: f"\\x{ord(m.group()):02x}", location)
        forms = []
        for cls_, code_ in ((cls, code),) + alternatives:
            form = re.escape(f'File error "class {cls_}" on "{location}"')
            if code_ is not None:
                form += re.escape(f' : "Windows Error 0x{code_:x}%: ') + r'[^"\n]+"'
            forms.append(form)
        self.assertRegex(text, "^(" + "|".join(forms) + r")\n" + re.escape(harness.USAGE + "\n") + "$")

    def unprivileged(self):
        prefix = unprivileged_prefix()
        if prefix is None:
            self.skipTest("root passes every permission check and no user namespace is available "
                          "to run as an ordinary user")
        return prefix

    def test_unreadable_source_file(self):
        if harness.WINDOWS:
            self.skipTest(WINE_SERVER_REASON)
        prefix = self.unprivileged()
        self.write("src/ok.txt", b"ok")
        secret = self.write("src/secret.txt", b"secret")
        os.chmod(secret, 0)
        cases = [
            ("in a tree", self.path("src"), shown(self.path("src"), "secret.txt")),
            ("alone", secret, native(secret)),
        ]
        for label, source, location in cases:
            with self.subTest(label):
                archive = self.path(f"{label}.qz")
                result = run_with(prefix, "-a", native(source), native(archive))
                self.assertFileError(result, "FilePermissionError", location, 5)
                # No partly written archive, and no temporary file, remains.
                self.assertEqual(os.listdir(self.dir), ["src"])

    def test_unreadable_subdirectory_fails_the_command(self):
        prefix = self.unprivileged()
        self.write("src/a.txt", b"a")
        self.write("src/sub/in.txt", b"in")
        os.chmod(self.path("src", "sub"), 0)
        archive = self.path("out.qz")
        result = run_with(prefix, "-a", native(self.path("src")), native(archive))
        self.assertFileError(result, "FilePermissionError", shown(self.path("src"), "sub"), 5)
        self.assertFalse(os.path.exists(archive))

    def test_folder_that_cannot_be_entered(self):
        # Listable but not enterable: its entries cannot be examined, which is no empty folder.
        if harness.WINDOWS:
            self.skipTest(WINE_SERVER_REASON)
        prefix = self.unprivileged()
        self.write("src/a.txt", b"a")
        self.write("src/sub/in.txt", b"in")
        os.chmod(self.path("src", "sub"), 0o644)
        result = run_with(prefix, "-a", native(self.path("src")), native(self.path("out.qz")))
        self.assertFileError(result, "FilePermissionError", native(self.path("src")) + "\\sub", 5)

    def test_extracting_over_the_archive_itself(self):
        data = af.container(af.record(b"a.txt", data=b"A") + af.record(b"backup.qz", data=b"B") +
                            af.record(b"z.txt", data=b"Z") + af.END)
        archive = self.write("t/backup.qz", data)
        target = self.path("t")
        result = run_with([], "-x", native(archive), native(target))
        self.assertFileError(result, "FileIOError", native(target) + "\\backup.qz", 0x20)
        self.assertEqual(self.read("t/backup.qz"), data)
        self.assertEqual(sorted(os.listdir(target)), ["a.txt", "backup.qz"])

    def make_non_file(self, kind, path):
        """A FIFO, socket or block device at path; False when this system cannot make one."""
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "socket":
            import socket
            with socket.socket(socket.AF_UNIX) as s:
                s.bind(path)
        else:
            try:
                os.mknod(path, 0o600 | stat.S_IFBLK, os.makedev(7, 0))
            except OSError:
                return False
        return True

    def test_non_files_in_the_source(self):
        if harness.WINDOWS:
            self.skipTest("wine lists FIFOs, sockets and devices as files of its own kinds")
        for kind in ("fifo", "socket", "block device"):
            with self.subTest(kind):
                tree = self.path(kind)
                os.makedirs(tree)
                self.write(f"{kind}/a.txt", b"a")
                entry = os.path.join(tree, "entry")
                if not self.make_non_file(kind, entry):
                    self.skipTest("no right to make a block device here")
                for source, location in ((tree, native(tree) + "\\entry"),
                                         (entry, native(entry))):
                    result = run_with([], "-a", native(source), native(self.path("out.qz")))
                    self.assertFileError(result, "FilePermissionError", location, 5)

    def test_names_windows_cannot_hold(self):
        if harness.WINDOWS:
            self.skipTest("Windows cannot make such a name, and wine shows it as another one")
        for name in ("q?.txt", "a\\b", "c:d", "x*", "tab\tname", "quote\"", "<", ">", "|"):
            with self.subTest(name=name):
                shutil.rmtree(self.path("src"), ignore_errors=True)
                self.write("src/ok.txt", b"ok")
                bad = self.write(os.path.join("src", name), b"bad")
                # The sibling a wildcard name would find when looked up again.
                os.makedirs(self.path("src", "xy"), exist_ok=True)
                cases = [(self.path("src"), native(self.path("src")) + "\\" + name)]
                if "\\" not in name:  # a path given with one names another file
                    cases.append((bad, native(bad)))
                for source, location in cases:
                    result = run_with([], "-a", native(source), native(self.path("out.qz")))
                    self.assertFileError(result, "DirectoryNotFoundError", location, 0x7b)

    def test_read_only_target_file(self):
        archive = self.write("ro.qz", af.container(af.record(b"a.txt", data=b"A") +
                                                   af.record(b"ro.txt", data=b"new") +
                                                   af.record(b"z.txt", data=b"Z") + af.END))
        target = self.path("t")
        read_only = self.write("t/ro.txt", b"old")
        os.chmod(read_only, 0o444)
        if harness.WINDOWS:
            # Wine's server writes past the read-only bit as root; the immutable flag stops even
            # root, and reaches the program as the same denial.
            if subprocess.run(["chattr", "+i", read_only], stderr=subprocess.DEVNULL).returncode:
                self.skipTest(WINE_SERVER_REASON + ", and the immutable flag is not available")
            self.immutable.append(read_only)
        result = run_with([], "-x", native(archive), native(target))
        self.assertFileError(result, "FilePermissionError", shown(target, "ro.txt"), 5)
        self.assertEqual(sorted(os.listdir(target)), ["a.txt", "ro.txt"])
        self.assertEqual((self.read("t/a.txt"), self.read("t/ro.txt")), (b"A", b"old"))

    def small_file_system(self):
        """A directory of 1 MiB: a tmpfs mount, else (run natively) a file-size limit. Returns
        (directory, preexec function, expected class, expected code)."""
        full = self.path("full")
        os.makedirs(full)
        if os.geteuid() == 0 and subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", full],
                stderr=subprocess.DEVNULL).returncode == 0:
            self.mounted = full
            return full, None, "DiskFullError", 112
        if harness.WINDOWS:
            self.skipTest("no tmpfs mount here, and a file-size limit would also bind wine's server")
        import resource
        import signal

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
        return full, limit, "FileIOError", 223  # the file is too large for the limit

    def test_full_file_system(self):
        full, preexec, cls, code = self.small_file_system()
        noise = random.Random(5).randbytes(2 << 20)
        archive = self.write("big.qz", af.container(af.record(b"small.txt", data=b"s" * 10) +
                                                    af.record(b"big.bin", data=noise) +
                                                    af.record(b"after.txt", data=b"after") + af.END))
        target = os.path.join(full, "t")
        # A write the file system cuts short is reported as a short write, without a code (seen under
        # wine).
        short_write = ("FileIOError", None)
        result = run_with([], "-x", native(archive), native(target), preexec=preexec)
        self.assertFileError(result, cls, shown(target, "big.bin"), code, short_write)
        self.assertEqual(sorted(os.listdir(target)), ["big.bin", "small.txt"])
        with open(os.path.join(target, "small.txt"), "rb") as f:
            self.assertEqual(f.read(), b"s" * 10)
        shutil.rmtree(target)

        self.write("src/noise.bin", noise)
        out = os.path.join(full, "out.qz")
        result = run_with([], "-a", native(self.path("src")), native(out), preexec=preexec)
        self.assertFileError(result, cls, native(out), code, short_write)
        self.assertEqual(os.listdir(full), [])  # nothing of the new archive stays

    def test_archive_cut_or_deleted_while_read(self):
        noise = random.Random(9)
        # 64 MB of incompressible data, cut 8 MB before its end once 20 files are out: what an
        # extraction with four threads has read is at most what it has written and what it holds
        # in memory (its budget, 24 MB; more threads hold more), so the cut lands on bytes not yet
        # read.
        records = [af.record(b"f%03d" % i, data=noise.randbytes(204800)) for i in range(320)]
        stream = b"".join(records) + af.END
        cases = [
            ("plain cut", stream, "cut", "class NoMoreData"),
            ("container cut", af.container(stream), "cut", "class ZlibError"),
            ("container deleted", af.container(stream), "delete", None),
        ]
        for label, data, action, failure in cases:
            with self.subTest(label):
                archive = self.write("live.qz", data)
                target = self.path("t")
                shutil.rmtree(target, ignore_errors=True)
                proc = subprocess.Popen(harness.RUNNER + [harness.EXE, "-x", native(archive), native(target)],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env={**os.environ, "QZ_THREADS": "4"})
                deadline = time.monotonic() + 60
                while proc.poll() is None and time.monotonic() < deadline:
                    if os.path.isdir(target) and len(os.listdir(target)) >= 20:
                        break
                    time.sleep(0.002)
                if proc.poll() is not None:
                    proc.communicate()
                    self.skipTest("the extraction ended before the archive could be changed")
                if action == "cut":
                    os.truncate(archive, len(data) - (8 << 20))
                else:
                    os.remove(archive)
                out, err = proc.communicate(timeout=120)
                extracted = len(os.listdir(target))
                if failure is None:
                    # The open file is still read to its end.
                    self.assertEqual((proc.returncode, out, err), (0, b"", b""))
                    self.assertEqual(extracted, len(records))
                else:
                    self.assertEqual((proc.returncode, out, err),
                                     (255, harness.failure_output(failure), b""))
                    # What was extracted before the cut stays.
                    self.assertGreaterEqual(extracted, 20)
                    self.assertLess(extracted, len(records))

    def test_file_that_changes_while_it_is_read(self):
        # -a fails naming the file and keeps the archive it would replace; --create stores what it
        # read, in a record of the length measured at the open, warns and exits with 1.
        size = 48 << 20
        for how in ("rewrite", "grow"):
            with self.subTest(how):
                big = self.write("src/big.bin", bytes(size))
                self.write("src/small.txt", b"small")
                old = self.write("old.qz", b"previous")
                with Writer(big, how):
                    result = harness.run("-a", native(self.path("src")), native(old))
                location = shown(self.path("src"), "big.bin")
                self.assertEqual(result, (255, harness.failure_output(
                    f'File error "class FileChangedError" on "{location}" : '
                    '"changed while it was read"'), b""))
                self.assertEqual(self.read("old.qz"), b"previous")
                with Writer(big, how):
                    rc, out, err = harness.run("--create", "new.qz", "src", cwd=self.dir)
                self.assertEqual((rc, out, err.replace(b"\r\n", b"\n")),
                                 (1, b"", b"qzarchive: src/big.bin: changed while it was read\n"))
                target = self.path(f"o-{how}")
                self.assertEqual(harness.run("-x", native(self.path("new.qz")), native(target)),
                                 (0, b"", b""))
                # A growing file is stored at the length it had when it was opened.
                stored = os.path.getsize(os.path.join(target, "src", "big.bin"))
                (self.assertEqual if how == "rewrite" else self.assertGreaterEqual)(stored, size)
                self.assertEqual(self.read(os.path.join(target, "src", "small.txt")), b"small")

    def test_link_to_a_folder_above_it(self):
        # Links back to folders on their own path are never entered; two links to a folder that is
        # not above them are followed, each storing it.
        self.write("src/a/f.txt", b"f")
        self.write("src/shared/s.txt", b"s")
        os.symlink("..", self.path("src/a/up"))
        os.symlink(".", self.path("src/a/self"))
        os.makedirs(self.path("src/b"))
        os.symlink(os.path.join("..", "shared"), self.path("src/b/l1"))
        os.symlink(os.path.join("..", "shared"), self.path("src/b/l2"))
        # An earlier archive, which a failed run leaves as it was.
        previous = af.container(af.record(b"old.txt", data=b"old") + af.END)
        old = self.write("old.qz", previous)
        # -a fails on the first of them it meets.
        rc, out, err = harness.run("-a", native(self.path("src")), native(old), timeout=60)
        text = out.decode().replace("\r\n", "\n")
        self.assertEqual((rc, err), (255, b""), text)
        self.assertRegex(text, "^" + re.escape(
            f'File error "class FileIOError" on "{shown(self.path("src"), "a")}') +
            r'[\\/](up|self)" : "Windows Error 0x781%: [^"\n]+"\n' +
            re.escape(harness.USAGE + "\n") + "$")
        self.assertEqual(self.read("old.qz"), previous)
        # So does --create --strict; by default --create leaves each of them out with one line and
        # stores the rest.
        rc, out, err = harness.run("--create", "--strict", native(old), "src", cwd=self.dir,
                                   timeout=60)
        self.assertEqual((rc, out), (255, b""))
        self.assertRegex(err.decode().replace("\r\n", "\n"),
                         r"^qzarchive: src[\\/]a[\\/](up|self): a loop of symbolic links\n$")
        self.assertEqual(self.read("old.qz"), previous)
        rc, out, err = harness.run("--create", "new.qz", "src", cwd=self.dir, timeout=60)
        lines = err.decode().replace("\r\n", "\n").splitlines()
        self.assertEqual((rc, out, len(lines)), (1, b"", 3), lines)
        self.assertEqual(lines[-1], "qzarchive: 2 entries left out")
        self.assertEqual(sorted(lines[:-1]), [
            f"qzarchive: src/a/{name}: left out: a loop of symbolic links"
            for name in ("self", "up")])
        rc, out, err = harness.run("-l", native(self.path("new.qz")))
        names = sorted(line[37:] for line in out.decode().splitlines()[:-1])
        self.assertEqual(names, ["src/", "src/a/", "src/a/f.txt", "src/b/", "src/b/l1/",
                                 "src/b/l1/s.txt", "src/b/l2/", "src/b/l2/s.txt", "src/shared/",
                                 "src/shared/s.txt"])

    def test_archive_that_is_the_source_is_refused(self):
        source = self.write("d/f.txt", b"precious")
        for spelling in (source, self.path("d", "..", "d", "f.txt")):
            with self.subTest(spelling=spelling):
                result = run_with([], "-a", native(source), native(spelling))
                self.assertFileError(result, "FileIOError", native(spelling), 0x20)
                self.assertEqual(self.read("d/f.txt"), b"precious")

    def test_device_as_archive_is_refused(self):
        self.write("src/a.txt", b"a")
        device = "NUL" if harness.WINDOWS else "/dev/null"
        result = run_with([], "-a", native(self.path("src")), device)
        self.assertFileError(result, "FilePermissionError", device, 5)


if __name__ == "__main__":
    unittest.main()


STORED = 981173106  # the time of af.record: Sat, 03 Feb 2001 04:05:06 +0000
FAIL_FLUSH = os.environ.get("QZ_FAIL_FLUSH")


class FlushFaultTest(ScratchTestCase):
    assertFileError = FaultTest.assertFileError
    write = FaultTest.write

    def setUp(self):
        super().setUp()
        self.mounts = []

    def tearDown(self):
        for path in reversed(self.mounts):
            subprocess.run(["umount", path])
        super().tearDown()

    def deferred_full_file_system(self, name):
        """A directory whose writes succeed and whose flushes fail: ext4 in a sparse image that
        lies on a 3 MiB tmpfs, so the blocks only find the backing store full when written back."""
        if harness.WINDOWS or os.geteuid() != 0:
            self.skipTest("needs root for the mounts, and a native binary (wine's server writes)")
        back = self.path(name + "-back")
        os.makedirs(back)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", back],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("tmpfs cannot be mounted here")
        self.mounts.append(back)
        image = os.path.join(back, "image")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        made = subprocess.run(["mkfs.ext4", "-q", "-O", "^has_journal", "-E",
                               "lazy_itable_init=1,lazy_journal_init=1", image],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        disk = self.path(name)
        os.makedirs(disk)
        if made.returncode != 0 or subprocess.run(["mount", "-o", "loop", image, disk],
                                                  stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no loop device for an ext4 image")
        self.mounts.append(disk)
        return disk

    def test_failed_flush_fails_the_command_with_that_files_error(self):
        noise = random.Random(8).randbytes(1 << 20)
        contents = [noise[i:] + noise[:i] for i in range(6)]
        records = b"".join(af.record(b"f%d.bin" % i, data=c) for i, c in enumerate(contents))
        archive = self.write("a.qz", af.container(records + af.END))
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                target = os.path.join(self.deferred_full_file_system("disk" + threads), "t")
                proc = subprocess.run([harness.EXE, "-x", archive, target], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                      env={**os.environ, "QZ_THREADS": threads})
                failed = re.search(rb'on "[^"]*[\\/]f(\d)\.bin"', proc.stdout)
                self.assertIsNotNone(failed, proc.stdout)
                first = int(failed[1])
                # The loop device reports a write-back that finds its store full as ENOSPC, or
                # as EIO when several are under way.
                self.assertFileError((proc.returncode, proc.stdout, proc.stderr), "DiskFullError",
                                     f"{target}\\f{first}.bin", 112, ("FileIOError", 31))
                # Every file before the one that failed was written and flushed whole; the one
                # that failed does not look complete: it keeps the time of its writing.
                for i in range(first):
                    with open(os.path.join(target, f"f{i}.bin"), "rb") as f:
                        self.assertEqual(f.read(), contents[i], i)
                self.assertNotEqual(os.stat(os.path.join(target, f"f{first}.bin")).st_mtime, STORED)
                # Extraction stops once the flush of the files in flight has failed: what is there
                # is the archive's first files, the one named among them.
                names = sorted(os.listdir(target))
                self.assertEqual(names, [f"f{i}.bin" for i in range(len(names))])
                self.assertGreater(len(names), first)

    def test_files_on_a_second_volume_are_flushed_on_their_own(self):
        # One flush of the volume that holds the first file does not reach a file system mounted
        # below the target: the files there must fail by their own flushes.
        noise = random.Random(11).randbytes(1 << 20)
        records = af.record(b"first.txt", data=b"first") + b"".join(
            af.record(b"disk/f%d.bin" % i, data=noise[i:] + noise[:i]) for i in range(6))
        archive = self.write("a.qz", af.container(records + af.END))
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                target = self.path("t" + threads)
                self.deferred_full_file_system(os.path.join("t" + threads, "disk"))
                proc = subprocess.run([harness.EXE, "-x", archive, target], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                      env={**os.environ, "QZ_THREADS": threads})
                self.assertEqual((proc.returncode, proc.stderr), (255, b""), proc.stdout)
                self.assertRegex(proc.stdout, rb'^File error "class (DiskFullError|FileIOError)" on "' +
                                 re.escape(target.encode()) + rb'/disk/f\d\.bin"')

    def test_create_fails_when_the_archive_cannot_reach_the_disk(self):
        # 20 MiB that do not compress: the archive's data is flushed behind the writing (16 MiB
        # at a time) as well as at the end, and the disk's failure must fail the command
        # whichever flush meets it, and leave no archive.
        source = self.path("big.bin")
        with open(source, "wb") as f:
            f.write(random.Random(20).randbytes(20 << 20))
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                archive = os.path.join(self.deferred_full_file_system("disk" + threads), "a.qz")
                proc = subprocess.run([harness.EXE, "-a", source, archive], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                      env={**os.environ, "QZ_THREADS": threads})
                self.assertFileError((proc.returncode, proc.stdout, proc.stderr), "DiskFullError",
                                     archive, 112, ("FileIOError", 31))
                self.assertEqual(os.listdir(os.path.dirname(archive)), ["lost+found"])

    @unittest.skipUnless(FAIL_FLUSH, "needs the library that fails flushes (Linux build)")
    def test_injected_flush_failure_names_the_file(self):
        # The library fails the flushes of one file, and every flush of the whole file system
        # while that file is open; or every flush of the file system, claimed by no file. A small
        # limit on open files makes small windows, so that the file is open while an earlier
        # window is flushed.
        records = b"".join(af.record(b"f%02d.bin" % i, data=b"%02d" % i * 50) for i in range(40))
        archive = self.write("a.qz", af.container(records + af.END))
        import resource

        def few_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        cases = [
            ("one file", {"QZ_TEST_FAIL_FLUSH": "/f25.bin"}, None, 25),
            ("one file, small windows", {"QZ_TEST_FAIL_FLUSH": "/f25.bin"}, few_files, 25),
            ("no file", {"QZ_TEST_FAIL_SYNCFS": "1"}, None, 0),
            ("no file, small windows", {"QZ_TEST_FAIL_SYNCFS": "1"}, few_files, 0),
        ]
        for label, faults, preexec, named in cases:
            for threads in ("1", "2", "4"):
                with self.subTest(label, threads=threads):
                    target = self.path("t")
                    shutil.rmtree(target, ignore_errors=True)
                    env = {**os.environ, **faults, "QZ_THREADS": threads, "LD_PRELOAD": FAIL_FLUSH}
                    proc = subprocess.run([harness.EXE, "-x", archive, target], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                          env=env, preexec_fn=preexec)
                    self.assertFileError((proc.returncode, proc.stdout, proc.stderr), "FileIOError",
                                         f"{target}\\f{named:02d}.bin", 31)
                    # Every file before the one named is whole with its time; the one named does
                    # not look complete when its own flush failed.
                    for i in range(named):
                        path = os.path.join(target, f"f{i:02d}.bin")
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), b"%02d" % i * 50, i)
                        self.assertEqual(os.stat(path).st_mtime, STORED, i)
                    if "QZ_TEST_FAIL_FLUSH" in faults:
                        self.assertNotEqual(os.stat(os.path.join(target, f"f{named:02d}.bin")).st_mtime,
                                            STORED)
