"""Create and extract through the binary: round trips, crafted archives, failures."""
import os
import random
import re
import shutil
import time
import unittest

import archive_format as af
from harness import ScratchTestCase, console, failure_output, native, run
import harness

INVALID = failure_output("Invalidly formatted QZArchive file.\n")
NO_SOURCE = failure_output("Unable to open source location!\n")
STAMP = 981173107.75          # 2001-02-03 04:05:07.75 UTC: odd second with a fraction
STAMP_TEXT = b"Sat, 03 Feb 2001 04:05:07 +0000"
RESTORED = 981173106          # cut down to the even second on extraction


class Workspace(ScratchTestCase):
    def write(self, relative, data=b"", mtime=STAMP):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.utime(full, (mtime, mtime))
        return full

    def write_archive(self, data, name="crafted.qz"):
        full = self.path(name)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def create(self, source, archive, option="-a"):
        return run(option, native(source), native(archive))

    def extract(self, archive, target):
        return run("-x", native(archive), native(target))

    def assertOk(self, result):
        rc, out, err = result
        self.assertEqual((rc, out, err), (0, b"", b""))

    def tree(self, root):
        """{relative path: bytes or None for a directory} of everything under root."""
        found = {}
        for base, dirs, files in os.walk(root):
            for name in dirs:
                found[os.path.relpath(os.path.join(base, name), root)] = None
            for name in files:
                with open(os.path.join(base, name), "rb") as f:
                    found[os.path.relpath(os.path.join(base, name), root)] = f.read()
        return found


class RoundTripTest(Workspace):
    def test_tree_round_trips_with_even_second_times(self):
        source = self.path("src")
        files = {
            "a.txt": b"alpha\n",
            "README": b"no dot in this name",
            "empty": b"",
            "sub/b.bin": bytes(range(256)) * 300,
            "sub/deeper/c.txt": b"c" * 5000,
            "caf\u00e9/na\u00efve \u20ac.txt": "unicode".encode(),
        }
        if not harness.WINDOWS:
            # Windows reads a name of dots alone as its directory.
            files["..."] = b"three dots"
        for name, data in files.items():
            self.write(os.path.join("src", name), data)
        os.makedirs(self.path("src", "empty dir"))
        os.makedirs(self.path("src", "sub", "empty nested"))
        archive = self.path("out.qz")
        self.assertOk(self.create(source, archive, "-aU"))
        target = self.path("dst")
        self.assertOk(self.extract(archive, target))
        self.assertEqual(self.tree(target), self.tree(source))
        for name in files:
            self.assertEqual(os.stat(os.path.join(target, name)).st_mtime, RESTORED, name)

    def test_records_in_depth_first_order(self):
        self.write("src/a.txt", b"A")
        self.write("src/sub/b.txt", b"BB")
        os.makedirs(self.path("src", "sub", "e"))
        archive = self.path("out.qz")
        self.assertOk(self.create(self.path("src"), archive))
        with open(archive, "rb") as f:
            records = af.parse(af.content_of(f.read()))
        names = [r[0] for r in records]
        self.assertEqual(sorted(names), [b"a.txt", b"sub/", b"sub/b.txt", b"sub/e/"])
        # Each directory's record comes directly before its contents.
        self.assertLess(names.index(b"sub/"), names.index(b"sub/b.txt"))
        self.assertLess(names.index(b"sub/"), names.index(b"sub/e/"))
        for name, time, length, data, utf8, mark in records:
            self.assertEqual(time, STAMP_TEXT if not name.endswith(b"/") else time)
            self.assertEqual(mark, b"_")
        self.assertEqual({r[0]: r[3] for r in records}[b"sub/b.txt"], b"BB")

    def test_single_file_is_stored_under_its_last_component(self):
        source = self.write("deep/dir/only.txt", b"single")
        archive = self.path("one.qz")
        self.assertOk(self.create(source, archive))
        with open(archive, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(af.SIGNATURE))
        self.assertEqual(data[8:12], af.checksum(af.content_of(data)).to_bytes(4, "big"))
        records = af.parse(af.content_of(data))
        self.assertEqual([(r[0], r[1], r[3]) for r in records], [(b"only.txt", STAMP_TEXT, b"single")])
        target = self.path("t")
        self.assertOk(self.extract(archive, target))
        self.assertEqual(self.tree(target), {"only.txt": b"single"})

    def test_relative_source_longer_than_windows_paths_is_stored_whole(self):
        # Beyond 260 characters Windows needs the full path with its long-path prefix; without
        # it the folder's contents were missing and the command still succeeded.
        relative = os.path.join("deep", *["d" * 60] * 5)
        self.assertGreater(len(relative), 260)
        self.write(os.path.join(relative, "a.txt"), b"A")
        self.write(os.path.join(relative, "sub", "b.txt"), b"B")
        separator = "\\" if harness.WINDOWS else "/"
        self.assertOk(run("-a", relative.replace(os.sep, separator), "out.qz", cwd=self.dir))
        with open(self.path("out.qz"), "rb") as f:
            records = af.parse(af.content_of(f.read()))
        self.assertEqual(sorted(r[0] for r in records), [b"a.txt", b"sub/", b"sub/b.txt"])
        self.assertOk(run("-x", "out.qz", "t", cwd=self.dir))
        self.assertEqual(self.tree(self.path("t")), {"a.txt": b"A", "sub": None,
                                                     os.path.join("sub", "b.txt"): b"B"})

    def test_empty_source_directory_holds_only_the_end_marker(self):
        os.makedirs(self.path("src"))
        archive = self.path("empty.qz")
        self.assertOk(self.create(self.path("src"), archive))
        with open(archive, "rb") as f:
            self.assertEqual(af.content_of(f.read()), af.END)

    def test_every_create_option_gives_the_same_records(self):
        self.write("src/x.txt", b"x" * 100)
        self.write("src/d/y.txt", b"y")
        contents = set()
        # Numbered names: file names may be case-insensitive ("-au" and "-aU").
        for index, option in enumerate(("-a", "-aU", "-a64", "-a64U", "-au", "-a64u")):
            archive = self.path(f"out{index}.qz")
            self.assertOk(self.create(self.path("src"), archive, option))
            with open(archive, "rb") as f:
                contents.add(frozenset(af.parse(af.content_of(f.read()))))
        self.assertEqual(len(contents), 1)

    def test_non_ascii_names_carry_the_utf8_mark(self):
        self.write("src/\u00e9t\u00e9.txt", b"summer")
        archive = self.path("out.qz")
        self.assertOk(self.create(self.path("src"), archive, "-a"))
        with open(archive, "rb") as f:
            (name, _, _, _, utf8, _), = af.parse(af.content_of(f.read()))
        self.assertEqual((name, utf8), ("\u00e9t\u00e9.txt".encode(), True))

    def test_names_not_in_utf8_are_read_as_windows_1252(self):
        if harness.WINDOWS:
            self.skipTest("Windows names are UTF-16: such a name cannot be made there")
        # Bytes as a Latin-1 system writes them; os.fsencode keeps them as they are.
        src = os.fsencode(self.path("src"))
        os.makedirs(os.path.join(src, b"caf\xe9"))
        for name, data in ((b"na\xefve", b"1"), (b"caf\xe9/\x80uro", b"2"),
                           (b"\xc3\xa9t\xe9", b"3")):
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        # What Windows shows for the same bytes, stored marked as UTF-8.
        expected = {"na\u00efve": b"1", "caf\u00e9": None, "caf\u00e9/\u20acuro": b"2",
                    "\u00c3\u00a9t\u00e9": b"3"}
        archive = self.path("out.qz")
        self.assertOk(self.create(self.path("src"), archive))
        with open(archive, "rb") as f:
            records = af.parse(af.content_of(f.read()))
        self.assertEqual(sorted((r[0], r[4]) for r in records),
                         sorted((n.encode() + (b"/" if d is None else b""), True)
                                for n, d in expected.items()))
        self.assertOk(self.extract(archive, self.path("t")))
        self.assertEqual(self.tree(self.path("t")), expected)
        # A single such file as the source, stored under the name Windows shows.
        self.assertOk(self.create(os.path.join(src, b"na\xefve"), self.path("one.qz")))
        with open(self.path("one.qz"), "rb") as f:
            self.assertEqual([r[0] for r in af.parse(af.content_of(f.read()))],
                             ["na\u00efve".encode()])
        # Beside its UTF-8 spelling such a name cannot be told apart: refused, not stored twice.
        with open(os.path.join(src, "na\u00efve".encode()), "wb") as f:
            f.write(b"4")
        rc, out, err = self.create(self.path("src"), self.path("both.qz"))
        self.assertEqual((rc, err), (255, b""))
        self.assertTrue(out.startswith(
            f'File error "class DirectoryNotFoundError" on "{self.path("src")}/na\u00efve" : '
            f'"Windows Error 0x7b%: '.encode()), out)

    def test_existing_target_file_is_truncated_to_the_stored_length(self):
        archive = self.write_archive(af.container(af.record(b"f.txt", data=b"new") + af.END))
        target = self.path("t")
        self.write("t/f.txt", b"old and much longer")
        self.assertOk(self.extract(archive, target))
        self.assertEqual(self.tree(target), {"f.txt": b"new"})

    def test_file_too_big_for_32_bits_leaves_no_archive(self):
        big = self.path("src", "big.bin")
        os.makedirs(os.path.dirname(big))
        with open(big, "wb") as f:
            f.truncate(0xFFFFFFFF)
        archive = self.path("big.qz")
        self.assertRun(["-a", native(self.path("src")), native(archive)], 255,
                       failure_output("Input file is too big.\n"))
        self.assertFalse(os.path.exists(archive))


_NOISE = random.Random(7).randbytes(3000)
_LONG = af.container(af.record(b"noise", data=_NOISE) + af.END)
CUT_ZLIB = _LONG[:len(_LONG) // 2]


class CraftedArchiveTest(Workspace):
    def extract_bytes(self, data, expected=None):
        archive = self.write_archive(data)
        target = self.path("t")
        result = self.extract(archive, target)
        if expected is None:
            self.assertOk(result)
        else:
            self.assertEqual(result, (255, expected, b""))
        return self.tree(target) if os.path.isdir(target) else None

    def test_accepted_archives(self):
        plain_dir_first = af.record(b"d/") + af.record(b"d/f", data=b"F") + af.END
        cases = [
            ("plain, directory first", plain_dir_first, {"d": None, os.path.join("d", "f"): b"F"}),
            ("container", af.container(plain_dir_first), {"d": None, os.path.join("d", "f"): b"F"}),
            ("backslash separators", af.container(af.record(b"d\\") + af.record(b"d\\f", data=b"x") + af.END),
             {"d": None, os.path.join("d", "f"): b"x"}),
            ("dot-dot stays inside", af.container(af.record(b"../x.txt", data=b"1") +
                                                  af.record(b"a/../b.txt", data=b"2") + af.END),
             {"x.txt": b"1", "b.txt": b"2"}),
            ("absolute name stays inside", af.container(af.record(b"/abs.txt", data=b"3") + af.END),
             {"abs.txt": b"3"}),
            ("name without terminator", af.container(af.record(b"noterm", data=b"5", terminator=False) + af.END),
             {"noterm": b"5"}),
            ("trailing bytes after the end marker", af.container(af.record(b"f", data=b"6") + af.END + b"garbage"),
             {"f": b"6"}),
            ("invalid time text still gives the file",
             af.container(af.record(b"f", time=b"not a time", data=b"8") + af.END), {"f": b"8"}),
            ("only the end marker", af.container(af.END), {}),
            ("unmarked names in the Windows code page",
             af.container(af.record(b"caf\xe9.txt", data=b"1", utf8_mark=False) +
                          af.record(b"caf\xe8.txt", data=b"2", utf8_mark=False) + af.END),
             {"caf\u00e9.txt": b"1", "caf\u00e8.txt": b"2"}),
            ("marked names", af.container(af.record("caf\u00e9.txt".encode(), data=b"3") + af.END),
             {"caf\u00e9.txt": b"3"}),
            ("two slashes make one directory", af.container(af.record(b"d//") + af.END), {"d": None}),
            ("lone slash creates nothing", af.container(af.record(b"/", terminator=False) + af.END), {}),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                shutil.rmtree(self.path("t"), ignore_errors=True)
                tree = self.extract_bytes(data)
                if expected is not None:
                    self.assertEqual(tree, expected)
                # Nothing ever lands outside the target directory.
                self.assertEqual(sorted(os.listdir(self.dir)), ["crafted.qz", "t"])

    def test_accepted_time_texts_set_the_time(self):
        texts = [
            (b"Sat, 03 Feb 2001 04:05:07 +0000", RESTORED),
            (b"03 Feb 2001 04:05:07 GMT", RESTORED),
            (b"sat, 3 feb 2001 04:05:07 UT", RESTORED),
            (b"Sat, 03 Feb 2001 00:05:07 EDT", RESTORED),
            (b"Fri, 02 Feb 2001 23:05:07 -0500", RESTORED),
            (b"Sat, 03 Feb 2001 04:05 +0000", RESTORED - 6),
            (b"Thu, 01 Jan 1970 00:00:01 +0000", 0),
        ]
        for text, expected in texts:
            with self.subTest(text=text):
                shutil.rmtree(self.path("t"), ignore_errors=True)
                self.extract_bytes(af.container(af.record(b"f", time=text, data=b"z") + af.END))
                self.assertEqual(os.stat(self.path("t", "f")).st_mtime, expected)

    def test_times_no_file_time_holds_are_not_set(self):
        for text in (b"Mon, 01 Jan 0001 00:00:00 +0000", b"Sun, 31 Dec 1600 23:59:58 +0000"):
            with self.subTest(text=text):
                shutil.rmtree(self.path("t"), ignore_errors=True)
                before = time.time() - 60
                self.extract_bytes(af.container(af.record(b"f", time=text, data=b"z") + af.END))
                self.assertGreater(os.stat(self.path("t", "f")).st_mtime, before)
                self.assertLess(os.stat(self.path("t", "f")).st_mtime, time.time() + 60)

    def test_malformed_archives(self):
        no_more_data = failure_output("class NoMoreData")
        good = af.record(b"f", data=b"data")
        cases = [
            ("bad mark", af.container(b"X" + good[1:] + af.END), INVALID),
            ("second name mark", af.container(b"22" + good[1:] + af.END), INVALID),
            ("time size 0", af.container(b"_\x02f\x00\x00\x00\x00\x00\x00" + af.END), INVALID),
            ("directory with a length", af.container(af.record(b"d/", length=1) + af.END), INVALID),
            ("empty name", af.container(b"_\x01\x00" + bytes([len(STAMP_TEXT)]) + STAMP_TEXT +
                                        b"\x00\x00\x00\x00" + af.END), INVALID),
            ("cut inside the fields", af.container(good[:6]), no_more_data),
            ("cut inside the data", af.container(good[:-2]), no_more_data),
            ("plain archive shorter than 8 bytes", af.END, no_more_data),
            ("cut zlib stream", CUT_ZLIB, failure_output("class ZlibError")),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                shutil.rmtree(self.path("t"), ignore_errors=True)
                self.extract_bytes(data, expected)

    def test_data_cut_short_keeps_what_was_there(self):
        good = af.record(b"f", data=b"data")
        tree = self.extract_bytes(af.container(good[:-2]), failure_output("class NoMoreData"))
        self.assertEqual(tree, {"f": b"da"})

    def test_wrong_checksum_fails_after_every_file(self):
        content = af.record(b"d/") + af.record(b"d/f", data=b"7") + af.record(b"g", data=_NOISE) + af.END
        tree = self.extract_bytes(af.container(content, crc=af.checksum(content) ^ 0x100), INVALID)
        self.assertEqual(tree, {"d": None, os.path.join("d", "f"): b"7", "g": _NOISE})


class CommandFailureTest(Workspace):
    def test_missing_source_and_archive(self):
        self.assertRun(["-a", native(self.path("missing")), native(self.path("out.qz"))], 255, NO_SOURCE)
        self.assertFalse(os.path.exists(self.path("out.qz")))
        self.assertRun(["-x", native(self.path("missing.qz")), native(self.path("t"))], 255, NO_SOURCE)
        self.assertFalse(os.path.exists(self.path("t")))

    def test_target_whose_parent_is_missing(self):
        archive = self.write_archive(af.container(af.END))
        target = native(self.path("no", "such", "t"))
        rc, out, err = run("-x", native(archive), target)
        self.assertEqual((rc, err), (255, b""))
        text = out.decode("utf-8", "replace").replace("\r\n", "\n")
        self.assertRegex(text, "^" + re.escape(f'File error "class DirectoryNotFoundError" on "{target}" : '
                                                 '"Windows Error 0x3%: ') + r'[^\n]+"\nUsage:\n')
        self.assertFalse(os.path.exists(self.path("no")))


if __name__ == "__main__":
    unittest.main()
