"""The test command: it reads an archive as extraction does and writes nothing, so on every archive
of the table it prints exactly what extraction prints and exits with the same code."""
import os
import shutil
import unittest

import archive_format as af
from harness import ScratchTestCase, failure_output, native, run, run_program

GOOD = b"".join([
    af.record(b"d/"),
    af.record(b"d/a.txt", data=b"a" * 5000),
    af.record("d/caf\u00e9".encode(), data=bytes(range(256)) * 4),
    af.record(b"d/wide", data=b"w" * 300, wide=True),
    af.record(b"empty"),
])
STREAM = GOOD + af.END
CONTAINER = af.container(STREAM)


def bad_name(name):
    return af.container(af.record(b"ok", data=b"1") + af.record(name, data=b"2") + af.END)


def corrupted(data, at):
    changed = bytearray(data)
    changed[at] ^= 0x55
    return bytes(changed)


CASES = [
    ("container", CONTAINER),
    ("plain", STREAM),
    ("only the end marker", af.container(af.END)),
    ("bytes after the end marker", af.container(STREAM + b"junk")),
    ("names placed inside the target", bad_name(b"../x")),
    ("absolute name", af.container(af.record(b"abs/") + af.record(b"/abs/x", data=b"x") + af.END)),
    ("missing", None),
    ("shorter than a signature", b"_\x00"),
    ("bad mark", af.container(b"X" + STREAM[1:])),
    ("time size 0", af.container(b"_\x02f\x00\x00\x00\x00\x00\x00" + af.END)),
    ("folder with a length", af.container(af.record(b"d/", length=3) + af.END)),
    ("empty name", af.container(b"_\x01\x00" + STREAM[3:])),
    ("no end marker", af.container(GOOD)),
    ("plain data cut short", STREAM[:len(STREAM) - 40]),
    ("checksum changed", af.container(STREAM, crc=af.checksum(STREAM) ^ 0x80000000)),
    ("compressed data changed", corrupted(CONTAINER, len(CONTAINER) // 2)),
    ("container cut", CONTAINER[:len(CONTAINER) - 9]),
    ("zlib header changed", corrupted(CONTAINER, 12)),
    ("name with a colon", bad_name(b"a:b")),
    ("name with a wildcard", bad_name(b"d/q?.txt")),
    ("name with a control byte", bad_name(b"x\x01y")),
    ("dots and blanks", bad_name(b".. /x")),
    ("name with a zero byte", bad_name(b"x\x00y")),
    ("marked name with a byte never in UTF-8", bad_name(b"x\xff")),
    ("marked name with an overlong sequence", bad_name(b"x\xc0\xaf")),
    ("marked name with a surrogate", bad_name(b"x\xed\xa0\x80")),
    ("a folder instead of an archive", "folder"),
]


def records(*entries):
    return af.container(b"".join(entries) + af.END)


ONE = dict(data=b"1")
# Archives whose entries meet at one path; extraction's failure does not depend on the target.
PLACEMENT_CASES = [
    ("file, then a folder of its name", 255, records(af.record(b"z", **ONE), af.record(b"z/"))),
    ("folder, then a file of its name", 255, records(af.record(b"z/"), af.record(b"z", **ONE))),
    ("file, then a folder below it", 255, records(af.record(b"z", **ONE), af.record(b"z/y/x/"))),
    ("file, then a file below it", 255,
     records(af.record(b"z", **ONE), af.record(b"z/y", data=b"2"))),
    ("folder made for a folder below it, then a file", 255,
     records(af.record(b"z/y/"), af.record(b"z", **ONE))),
    ("folder, then a file of its name spelled another way", 255,
     records(af.record(b"a\\b/"), af.record(b"a/x/../b", **ONE))),
    ("file at the target itself", 255, records(af.record(b"d/"), af.record(b"d/..", **ONE))),
    ("file stored twice", 0, records(af.record(b"z", **ONE), af.record(b"./z", data=b"22"))),
    ("folders in every spelling", 0,
     records(af.record(b"a\\b/"), af.record(b"a/"), af.record(b"./a//b/../b/c/"),
             af.record(b"a/b/c/f", **ONE), af.record(b"./"), af.record(b"x/../"))),
]


class TestCommandTest(ScratchTestCase):
    def check_like_extraction(self, label, data):
        """Runs -x into a fresh target and -t; returns -t's (exit code, stdout)."""
        archive = self.path("a.qz")
        if os.path.isdir(archive):
            os.rmdir(archive)
        elif os.path.exists(archive):
            os.remove(archive)
        if data == "folder":
            os.mkdir(archive)
        elif data is not None:
            with open(archive, "wb") as f:
                f.write(data)
        target = self.path("t")
        shutil.rmtree(target, ignore_errors=True)
        rc_x, out_x, err_x = run("-x", native(archive), native(target))
        before = sorted(os.walk(self.dir))
        rc_t, out_t, err_t = run("-t", native(archive))
        self.assertEqual((err_x, err_t), (b"", b""), label)
        self.assertEqual((rc_t, out_t), (rc_x, out_x), label)
        self.assertEqual(sorted(os.walk(self.dir)), before, f"{label}: -t wrote")
        return rc_t, out_t

    def test_table(self):
        outcomes = {}
        for label, data in CASES:
            with self.subTest(label):
                outcomes[label] = self.check_like_extraction(label, data)
        # The table holds sound archives and each kind of failure.
        self.assertEqual(outcomes["container"], (0, b""))
        self.assertEqual(outcomes["names placed inside the target"], (0, b""))
        self.assertEqual(outcomes["absolute name"], (0, b""))
        kinds = {out.split(b"\n")[0].rstrip(b"\r") for rc, out in outcomes.values() if rc}
        for kind in (b"Unable to open source location!", b"class NoMoreData", b"class ZlibError",
                     b"Invalidly formatted QZArchive file.", b"class IllegalFileName"):
            self.assertIn(kind, kinds)

    def test_paths_stored_as_file_and_folder(self):
        # -x into an empty current folder names the same paths as -t does.
        archive = self.path("a.qz")
        for label, expected, data in PLACEMENT_CASES:
            with self.subTest(label):
                with open(archive, "wb") as f:
                    f.write(data)
                target = self.path("t")
                shutil.rmtree(target, ignore_errors=True)
                os.mkdir(target)
                rc_x, out_x, err_x = run("-x", native(archive), ".", cwd=target)
                rc_t, out_t, err_t = run("-t", native(archive), cwd=target)
                self.assertEqual((err_x, err_t), (b"", b""))
                self.assertEqual(rc_x, expected, out_x)
                self.assertEqual((rc_t, out_t), (rc_x, out_x))

    def test_every_cut_of_an_archive(self):
        # Cuts in the header, through the compressed stream and at its very end.
        for form, data in (("container", CONTAINER), ("plain", STREAM)):
            for cut in sorted(set(range(0, 16)) | set(range(16, len(data), 97)) |
                              {len(data) - 2, len(data) - 1}):
                with self.subTest(form=form, cut=cut):
                    rc, _ = self.check_like_extraction(f"{form} cut at {cut}", data[:cut])
                    self.assertEqual(rc, 255)

    def test_bytes_after_the_stream(self):
        # The tests judge the archive as a whole; -x and -l read what they use of it. A bare
        # record stream ends at its end marker, and what follows it is no part of it.
        archive = self.path("a.qz")
        listing = None
        for label, data, after in [
            ("container, one byte more", CONTAINER + b"\0", 1),
            ("container, more than one read", CONTAINER + bytes(range(256)) * 300, 76800),
            ("container, another container", CONTAINER + CONTAINER, len(CONTAINER)),
            ("bare stream", STREAM + b"junk", 0),
        ]:
            with self.subTest(label):
                with open(archive, "wb") as f:
                    f.write(data)
                rc, out, err = run("-t", native(archive))
                self.assertEqual((rc, err), (255, b"") if after else (0, b""), out)
                if after:
                    self.assertEqual(out, failure_output("Invalidly formatted QZArchive file.\n"))
                expected = f"qzarchive: {{}}: {after} bytes follow the end of the archive\n"
                for name, stdin in ((native(archive), None), ("-", data)):
                    proc = run_program(["--test", name], input=stdin)
                    self.assertEqual(proc.returncode, 1 if after else 0, name)
                    self.assertEqual(proc.stderr.replace(b"\r\n", b"\n").decode(),
                                     expected.format(name) if after else "", name)
                rc, out, err = run("-l", native(archive))
                self.assertEqual((rc, err), (0, b""))
                listing = listing or out
                self.assertEqual(out, listing)
                target = self.path("t")
                shutil.rmtree(target, ignore_errors=True)
                self.assertEqual(run("-x", native(archive), native(target)), (0, b"", b""))
                with open(os.path.join(target, "d", "a.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"a" * 5000)


if __name__ == "__main__":
    unittest.main()
