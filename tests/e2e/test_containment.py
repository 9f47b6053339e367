"""Hostile entry names: nothing is written outside the target directory, and every run ends in
success or in one of the system's messages."""
import os
import re
import shutil
import tempfile
import unittest

import archive_format as af
import harness
from harness import ProgramTestCase, console, native, run

TAIL = console("\n" + harness.USAGE + "\n")
# What the driver prints for a failure: the tool's own message, a class name, or a file error.
MESSAGE = re.compile(rb"^(Invalidly formatted QZArchive file\.\r?\n|class [\w:]+|"
                     rb"File error \"class \w+\"( on \"[^\r\n]*\")?( : \"Windows Error 0x[0-9a-f]+%: "
                     rb"[^\r\n]*\")?)$")


def snapshot(root, skip):
    """{relative path: (kind, bytes, mtime)} of everything under root but the skipped paths."""
    found = {}
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(base, d) not in skip]
        for name in dirs + files:
            full = os.path.join(base, name)
            if full in skip:
                continue
            info = os.lstat(full)
            data, mtime = None, None  # a directory's time moves with its contents
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as f:
                    data = f.read()
                mtime = info.st_mtime_ns
            found[os.path.relpath(full, root)] = (info.st_mode, data, mtime)
    return found


class Sandbox(ProgramTestCase):
    """A sentinel tree around the target directory box/t, checked after every run."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qz-contain-")
        for relative, data in (("sentinel.txt", b"outside"), ("aside/keep.txt", b"keep"),
                               ("box/near.txt", b"near"), ("aside/deeper/x", b"x")):
            full = os.path.join(self.dir, relative)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        self.box = os.path.join(self.dir, "box")
        self.target = os.path.join(self.box, "t")
        self.root_marker = "/qz-escape-%d" % os.getpid()
        self.archive = os.path.join(self.dir, "hostile.qz")
        self.skip = (self.target, self.archive)
        self.before = snapshot(self.dir, self.skip)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def extract(self, records, label, prepare=None):
        """Extracts a container of the records followed by the end marker."""
        return self.extract_bytes(af.container(b"".join(records) + af.END), label, prepare)

    def extract_bytes(self, data, label, prepare=None):
        """Extracts the archive bytes into a fresh box/t (given to prepare first, when given) and
        checks containment and the shape of the outcome; returns (exit code, stdout)."""
        shutil.rmtree(self.target, ignore_errors=True)
        if prepare is not None:
            prepare()
        with open(self.archive, "wb") as f:
            f.write(data)
        rc, out, err = run("-x", native(self.archive), native(self.target), timeout=60)
        self.assertEqual(err, b"", label)
        self.assertIn(rc, (0, 255), label)
        if rc == 0:
            self.assertEqual(out, b"", label)
        else:
            # One of the system's messages, then the usage text.
            self.assertTrue(out.endswith(TAIL), (label, out))
            self.assertRegex(out[:-len(TAIL)], MESSAGE, label)
        self.assertEqual(snapshot(self.dir, self.skip), self.before, label)
        self.assertEqual(sorted(os.listdir(self.box)), ["near.txt", "t"], label)
        self.assertFalse(os.path.lexists(self.root_marker), label)
        return rc, out

    def inside(self):
        """Relative paths of every file extracted under the target."""
        found = set()
        for base, _, files in os.walk(self.target):
            for name in files:
                found.add(os.path.relpath(os.path.join(base, name), self.target).replace(os.sep, "/"))
        return found


class HostileNameTest(Sandbox):
    def names(self):
        ws = os.path.abspath(self.dir).encode()
        win = native(self.dir).encode() if harness.WINDOWS else b"Z:" + ws.replace(b"/", b"\\")
        aside = [ws + b"/aside/abs", win + b"\\aside\\abs", b"\\\\?\\" + win + b"\\aside\\abs",
                 b"\\\\.\\" + win + b"\\aside\\abs", b"\\\\?\\UNC\\localhost\\c$\\abs",
                 b"\\\\localhost\\c$\\abs", b"//server/share/abs", b"\\\\?\\GLOBALROOT\\abs",
                 self.root_marker.encode(), b"\\" + self.root_marker[1:].encode(),
                 b"C:" + self.root_marker.encode(), b"C:x", b"C:..\\x", b"C:/x", b"z:\\x"]
        climbing = [b"..", b"../x", b"../../x", b"..\\x", b"..\\..\\x", b"../..\\../x", b"a/../../x",
                    b"a\\..\\..\\x", b"./../x", b"..//..//x", b"../a/../../x", b"..\\/..\\/x",
                    b".../x", b"..../x", b"...", b"....", b"./.", b"."]
        dots_and_spaces = [b".. ", b"... ", b" ..", b". ", b" ", b"..  ", b".. /x", b"... /x",
                           b". ./x", b"a/.. /x", b" ../x", b"a.", b"a..", b"a ", b"a. ", b"a . .",
                           b"a/.. ./x", b"..\t/x"]
        devices = [b"CON", b"NUL", b"AUX", b"PRN", b"COM1", b"LPT1", b"con", b"nul.txt",
                   b"CON .txt", b"NUL ", b"COM1.", b"lpt1.tar.gz", b"a/NUL", b"CONIN$", b"CONOUT$",
                   b"AUX:"]
        streams = [b"a::$DATA", b"a:b", b"a::$INDEX_ALLOCATION", b"x:$DATA/y"]
        control = [b"\x01", b"a\x1fb", b"a\tb", b"a\x7fb", b"a\x00../../x", b"\x1b[2J"]
        longs = [b"a" * 255, b"d/" + b"b" * 252, "\u00e9".encode() * 127, "\u20ac".encode() * 85,
                 b"x/" * 126 + b"y", b"../" * 84 + b"z"]
        return aside + climbing + dots_and_spaces + devices + streams + control + longs

    def test_nothing_escapes_the_target(self):
        outcomes = {}
        for name in self.names():
            forms = [("file", [af.record(name, data=b"F", terminator=len(name) < 255)])]
            if len(name) < 240:
                forms.append(("directory", [af.record(name + b"/"),
                                            af.record(name + b"/inner", data=b"I")]))
            for form, records in forms:
                label = f"{form} {name!r}"
                with self.subTest(label):
                    rc, out = self.extract(records, label)
                    outcomes[label] = (rc, out[:120], sorted(self.inside()))
        # The matrix is not vacuous: plain climbs land inside, illegal names are refused.
        self.assertEqual(outcomes.get("file b'../../x'", (None,))[0], 0)
        self.assertEqual(outcomes["file b'../../x'"][2], ["x"])
        self.assertEqual(outcomes["file b'a:b'"][0], 255)
        self.assertEqual(outcomes["directory b'..\\\\..\\\\x'"][2], ["x/inner"])

    def test_climbing_names_land_at_their_place_inside(self):
        cases = [
            (b"../../x", "x"),
            (b"a/../../b/c", "b/c"),
            (b"..\\..\\a\\x", "a/x"),
            (b"/abs/x", "abs/x"),
            (b"\\\\server\\share\\x", "server/share/x"),
            (b"\\\\.\\x", "x"),
            (b"....//x", "..../x") if not harness.WINDOWS else (b"./x", "x"),
        ]
        for name, place in cases:
            with self.subTest(name=name):
                records = []
                if "/" in place:
                    records.append(af.record(place.rsplit("/", 1)[0].encode() + b"/"))
                records.append(af.record(name, data=b"F"))
                rc, out = self.extract(records, repr(name))
                self.assertEqual((rc, out), (0, b""))
                self.assertEqual(self.inside(), {place})


class LinkTest(Sandbox):
    """Links that stand below the target are never followed; the target itself may be one."""

    def make_links(self):
        os.makedirs(os.path.join(self.target, "d"))
        for name, to in (("link", "../../aside"), ("d/link", "../../../aside"),
                         ("f", "../../aside/keep.txt"), ("g", "../../aside/new")):
            os.symlink(to, os.path.join(self.target, name))

    def test_links_below_the_target_are_refused(self):
        # (the link refused, below the target; the records)
        cases = [
            ("link", [af.record(b"link/x", data=b"X")]),
            ("link", [af.record(b"link/sub/")]),
            ("d\\link", [af.record(b"d/"), af.record(b"d/link/x", data=b"X")]),
        ]
        if not harness.WINDOWS:
            # Wine shows a unix link to a file as the file itself and a dangling one as missing,
            # so only links to directories can be seen, and refused, under wine.
            cases += [("f", [af.record(b"f", data=b"X")]), ("g", [af.record(b"g", data=b"X")])]
        for refused, records in cases:
            label = repr(records)
            with self.subTest(label):
                rc, out = self.extract(records, label, prepare=self.make_links)
                self.assertEqual(rc, 255)
                place = harness.shown(self.target, refused)
                self.assertTrue(out.startswith(console(
                    f'File error "class FileIOError" on "{place}" : "Windows Error 0x781%: ')), out)

    def test_target_may_be_a_link(self):
        real = os.path.join(self.dir, "real")
        os.makedirs(real)
        link = os.path.join(self.dir, "t-link")
        os.symlink("real", link)
        with open(self.archive, "wb") as f:
            f.write(af.container(af.record(b"d/") + af.record(b"d/x", data=b"X") + af.END))
        self.assertRun(["-x", native(self.archive), native(link)], 0, b"")
        with open(os.path.join(real, "d", "x"), "rb") as f:
            self.assertEqual(f.read(), b"X")


if __name__ == "__main__":
    unittest.main()
