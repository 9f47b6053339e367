"""Archives deflated on several threads: one zlib stream that Python's zlib inflates, the same
records as one thread writes, at most 0.5 % larger."""
import calendar
import os
import random
import unittest
import zlib

import archive_format as af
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
                _, one = self.create_with(1, source, f"one{total}.qz")
                _, two = self.create_with(2, source, f"two{total}.qz")
                self.assertEqual(len(two), total)
                self.assertEqual(two, one)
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
            data, content = archives[threads]
            self.assertEqual(content, archives[1][1])
            self.assertLessEqual(len(data), len(archives[1][0]) * 1.005, threads)
        self.assertOk(self.extract(self.path("t4.qz"), self.path("out")))
        self.assertEqual(self.tree(self.path("out")), self.tree(self.path("tree")))


class FlushPoolTest(Workspace):
    def test_a_name_stored_twice_gets_the_later_record(self):
        first = af.record(b"d/same.txt", time=b"Sat, 03 Feb 2001 04:05:06 +0000", data=b"first" * 999)
        later = af.record(b"d/same.txt", time=b"Sun, 04 Feb 2001 04:05:08 +0000", data=b"later")
        others = b"".join(af.record(b"d/o%d" % i, data=b"x" * i) for i in range(100))
        archive = self.write_archive(af.container(af.record(b"d/", data=b"") + first + others + later + af.END))
        for threads in ("1", "2"):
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
