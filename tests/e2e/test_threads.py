"""Archives deflated on several threads: one zlib stream that Python's zlib inflates, the same
bytes as one thread writes."""
import calendar
import os
import random
import resource
import re
import shutil
import signal
import subprocess
import unittest
import zlib

import archive_format as af
import harness
from harness import native, run
from test_archive import Workspace

BLOCK = 256 * 1024    # the writer's block of record stream
OVERHEAD = 42         # one file "f" with a 31-byte time text (40) and the end marker (2)


class ParallelDeflateTest(Workspace):
    def create_with(self, threads, source, name):
        archive = self.path(name)
        self.assertOk(run("-a", native(source), native(archive), env={"QZ_THREADS": str(threads)}))
        with open(archive, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], af.SIGNATURE)
        content = zlib.decompress(data[12:])  # checks the Adler-32 too
        self.assertEqual(int.from_bytes(data[8:12], "big"), af.checksum(content))
        return data, content

    def test_streams_ending_on_and_around_block_boundaries(self):
        rng = random.Random(5)
        words = [bytes(rng.choice(b"abcdefgh ") for _ in range(rng.randint(2, 9))) for _ in range(400)]
        text = b"\n".join(rng.choice(words) for _ in range(200000))
        for total in (2, BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK - 1, 2 * BLOCK, 2 * BLOCK + 1):
            with self.subTest(total=total):
                source = self.path(f"src{total}")
                if total == 2:
                    os.mkdir(source)  # the end marker alone
                else:
                    self.write(f"src{total}/f", text[:total - OVERHEAD])
                archive_one, one = self.create_with(1, source, f"one{total}.qz")
                archive_two, two = self.create_with(2, source, f"two{total}.qz")
                self.assertEqual(len(two), total)
                self.assertEqual(two, one)
                self.assertEqual(archive_two, archive_one)
                target = self.path(f"out{total}")
                self.assertOk(self.extract(self.path(f"two{total}.qz"), target))
                self.assertEqual(self.tree(target), self.tree(source))

    def test_large_tree(self):
        rng = random.Random(9)
        for i in range(120):
            size = rng.choice((0, 1, 700, 20000, 150000))
            if i % 4 == 0:
                data = rng.randbytes(size)  # incompressible: stored blocks
            else:
                data = bytes(rng.choice(b"qzarchive \n") for _ in range(size))
            self.write(f"tree/d{i % 7}/sub{i % 3}/file{i}.txt", data)
        archives = {n: self.create_with(n, self.path("tree"), f"t{n}.qz") for n in (1, 2, 4)}
        for threads in (2, 4):
            self.assertEqual(archives[threads][0], archives[1][0], threads)
        self.assertOk(self.extract(self.path("t4.qz"), self.path("out")))
        self.assertEqual(self.tree(self.path("out")), self.tree(self.path("tree")))


class FileWritingPoolTest(Workspace):
    def test_a_name_stored_twice_gets_the_later_record(self):
        first = af.record(b"d/same.txt", time=b"Sat, 03 Feb 2001 04:05:06 +0000", data=b"first" * 999)
        later = af.record(b"d/same.txt", time=b"Sun, 04 Feb 2001 04:05:08 +0000", data=b"later")
        others = b"".join(af.record(b"d/o%d" % i, data=b"x" * i) for i in range(100))
        archive = self.write_archive(af.container(af.record(b"d/", data=b"") + first + others + later + af.END))
        for threads in ("1", "2", "16"):
            with self.subTest(threads=threads):
                target = self.path("out" + threads)
                self.assertOk(run("-x", native(archive), native(target), env={"QZ_THREADS": threads}))
                path = os.path.join(target, "d", "same.txt")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"later")
                self.assertEqual(os.stat(path).st_mtime, calendar.timegm((2001, 2, 4, 4, 5, 8)))
                self.assertEqual(len(os.listdir(os.path.join(target, "d"))), 101)


# The library that makes pthread_create fail after QZ_TEST_THREADS_ALLOWED threads (Linux only).
REFUSE_THREADS = os.environ.get("QZ_REFUSE_THREADS")


@unittest.skipUnless(REFUSE_THREADS, "needs the library that refuses threads (Linux build)")
class RefusedThreadsTest(Workspace):
    def test_fewer_threads_down_to_none_do_the_same_work(self):
        rng = random.Random(3)
        for i in range(30):
            data = bytes(rng.choice(b"threads \n") for _ in range(rng.choice((0, 900, 70000, 300000))))
            self.write(f"src/d{i % 3}/f{i}", data)
        source = self.path("src")
        full = self.path("full.qz")
        self.assertOk(run("-a", native(source), native(full), env={"QZ_THREADS": "4"}))
        with open(full, "rb") as f:
            expected = f.read()
        for allowed in ("0", "1", "2"):
            with self.subTest(allowed=allowed):
                env = {"QZ_THREADS": "4", "LD_PRELOAD": REFUSE_THREADS,
                       "QZ_TEST_THREADS_ALLOWED": allowed}
                archive = self.path(f"a{allowed}.qz")
                self.assertOk(run("-a", native(source), native(archive), env=env))
                with open(archive, "rb") as f:
                    self.assertEqual(f.read(), expected)
                target = self.path(f"out{allowed}")
                self.assertOk(run("-x", native(full), native(target), env=env))
                self.assertEqual(self.tree(target), self.tree(source))


STORED = calendar.timegm((2001, 2, 3, 4, 5, 6))  # the time of af.record


def snapshot(root):
    """Every file below root: its bytes and whether it has the stored time."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = (f.read(), os.stat(path).st_mtime == STORED)
    return files


class ThreadedFailureTest(Workspace):
    def test_damaged_or_cut_archives_leave_the_same_files_for_every_thread_count(self):
        rng = random.Random(18)
        # Files longer than the inflating thread's buffers, partly incompressible.
        records = b"".join(af.record(b"f%d" % i, data=rng.randbytes(90000) + b"text " * 30000)
                           for i in range(4))
        whole = af.container(records + af.END)
        variants = {"cut %d" % at: whole[:at] for at in (3000, len(whole) // 2, len(whole) - 5)}
        for at in (200, len(whole) // 3, len(whole) * 2 // 3, len(whole) - 10):
            damaged = bytearray(whole)
            damaged[at] ^= 0x24
            variants["changed at %d" % at] = bytes(damaged)
        variants["checksum"] = whole[:8] + bytes([whole[8] ^ 1]) + whole[9:]
        self.assert_same_outcomes(variants, ("-x",))
        # A file holds the stored time only when it was written whole.
        for name in variants:
            for relative, (data, stored) in snapshot(self.path(name.replace(" ", "_") + "-x1")).items():
                if stored:
                    self.assertEqual(len(data), 90000 + 5 * 30000, relative)

    def test_archives_with_restart_points_damaged_or_cut(self):
        # Past three restart points (one per 4 MiB of records); the damage lies in segments that
        # two threads inflate ahead.
        rng = random.Random(27)
        words = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randint(1, 8))) for _ in range(3000)]
        for i in range(5):
            self.write(f"big/f{i}", b" ".join(rng.choices(words, k=500000)) + rng.randbytes(40000))
        whole_path = self.path("restarts.qz")
        self.assertOk(run("-a", native(self.path("big")), native(whole_path), env={"QZ_THREADS": "2"}))
        with open(whole_path, "rb") as f:
            whole = f.read()
        self.assertGreaterEqual(whole.count(bytes.fromhex("0000ffff000000ffff")), 3)
        variants = {"whole": whole, "cut": whole[:len(whole) * 7 // 10]}
        for at in (len(whole) * 6 // 10, len(whole) * 9 // 10):
            damaged = bytearray(whole)
            damaged[at] ^= 0x24
            variants["changed at %d" % at] = bytes(damaged)
        self.assert_same_outcomes(variants, ("-x", "-t"))
        self.assertEqual(self.tree(self.path("whole-x1")), self.tree(self.path("big")))

    def assert_same_outcomes(self, variants, commands):
        """Each archive read by each command with 1, 2 and 4 threads: the same exit code, output
        and files."""
        for name, data in variants.items():
            archive = self.write_archive(data, name.replace(" ", "_") + ".qz")
            for command in commands:
                with self.subTest(name, command=command):
                    outcomes = []
                    for threads in ("1", "2", "4"):
                        target = self.path(name.replace(" ", "_") + command + threads)
                        arguments = (command, native(archive)) + ((native(target),) if command == "-x" else ())
                        rc, out, err = run(*arguments, env={"QZ_THREADS": threads})
                        outcomes.append((rc, out, err, snapshot(target) if command == "-x" else None))
                    self.assertEqual(outcomes[1], outcomes[0])
                    self.assertEqual(outcomes[2], outcomes[0])
                    self.assertEqual(outcomes[0][0], 0 if name == "whole" else 255)

    @unittest.skipIf(harness.WINDOWS, "the limit on file sizes would bind wine itself")
    def test_a_file_that_cannot_be_written_whole_stops_every_thread_count_at_it(self):
        # The files are made on writer threads; the one past the size limit fails while the files
        # after it are in flight. What those made (files, folders, new versions of existing ones)
        # is gone again, as a single thread never made it; existing files stay as they were.
        limit = 3 * 1024 * 1024 + 5000
        records = b"".join(af.record(b"d/a%d" % i, data=b"a" * (i * 300)) for i in range(60))
        records += af.record(b"d/large", data=b"L" * (limit + 1000))  # fails at its last write
        records += b"".join(af.record(b"d/r%d" % i, data=b"new") for i in range(10))
        records += af.record(b"late/", data=b"")
        records += b"".join(af.record(b"late/f%d" % i, data=b"l" * i) for i in range(300))
        archive = self.write_archive(af.container(records + af.END))

        def no_larger_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        # --salvage keeps what was made before the failure, as -x does.
        for mode in ((), ("--overwrite", "--salvage", "-v")):
            outcomes = []
            for threads in ("1", "2", "16"):
                with self.subTest(mode=mode, threads=threads):
                    target = self.path("out")
                    shutil.rmtree(target, ignore_errors=True)
                    for i in range(10):
                        self.write(f"out/d/r{i}", b"old")
                    command = ("--extract",) + mode + (archive, "-C", target) if mode else (
                        "-x", archive, target)
                    proc = subprocess.run(
                        [harness.EXE, *command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, timeout=120,
                        env={**os.environ, "QZ_THREADS": threads}, preexec_fn=no_larger_files)
                    folders = sorted(os.path.relpath(f, target) for f, _, _ in os.walk(target))
                    outcomes.append((proc.returncode, proc.stdout, proc.stderr, folders,
                                     snapshot(target)))
                    self.assertEqual(outcomes[-1], outcomes[0])
            rc, out, err, folders, files = outcomes[0]
            self.assertEqual(rc, 255)
            self.assertIn(b"large", out + err)
            self.assertEqual(folders, [".", "d"])
            self.assertEqual(len(files["d/large"][0]), limit)
            self.assertEqual(sorted(files), sorted(["d/a%d" % i for i in range(60)] +
                                                   ["d/r%d" % i for i in range(10)] + ["d/large"]))
            self.assertTrue(all(files["d/r%d" % i][0] == b"old" for i in range(10)))

    @unittest.skipIf(harness.WINDOWS, "the limit on descriptors would bind wine itself")
    def test_low_open_file_limit(self):
        for i in range(300):
            self.write(f"src/d{i % 3}/f{i}", b"x" * (i % 7))
        archive = self.path("many.qz")
        self.assertOk(run("-a", native(self.path("src")), native(archive)))
        # The sanitizers' runtime opens a pipe of its own to test memory before it reads it (in
        # UndefinedBehaviorSanitizer's type check); at a dozen descriptors it finds none and
        # reports a sound object as invalid. The binaries without it take the lowest limits.
        limits = (24, 32) if os.environ.get("QZ_SANITIZED") == "1" else (12, 24)
        for limit in limits:
            for threads in ("1", "2"):
                with self.subTest(limit=limit, threads=threads):
                    target = self.path(f"out{limit}-{threads}")
                    proc = subprocess.run(
                        [harness.EXE, "-x", archive, target], stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                        env={**os.environ, "QZ_THREADS": threads},
                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
                    self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
                    self.assertEqual(self.tree(target), self.tree(self.path("src")))


class ThreadCountTest(Workspace):
    def setUp(self):
        super().setUp()
        rng = random.Random(4)
        self.write("src/f", bytes(rng.choice(b"count \n") for _ in range(700000)))  # several blocks
        self.source = self.path("src")

    def test_a_value_it_ignores_is_named_in_one_line_on_standard_error(self):
        warning = re.compile(rb"QZ_THREADS ignored: not a whole number from 1 to 256; "
                             rb"using [1-9][0-9]* threads?\.\r?\n")
        archive = self.path("a.qz")
        for value in ("0", "257", "two", " 2", "-1"):
            with self.subTest(value=value):
                rc, out, err = run("-a", native(self.source), native(archive), env={"QZ_THREADS": value})
                self.assertEqual((rc, out), (0, b""))
                self.assertRegex(err, warning)
                self.assertEqual(warning.sub(b"", err, count=1), b"")
                rc, out, err = run("-x", native(archive), native(self.path("out" + value)),
                                   env={"QZ_THREADS": value})
                self.assertEqual((rc, out), (0, b""))
                self.assertEqual(warning.sub(b"", err, count=1), b"")
                self.assertEqual(self.tree(self.path("out" + value)), self.tree(self.source))
        self.assertOk(run("-a", native(self.source), native(archive), env={"QZ_THREADS": ""}))

    @unittest.skipIf(harness.RUNNER or not shutil.which("taskset") or not REFUSE_THREADS,
                     "needs taskset and the library that counts threads (Linux build)")
    def test_by_default_as_many_threads_as_processors_the_process_may_run_on(self):
        # The archive's bytes do not depend on the thread count: the threads started tell it.
        def create(name, threads=None, cpus=None):
            log = self.path(name + ".threads")
            env = {k: v for k, v in os.environ.items() if k != "QZ_THREADS"}
            env.update({"LD_PRELOAD": REFUSE_THREADS, "QZ_TEST_THREADS_ALLOWED": "1000",
                        "QZ_TEST_THREADS_LOG": log})
            if threads:
                env["QZ_THREADS"] = threads
            prefix = ["taskset", "-c", ",".join(map(str, cpus))] if cpus else []
            archive = self.path(name)
            proc = subprocess.run(prefix + [harness.EXE, "-a", self.source, archive], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
            started = 0
            if os.path.exists(log):
                with open(log, "rb") as f:
                    started = len(f.read().splitlines())
            with open(archive, "rb") as f:
                return f.read(), started

        cpus = sorted(os.sched_getaffinity(0))
        one = create("d1.qz", cpus=cpus[:1])
        self.assertEqual(one, create("t1.qz", threads="1"))
        if len(cpus) >= 2:
            two = create("d2.qz", cpus=cpus[:2])
            self.assertEqual(two[0], one[0])
            self.assertGreater(two[1], one[1])
            self.assertGreater(create("t2.qz", threads="2")[1], one[1])
