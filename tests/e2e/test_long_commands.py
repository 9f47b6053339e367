"""The long commands: the everyday jobs of tar, zip and 7z users, one test each, and the tables of
cases per option."""
import os
import subprocess
import time
import unittest
import zlib

import archive_format as af
import harness
from harness import ScratchTestCase, console, native, run

TRY_HELP = "Try 'qzarchive --help' for more information.\n"
OLD = 946684800  # 2000-01-01, older than any archive made here
# An archive a failed --create must leave as it was.
PREVIOUS = af.container(af.record(b"old.txt", data=b"old") + af.END)


def entries(listing):
    """The names of a listing's lines, without the summary."""
    text = listing.decode("utf-8").replace("\r\n", "\n")
    return [line[37:] for line in text.splitlines()[:-1]]


def harness_bytes(test, *args, code=0):
    """Runs the binary in test's scratch folder; checks the exit code; returns (stdout, stderr)
    as written, line feeds untouched."""
    proc = harness.run_program(args, cwd=test.dir, timeout=120)
    test.assertEqual(proc.returncode, code, f"{args}: {proc.stdout!r} {proc.stderr!r}")
    return proc.stdout, proc.stderr


class LongCommandTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.write("src/linux/main.c", b"int main;")
        self.write("src/linux/build/main.o", b"\x7fELF")
        self.write("src/win/app.c", b"app")
        self.write("src/util.o", b"obj")
        self.write("notes.txt", b"notes")

    def qz(self, *args, code=0, stdin=None, **kw):
        """Runs the binary in the scratch folder; checks the exit code; returns (stdout, stderr)
        with line feeds as written."""
        env = {**os.environ, **kw["env"]} if "env" in kw else None
        proc = harness.run_program(args, input=stdin, cwd=self.dir, env=env,
                                   timeout=kw.get("timeout", 120))
        out = proc.stdout.replace(b"\r\n", b"\n")
        err = proc.stderr.replace(b"\r\n", b"\n")
        self.assertEqual(proc.returncode, code, f"{args}: {out!r} {err!r}")
        return out, err

    def listed(self, archive, *names, code=0):
        return entries(self.qz("--list", archive, *names, code=code)[0])

    def tree(self, folder):
        """Every file and folder below folder, as "name" or "name/", with each file's bytes."""
        found = {}
        root = self.path(folder)
        for base, dirs, files in os.walk(root):
            rel = os.path.relpath(base, root).replace(os.sep, "/")
            prefix = "" if rel == "." else rel + "/"
            for d in dirs:
                found[prefix + d + "/"] = None
            for f in files:
                with open(os.path.join(base, f), "rb") as h:
                    found[prefix + f] = h.read()
        return found

    # One test per job.

    def test_restore_one_file_or_one_folder(self):
        self.qz("--create", "s.qz", "src")
        cases = [
            (["src/linux"], ["src/linux/", "src/linux/main.c", "src/linux/build/",
                             "src/linux/build/main.o"]),
            (["src/linux/*"], ["src/linux/main.c", "src/linux/build/", "src/linux/build/main.o"]),
            (["src/win/app.c", "src/util.o"], ["src/win/app.c", "src/util.o"]),
            (["src/*/*.c"], ["src/linux/main.c", "src/win/app.c"]),
        ]
        for n, (names, expected) in enumerate(cases):
            with self.subTest(names=names):
                out = f"o{n}"
                self.qz("--extract", "s.qz", "-C", out, *names)
                got = self.tree(out)
                files = {k: v for k, v in got.items() if v is not None}
                self.assertEqual(files, {e: self.read(e) for e in expected if e[-1] != "/"})
                # The folders above a selected entry are made; nothing else is.
                for name in got:
                    self.assertTrue(any(e.startswith(name) for e in expected), name)

    def test_leave_out_build_outputs(self):
        self.write("excludes.txt", b"# outputs\n\n*.o\r\n")
        expected = ["src/", "src/linux/", "src/linux/main.c", "src/win/", "src/win/app.c"]
        for args in (["--exclude=build", "--exclude", "*.o"],
                     ["--exclude=build", "--exclude-from=excludes.txt"]):
            with self.subTest(args=args):
                self.qz("--create", "s.qz", "src", *args)
                self.assertEqual(sorted(self.listed("s.qz")), expected)
        # Excludes filter reading too.
        self.qz("--create", "all.qz", "src")
        self.assertEqual(sorted(self.listed("all.qz", "--exclude=linux", "--exclude=*.o")),
                         ["src/", "src/win/", "src/win/app.c"])

    def test_several_sources_keep_their_names(self):
        out, err = self.qz("--create", "x.qz", "src/linux", "src/win", "notes.txt", "-v")
        names = ["linux/", "linux/main.c", "linux/build/", "linux/build/main.o", "win/",
                 "win/app.c", "notes.txt"]
        self.assertEqual(sorted(self.listed("x.qz")), sorted(names))
        self.assertEqual(sorted(out.decode().splitlines()), sorted(names))
        self.assertEqual(err, b"")
        self.qz("--extract", "x.qz", "-C", "o")
        self.assertEqual(self.read("o/linux/main.c"), b"int main;")
        self.assertEqual(self.read("o/notes.txt"), b"notes")
        # -C names sources below a folder; the folders above them are stored once, first.
        self.qz("--create", "c.qz", "-C", native(self.path("src")), "linux/build", "win")
        self.assertEqual(self.listed("c.qz"),
                         ["linux/", "linux/build/", "linux/build/main.o", "win/", "win/app.c"])
        self.qz("--create", "d.qz", "-C", "src", ".")
        self.assertEqual(sorted(self.listed("d.qz")), sorted(
            ["linux/", "linux/main.c", "linux/build/", "linux/build/main.o", "win/", "win/app.c",
             "util.o"]))
        # The inner source first: the outer one adds what it left, every entry stored once.
        self.qz("--create", "e.qz", "-C", "src", "linux/build", "linux")
        self.assertEqual(sorted(self.listed("e.qz")),
                         ["linux/", "linux/build/", "linux/build/main.o", "linux/main.c"])
        # After "--" a source named "--" is a file like any other.
        self.write("--", b"dashes")
        self.qz("--create", "f.qz", "--", "--")
        self.assertEqual(self.listed("f.qz"), ["--"])

    def test_sources_that_would_collide_are_refused(self):
        self.write("other/linux/x.c", b"x")
        self.write("old.qz", PREVIOUS)
        cases = [
            (["src/linux", "other/linux"], "src/linux and other/linux would both be stored as "
                                           "linux\n"),
            (["-C", "src", "../notes.txt"], "../notes.txt: a SOURCE given with -C must be a path "
                                            "below its folder\n"),
            (["src", "missing", "--strict"], "missing: no such file or folder\n"),
            # Names in messages stay UTF-8, whatever the ANSI code page holds.
            (["\u65e5\u672c-\u00e9", "--strict"],
             "\u65e5\u672c-\u00e9: no such file or folder\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.qz("--create", "old.qz", *args, code=255),
                                 (b"", ("qzarchive: " + message).encode()))
                self.assertEqual(self.read("old.qz"), PREVIOUS)
        # The same folder twice, or one inside another given, is stored once.
        self.qz("--create", "once.qz", "src/win", "src/win/", "-C", ".")
        self.qz("--create", "once.qz", "-C", "src", "win", "win/app.c", "win")
        self.assertEqual(self.listed("once.qz"), ["win/", "win/app.c"])

    def test_create_replaces_only_an_archive(self):
        bare = af.record(b"old.txt", data=b"old") + af.END
        cases = [
            # The operands of -a given in its order: notes.txt is no archive.
            ("notes.txt", b"notes", False),
            ("long.txt", b"_notes about things\n" * 20, False),
            ("short.txt", b"_\x00", False),
            ("empty.qz", b"", True),
            ("bare.qz", bare, True),
            ("old.qz", af.container(bare), True),
            ("damaged.qz", af.SIGNATURE + b"\xff" * 40, True),
        ]
        for name, content, replaced in cases:
            with self.subTest(name=name):
                self.write(name, content)
                if replaced:
                    self.assertEqual(self.qz("--create", name, "src/win"), (b"", b""))
                    self.assertEqual(self.listed(name), ["win/", "win/app.c"])
                else:
                    self.assertEqual(self.qz("--create", name, "src/win", code=255),
                                     (b"", f"qzarchive: {name} exists and is not an archive\n"
                                           .encode()))
                    self.assertEqual(self.read(name), content)
                    self.assertEqual([n for n in os.listdir(self.dir) if "partial" in n], [])
        # -a replaces what it is given, as before.
        self.qz("-a", "src/win", "notes.txt")
        self.assertEqual(self.listed("notes.txt"), ["app.c"])

    def test_backup_that_meets_an_entry_it_cannot_read(self):
        # A FIFO is no file to store, and a name Windows cannot hold could not be extracted; both
        # systems list them and refuse them, whoever runs the test.
        os.mkfifo(self.path("src/win/pipe"))
        self.write("src/bad:name", b"x")
        long_name = "src/" + "n" * 251  # one byte more than a record holds
        self.write(long_name, b"y")
        self.write("old.qz", PREVIOUS)
        out, err = self.qz("--create", "old.qz", "src", "--strict", code=255)
        self.assertTrue(err.startswith(b"qzarchive: "), err)
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertEqual(self.read("old.qz"), PREVIOUS)
        # Going on is the default; --keep-going says the same.
        for args in ([], ["--keep-going"]):
            with self.subTest(args=args):
                out, err = self.qz("--create", "old.qz", "src", "missing", *args, code=1)
                lines = err.decode().splitlines()
                self.assertEqual(lines[-1], "qzarchive: 4 entries left out", err)
                lines = sorted(lines[:-1])
                self.assertEqual(len(lines), 4, err)
                self.assertEqual(lines, [
                    "qzarchive: missing: left out: no such file or folder",
                    "qzarchive: src/bad:name: left out: a name Windows cannot hold",
                    f"qzarchive: {long_name}: left out: a name longer than a record can hold "
                    "(254 bytes)",
                    "qzarchive: src/win/pipe: left out: a device or FIFO where a file is needed"])
                self.assertEqual(sorted(self.listed("old.qz")), sorted(
                    ["src/", "src/linux/", "src/linux/main.c", "src/linux/build/",
                     "src/linux/build/main.o", "src/win/", "src/win/app.c", "src/util.o"]))
                self.qz("--test", "old.qz")
        # Every thread count gives the same lines in the same order, and the same archive.
        runs = [(self.qz("--create", f"t{n}.qz", "src", "missing", code=1,
                         env={"QZ_THREADS": n}), self.read(f"t{n}.qz")) for n in ("1", "2", "16")]
        self.assertEqual(runs[1], runs[0])
        self.assertEqual(runs[2], runs[0])
        # One entry left out is counted in the singular.
        self.write("other/a", b"a")
        out, err = self.qz("--create", "one.qz", "other", "missing", code=1)
        self.assertEqual(err.decode().splitlines()[-1], "qzarchive: 1 entry left out")

    @unittest.skipUnless(os.environ.get("QZ_FAIL_READ"), "needs the library that fails reads")
    def test_a_file_whose_read_fails_after_its_first_piece(self):
        # The record's length is written with the first piece: the rest is stored as zeros, and
        # the warning says so. With --strict the run fails.
        data = bytes(range(256)) * 4096  # 1 MiB, read in pieces of 256 KiB
        self.write("src/big.bin", data)
        env = {"LD_PRELOAD": os.environ["QZ_FAIL_READ"], "QZ_TEST_FAIL_READ": "/big.bin"}
        out, err = self.qz("--create", "p.qz", "src", "--strict", env=env, code=255)
        self.assertIn(b"big.bin", err)
        self.assertFalse(os.path.exists(self.path("p.qz")))
        out, err = self.qz("--create", "p.qz", "src", env=env, code=1)
        self.assertTrue(err.startswith(
            b"qzarchive: src/big.bin: stored with zeros after a failed read: "), err)
        self.assertEqual(err.count(b"\n"), 1)
        self.qz("--extract", "p.qz", "-C", "o")
        piece = 256 * 1024
        self.assertEqual(self.read("o/src/big.bin"), data[:piece] + bytes(len(data) - piece))
        self.assertEqual(self.read("o/src/linux/main.c"), b"int main;")

    @unittest.skipUnless(os.environ.get("QZ_REMOVE_ON_EXAMINE"),
                         "needs the library that removes entries as they are examined")
    def test_entries_gone_before_their_turn(self):
        # Deleted after their folder was listed: left out; --create says so, -a says nothing.
        every = ["src/", "src/empty/", "src/linux/", "src/linux/build/", "src/linux/build/main.o",
                 "src/linux/main.c", "src/util.o", "src/win/", "src/win/app.c"]
        for gone in ("util.o", "empty"):
            with self.subTest(gone):
                os.makedirs(self.path("src", "empty"), exist_ok=True)
                self.write("src/util.o", b"obj")
                env = {"LD_PRELOAD": os.environ["QZ_REMOVE_ON_EXAMINE"],
                       "QZ_TEST_REMOVE_ON_EXAMINE": gone}
                out, err = self.qz("--create", "g.qz", "src", env=env, code=1)
                self.assertEqual((out, err),
                                 (b"", f"qzarchive: src/{gone}: vanished before it was read\n"
                                  .encode()))
                rest = [name for name in every if not name.startswith("src/" + gone)]
                self.assertEqual(sorted(self.listed("g.qz")), rest)
                os.makedirs(self.path("src", "empty"), exist_ok=True)
                self.write("src/util.o", b"obj")
                self.assertEqual(self.qz("-a", "src", "a.qz", env=env), (b"", b""))
                # -a stores what is below its source.
                self.assertEqual(sorted(entries(self.qz("-l", "a.qz")[0])),
                                 [name[4:] for name in rest[1:]])

    @unittest.skipUnless(os.environ.get("QZ_REMOVE_ON_OPEN"),
                         "needs the library that removes files as they are opened")
    def test_single_source_gone_at_its_open(self):
        # Deleted after its checks (its second open: the first asks its identity), before it is
        # read: -a fails as for a missing source and leaves no archive; --create says it is gone
        # and stores the rest.
        env = {"LD_PRELOAD": os.environ["QZ_REMOVE_ON_OPEN"], "QZ_TEST_REMOVE_ON_OPEN": "notes.txt",
               "QZ_TEST_REMOVE_AT_OPEN": "2"}
        missing = self.qz("-a", "absent.txt", "m.qz", code=255)
        self.assertEqual(self.qz("-a", "notes.txt", "a.qz", env=env, code=255), missing)
        self.assertFalse(os.path.exists(self.path("a.qz")))
        self.write("notes.txt", b"notes")
        out, err = self.qz("--create", "c.qz", "notes.txt", "src/util.o", env=env, code=1)
        self.assertEqual((out, err), (b"", b"qzarchive: notes.txt: vanished before it was read\n"))
        self.assertEqual(self.listed("c.qz"), ["util.o"])

    def test_through_a_pipe(self):
        archive, err = self.qz("--create", "-", "src", "-v")
        self.assertEqual(err.decode().count("\n"), 8)  # verbose lines beside the archive
        self.assertEqual(archive[:8], af.SIGNATURE)
        self.qz("--extract", "-", "-C", "o", stdin=archive)
        self.assertEqual(self.tree("o/src"), self.tree("src"))
        self.assertEqual(entries(self.qz("--list", "-", "src/win", stdin=archive)[0]),
                         ["src/win/", "src/win/app.c"])
        self.qz("--test", "-", stdin=archive)
        # A cut stream fails as a cut file does, and leaves no file it began.
        out, err = self.qz("--extract", "-", "-C", "cut", stdin=archive[:len(archive) // 2],
                           code=255)
        self.assertEqual(out, b"")
        self.assertTrue(err.startswith(b"qzarchive: "), err)

    def test_speed_against_size(self):
        self.write("text.txt", b"".join(b"line %d of some text\n" % (i % 977)
                                        for i in range(100000)))
        sizes = {}
        for level in (0, 1, 9):
            self.qz("--create", f"l{level}.qz", f"--level={level}", "text.txt")
            sizes[level] = os.path.getsize(self.path(f"l{level}.qz"))
            self.qz("--extract", f"l{level}.qz", "-C", f"o{level}")
            self.assertEqual(self.read(f"o{level}/text.txt"), self.read("text.txt"))
        self.assertGreater(sizes[0], os.path.getsize(self.path("text.txt")))
        self.assertLess(sizes[9], sizes[1])

    def test_restore_without_touching_newer_files(self):
        self.qz("--create", "n.qz", "notes.txt")
        cases = [
            # option, the existing file's time, what it holds afterwards, verbose line
            ([], OLD, b"notes", "notes.txt"),
            # A file this run could not write is kept as well.
            (["--skip-old-files", "read-only"], OLD, b"mine", "notes.txt (existing file kept)"),
            ([], time.time() + 3600, b"notes", "notes.txt"),
            (["--skip-old-files"], OLD, b"mine", "notes.txt (existing file kept)"),
            (["--keep-newer-files"], OLD, b"notes", "notes.txt"),
            (["--keep-newer-files"], time.time() + 3600, b"mine", "notes.txt (existing file kept)"),
            (["--overwrite"], time.time() + 3600, b"notes", "notes.txt"),
        ]
        for n, (option, mtime, content, line) in enumerate(cases):
            with self.subTest(option=option, mtime=mtime):
                path = self.write(f"r{n}/notes.txt", b"mine")
                os.utime(path, (mtime, mtime))
                if "read-only" in option:
                    os.chmod(path, 0o444)
                    option = option[:1]
                out, err = self.qz("--extract", "n.qz", "-C", f"r{n}", "-v", *option)
                self.assertEqual((out, err), ((line + "\n").encode(), b""))
                self.assertEqual(self.read(f"r{n}/notes.txt"), content)

    def test_restore_over_read_only_files(self):
        # As over a git clone's pack files: replaced, and read-only again; -x refuses them.
        self.write("pack/objects.pack", b"new pack")
        self.write("pack/other.txt", b"new other")
        self.qz("--create", "p.qz", "pack")
        for option in ([], ["--overwrite"]):
            with self.subTest(option=option):
                target = f"o{len(option)}"
                old = self.write(f"{target}/pack/objects.pack", b"old pack")
                os.chmod(old, 0o444)
                self.assertEqual(self.qz("--extract", "p.qz", "-C", target, *option), (b"", b""))
                self.assertEqual(self.read(f"{target}/pack/objects.pack"), b"new pack")
                self.assertEqual(self.read(f"{target}/pack/other.txt"), b"new other")
                self.assertEqual(os.stat(old).st_mode & 0o222, 0)
                self.assertEqual(sorted(os.listdir(self.path(target, "pack"))),
                                 ["objects.pack", "other.txt"])

    def test_failed_restore_leaves_the_target_as_it_was(self):
        import random
        noise = random.Random(37)
        for i in range(6):
            self.write(f"src/big/part{i}.bin", noise.randbytes(200000))
        self.qz("--create", "b.qz", "src")
        whole = self.read("b.qz")
        flipped = bytearray(whole)
        flipped[len(whole) // 2] ^= 0x55
        self.write("cut.qz", whole[:len(whole) * 3 // 5])
        self.write("flipped.qz", bytes(flipped))
        undone = "qzarchive: the target is as it was: what this run made is removed"
        for archive in ("cut.qz", "flipped.qz"):
            for threads in ("1", "2", "16"):
                with self.subTest(archive=archive, threads=threads):
                    env = {"QZ_THREADS": threads}
                    self.write("o/src/linux/main.c", b"old")
                    self.write("o/mine.txt", b"mine")
                    before = self.tree("o")
                    out, err = self.qz("--extract", archive, "-C", "o", code=255, env=env)
                    self.assertEqual(err.decode().splitlines()[0], undone, err)
                    self.assertEqual(self.tree("o"), before)
                    out, err = self.qz("--extract", archive, "-C", "new", code=255, env=env)
                    self.assertFalse(os.path.exists(self.path("new")))
        # --salvage keeps what came before the failure, and says where it stopped.
        out, err = self.qz("--extract", "cut.qz", "--salvage", "-C", "s", code=255)
        self.assertTrue(err.decode().startswith("qzarchive: stopped at src/"), err)
        self.assertTrue(err.decode().splitlines()[0].endswith(
            ": what was extracted is kept, unverified"), err)
        kept, source = self.tree("s/src"), self.tree("src")
        self.assertTrue(any(data for data in kept.values()), kept.keys())
        for name, data in kept.items():
            self.assertTrue(data is None or source[name].startswith(data), name)

    @unittest.skipUnless(os.environ.get("QZ_SLOW_CREATE"),
                         "needs the library that slows creates (Linux build)")
    def test_interrupted_restore_leaves_the_target_as_it_was(self):
        # The signal comes while b/slow.bin has just been made and is still open, before the
        # run has heard of it: new folders and files go, the existing files stay as they were.
        import signal
        records = [b"a/", b"a/old.txt", b"a/new.txt", b"b/", b"b/c/", b"b/c/new.txt",
                   b"b/slow.bin", b"b/after.txt", b"d/", b"d/last.txt"]
        data = {n: b"new " + n for n in records if not n.endswith(b"/")}
        self.write("i.qz", af.container(b"".join(af.record(n, data=data.get(n, b""))
                                                 for n in records) + af.END))
        undone = b"qzarchive: interrupted: the target is as it was: what this run made is removed\n"
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for threads in ("1", "4"):
                for target in ("old", "fresh"):
                    with self.subTest(sig=sig.name, threads=threads, target=target):
                        folder = self.path(f"{target}-{sig.name}-{threads}")
                        if target == "old":
                            self.write(os.path.join(folder, "a", "old.txt"), b"old")
                            self.write(os.path.join(folder, "mine.txt"), b"mine")
                        before = self.tree(folder) if target == "old" else None
                        result = harness.interrupt_during_create(
                            ["--extract", self.path("i.qz"), "-C", folder], sig, "slow.bin",
                            self.path(f"log-{target}-{sig.name}-{threads}"),
                            env={"QZ_THREADS": threads})
                        self.assertEqual(result, (255, b"", undone))
                        if target == "old":
                            self.assertEqual(self.tree(folder), before)
                        else:
                            self.assertFalse(os.path.exists(folder))
        # A list of what was made that outgrew memory (past 1 MiB of names) goes on in a file of
        # its own in the target: it goes too, with every entry it lists.
        many = [b"m/" + b"%04d" % i + b"x" * 236 for i in range(4500)]
        self.write("many.qz", af.container(b"".join(af.record(n) for n in [b"m/", *many]) +
                                           af.record(b"slow.bin", data=b"slow") + af.END))
        folder = self.path("many")
        self.write(os.path.join(folder, "mine.txt"), b"mine")
        result = harness.interrupt_during_create(
            ["--extract", self.path("many.qz"), "-C", folder], signal.SIGTERM, "slow.bin",
            self.path("log-many"), env={"QZ_THREADS": "4"})
        self.assertEqual((result, self.tree("many")), ((255, b"", undone), {"mine.txt": b"mine"}))
        # --salvage keeps what it made, says where it stopped, and keeps the existing files.
        folder = self.path("salvaged")
        self.write(os.path.join(folder, "a", "old.txt"), b"old")
        code, out, err = harness.interrupt_during_create(
            ["--extract", self.path("i.qz"), "--salvage", "-C", folder], signal.SIGINT,
            "slow.bin", self.path("log-salvage"), env={"QZ_THREADS": "1"})
        self.assertEqual((code, out, err), (255, b"", b"qzarchive: interrupted: stopped at "
                                            b"b/slow.bin: what was extracted is kept, unverified\n"))
        kept = self.tree("salvaged")
        self.assertEqual({n: kept.get(n) for n in ("a/old.txt", "a/new.txt", "b/c/new.txt")},
                         {"a/old.txt": b"old", "a/new.txt": data[b"a/new.txt"],
                          "b/c/new.txt": data[b"b/c/new.txt"]})
        self.assertNotIn("b/after.txt", kept)
        self.assertFalse([n for n in kept if n.endswith(".partial")], kept)

    def test_files_of_any_length_need_no_option(self):
        # Each record's length field is as long as its length needs: 4 bytes here, 8 from 4 GiB
        # on (the large tests check that one).
        self.qz("--create", "f.qz", "notes.txt")
        with open(self.path("f.qz"), "rb") as f:
            content = zlib.decompress(f.read()[12:])
        self.assertEqual(content[:12], b"_\x0anotes.txt\0")

    def test_names_beyond_the_ansi_code_page(self):
        # The long commands read their arguments as UTF-16 on Windows.
        name = "\u65e5\u672c\u8a9e-\u00e9.txt"
        self.write(name, b"text")
        self.qz("--create", "u.qz", name)
        self.assertEqual(self.listed("u.qz", name), [name])
        self.qz("--extract", "u.qz", "-C", "o", name)
        self.assertEqual(self.read(os.path.join("o", name)), b"text")

    def test_no_archive_on_a_terminal(self):
        import pty
        leader, follower = pty.openpty()
        try:
            for args, message in (
                    (["--create", "-", "src"], "refusing to write an archive to a terminal"),
                    (["--list", "-"], "refusing to read an archive from a terminal")):
                with self.subTest(args=args):
                    proc = subprocess.run(harness.RUNNER + [harness.EXE, *args], cwd=self.dir,
                                          stdin=follower, stdout=follower,
                                          stderr=subprocess.PIPE, timeout=120)
                    self.assertEqual(proc.returncode, 255)
                    self.assertEqual(proc.stderr.replace(b"\r\n", b"\n"),
                                     f"qzarchive: {message}\n".encode())
        finally:
            os.close(leader)
            os.close(follower)

    # The tables of cases.

    def test_names_and_not_found(self):
        self.qz("--create", "s.qz", "src", "notes.txt")
        cases = [
            (["notes.txt"], ["notes.txt"], []),
            (["src/win/"], ["src/win/", "src/win/app.c"], []),
            (["./notes.txt"], ["notes.txt"], []),
            (["main.c"], [], ["main.c"]),          # from the start of the name only
            (["src/lin"], [], ["src/lin"]),        # whole names only
            (["src/?in", "nope*", "notes.txt"], ["src/win/", "src/win/app.c", "notes.txt"],
             ["nope*"]),
        ]
        for names, expected, missing in cases:
            with self.subTest(names=names):
                code = 1 if missing else 0
                out, err = self.qz("--list", "s.qz", *names, code=code)
                self.assertEqual(sorted(entries(out)), sorted(expected))
                self.assertEqual(err.decode(), "".join(
                    f"qzarchive: {m}: not found in archive\n" for m in missing))
                out, err = self.qz("--extract", "s.qz", "-C", "x", *names, code=code)
                self.assertEqual(err.decode(), "".join(
                    f"qzarchive: {m}: not found in archive\n" for m in missing))

    def test_excludes(self):
        self.qz("--create", "s.qz", "src", "notes.txt")
        cases = [
            (["--exclude=*.o"], ["src/", "src/linux/", "src/linux/main.c", "src/linux/build/",
                                 "src/win/", "src/win/app.c", "notes.txt"]),
            (["--exclude=src/linux"], ["src/", "src/win/", "src/win/app.c", "src/util.o",
                                       "notes.txt"]),
            (["--exclude=linux/build"], ["src/", "src/linux/", "src/linux/main.c",
                                         "src/linux/build/", "src/linux/build/main.o",
                                         "src/win/", "src/win/app.c", "src/util.o",
                                         "notes.txt"]),  # a pattern with / is anchored
            (["--exclude=src"], ["notes.txt"]),
            (["--exclude=[mn]*"], ["src/", "src/linux/", "src/linux/build/", "src/win/",
                                   "src/win/app.c", "src/util.o"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(sorted(self.listed("s.qz", *args)), sorted(expected))

    def test_leave_out_version_control(self):
        for name in (".git/HEAD", ".git/objects/pack/p.pack", ".gitignore", "sub/.svn/entries",
                     "sub/CVS/Root", "sub/{arch}/x", "sub/.hgtags"):
            self.write("proj/" + name, b"vc")
        self.write("proj/sub/git.c", b"kept")
        expected = ["proj/", "proj/sub/", "proj/sub/git.c"]
        self.qz("--create", "p.qz", "proj", "--exclude-vcs")
        self.assertEqual(sorted(self.listed("p.qz")), expected)
        # Reading leaves them out as well.
        self.qz("--create", "all.qz", "proj")
        self.assertIn("proj/sub/{arch}/x", self.listed("all.qz"))
        self.assertEqual(sorted(self.listed("all.qz", "--exclude-vcs")), expected)
        self.qz("--extract", "all.qz", "-C", "x", "--exclude-vcs")
        self.assertEqual(sorted(self.tree("x")), expected)

    def test_strip_leading_folders(self):
        self.qz("--create", "s.qz", "src", "notes.txt")
        cases = [
            (["--strip-components=1"], {"linux/": None, "linux/main.c": b"int main;",
                                        "linux/build/": None, "linux/build/main.o": b"\x7fELF",
                                        "win/": None, "win/app.c": b"app", "util.o": b"obj"}),
            (["--strip-components", "2"], {"main.c": b"int main;", "build/": None,
                                           "build/main.o": b"\x7fELF", "app.c": b"app"}),
            # NAMEs and excludes match the stored names.
            (["--strip-components=2", "src/linux", "--exclude=src/linux/build"],
             {"main.c": b"int main;"}),
            (["--strip-components=4"], {}),
            (["--strip-components=0", "notes.txt"], {"notes.txt": b"notes"}),
        ]
        for n, (args, expected) in enumerate(cases):
            with self.subTest(args=args):
                self.qz("--extract", "s.qz", "-C", f"o{n}", *args)
                self.assertEqual(self.tree(f"o{n}"), expected)
                out, _ = self.qz("--list", "s.qz", *args)
                self.assertEqual(sorted(entries(out)), sorted(expected))
                files = [v for v in expected.values() if v is not None]
                self.assertTrue(out.decode().endswith(
                    f"{len(files)} files, {len(expected) - len(files)} folders, "
                    f"{sum(map(len, files))} bytes\n"), out)

    def test_sources_from_a_list(self):
        self.write("list.txt", b"\xef\xbb\xbfsrc/win\r\n\nnotes.txt\n")
        self.write("list0", b"src/win\0notes.txt\0")
        expected = ["win/", "win/app.c", "notes.txt"]  # each under its last name
        cases = [
            (["-T", "list.txt"], None),
            (["--files-from=list0", "--null"], None),
            (["-T-"], b"src/win\nnotes.txt"),
            (["src/win", "--files-from", "-", "--null"], b"notes.txt\0"),
        ]
        for n, (args, stdin) in enumerate(cases):
            with self.subTest(args=args):
                self.qz("--create", f"l{n}.qz", *args, stdin=stdin)
                self.assertEqual(sorted(self.listed(f"l{n}.qz")), sorted(expected))
        # NAMEs from a list; an empty list selects nothing.
        self.write("names.txt", b"win/app.c\nnope\n")
        out, err = self.qz("--list", "l0.qz", "-T", "names.txt", code=1)
        self.assertEqual(entries(out), ["win/app.c"])
        self.assertEqual(err, b"qzarchive: nope: not found in archive\n")
        self.qz("--extract", "l0.qz", "-C", "x", "-T-", stdin=b"notes.txt\n")
        self.assertEqual(self.tree("x"), {"notes.txt": b"notes"})
        self.write("empty.txt")
        self.assertEqual(self.listed("l0.qz", "-T", "empty.txt"), [])
        _, err = self.qz("--create", "e.qz", "-T", "empty.txt", code=255)
        self.assertEqual(err.decode(), "qzarchive: --create: no source given\n" + TRY_HELP)
        _, err = self.qz("--create", "e.qz", "-T", "missing.txt", code=255)
        self.assertEqual(err, b"qzarchive: missing.txt: no such file or folder\n")
        self.assertFalse(os.path.exists(self.path("e.qz")))

    def test_print_files_to_standard_output(self):
        self.write("src/win/crlf.txt", b"one\r\ntwo\n\x00\xff\x1a")
        self.qz("--create", "s.qz", "src")
        before = sorted(os.listdir(self.dir))
        records = af.parse(af.content_of(self.read("s.qz")))
        cases = [
            (["src/win/crlf.txt"], b"one\r\ntwo\n\x00\xff\x1a"),
            (["src/win"], b"".join(r[3] for r in records if r[0].startswith(b"src/win/"))),
            (["src/linux", "--exclude=build"], b"int main;"),
            ([], b"".join(r[3] for r in records)),  # in archive order
        ]
        for names, expected in cases:
            with self.subTest(names=names):
                out, err = harness_bytes(self, "--extract", "s.qz", "-O", *names)
                self.assertEqual(out, expected)
                self.assertEqual(err, b"")
        out, err = harness_bytes(self, "--extract", "--to-stdout", "s.qz", "src/win/app.c", "-v")
        self.assertEqual((out, err.replace(b"\r\n", b"\n")), (b"app", b"src/win/app.c\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), before)  # nothing written to disk
        # The archive is still read whole: a cut one fails, after the bytes before the cut.
        self.write("cut.qz", af.record(b"a", data=b"first") + af.record(b"b", length=9, data=b"sec"))
        out, err = harness_bytes(self, "--extract", "cut.qz", "-O", code=255)
        self.assertEqual(out, b"firstsec")
        self.assertEqual(err.replace(b"\r\n", b"\n"), b"qzarchive: cut.qz: cut short\n")
        self.assertFalse(os.path.exists(self.path("a")))

    def test_folders_get_their_stored_times(self):
        first, second = b"Sat, 03 Feb 2001 04:05:06 +0000", b"Sun, 04 Feb 2001 04:05:08 +0000"
        # d/s/h comes after e/: a folder's entries apart, as qzarchive never writes them.
        records = (af.record(b"d/", time=first) + af.record(b"d/s/", time=second) +
                   af.record(b"d/s/f", data=b"x") + af.record(b"d/g", data=b"y") +
                   af.record(b"e/", time=second) + af.record(b"d/s/h", data=b"z"))
        self.write("t.qz", af.container(records + af.END))
        stored = {"d": 981173106, "d/s": 981259508, "e": 981259508}

        def times(folder):
            return {name: int(os.stat(self.path(folder, name)).st_mtime) for name in stored}

        self.qz("--extract", "t.qz", "-C", "o")
        self.assertEqual(times("o"), stored)
        # Over the files of an earlier run: their new versions are renamed in at the end, and
        # the folders get their times after that.
        for name in stored:
            os.utime(self.path("o", name))
        self.qz("--extract", "t.qz", "-C", "o")
        self.assertEqual(times("o"), stored)
        # The short form leaves folders with the time of their making.
        run("-x", "t.qz", "short", cwd=self.dir)
        self.assertTrue(all(t > OLD for t in times("short").values()), times("short"))

    def test_compare_with_the_disk(self):
        big = bytes(range(256)) * (10 << 10)  # 2.5 MiB: compared in pieces
        self.write("big.bin", big)
        self.qz("--create", "s.qz", "src", "notes.txt", "big.bin")

        def retime(path, seconds):
            os.utime(path, (seconds, seconds))

        def same_time(path, change):
            stat = os.stat(path)
            change(path)
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))

        def rewrite(data):
            return lambda path: open(path, "wb").write(data)

        def into_folder(path):
            os.remove(path)
            os.mkdir(path)

        def into_file(path):
            for name in os.listdir(path):
                os.remove(os.path.join(path, name))
            os.rmdir(path)
            open(path, "wb").close()

        cases = [
            (None, None, [], ""),
            ("notes.txt", os.remove, [], "notes.txt: not on disk\n"),
            ("src/win", into_file, [], "src/win/: not a folder on disk\n"
                                           "src/win/app.c: not on disk\n"),
            ("notes.txt", into_folder, [], "notes.txt: not a file on disk\n"),
            ("notes.txt", rewrite(b"note"), [], "notes.txt: size differs\n"),
            ("notes.txt", lambda p: same_time(p, rewrite(b"NOTES")), [],
             "notes.txt: contents differ\n"),
            ("big.bin", lambda p: same_time(p, rewrite(big[:-1] + b"?")), [],
             "big.bin: contents differ\n"),
            ("notes.txt", lambda p: retime(p, os.stat(p).st_mtime + 2), [],
             "notes.txt: time differs\n"),
            # Times compare to the even second, as extraction sets them.
            ("notes.txt", lambda p: retime(p, os.stat(p).st_mtime + 1.5), [], ""),
            # Only what the NAMEs select and the excludes leave.
            ("notes.txt", os.remove, ["src", "--exclude=*.o"], ""),
            ("src/linux/main.c", os.remove, ["src/linux/main.c", "notes.txt"],
             "src/linux/main.c: not on disk\n"),
        ]
        for n, (name, change, args, expected) in enumerate(cases):
            with self.subTest(name=name, args=args):
                folder = f"c{n}"
                self.qz("--extract", "s.qz", "-C", folder)
                if change:
                    change(self.path(folder, *name.split("/")))
                out, err = self.qz("--compare", "s.qz", f"-C{folder}", *args,
                                   code=1 if expected else 0)
                self.assertEqual((out.decode(), err), (expected, b""))
        # The other spellings, the current folder, and a NAME not found.
        os.remove(self.path("notes.txt"))
        out, err = self.qz("-d", "s.qz", "notes.txt", "nope", code=1)
        self.assertEqual((out, err), (b"notes.txt: not on disk\n",
                                      b"qzarchive: nope: not found in archive\n"))
        self.assertEqual(self.qz("--diff", "s.qz", "src")[0], b"")
        # The archive is still read whole: a damaged one fails.
        archive = bytearray(self.read("s.qz"))
        self.write("cut.qz", bytes(archive[:len(archive) - 6]))
        out, err = self.qz("--compare", "cut.qz", "-C", "c0", code=255)
        self.assertEqual(err, b"qzarchive: cut.qz: cut short\n")

    def test_refused_command_lines(self):
        self.qz("--create", "s.qz", "notes.txt")
        self.write("text.txt", b"no archive, but long enough to be read as one")
        cases = [
            (["--extract", "s.qz", "--bogus"], "unrecognized option '--bogus'\n" + TRY_HELP),
            (["--create", "x.qz"], "--create: no source given\n" + TRY_HELP),
            (["--list"], "--list: no archive given\n" + TRY_HELP),
            (["--extract", "s.qz", "--level=3"],
             "option '--level' is not one of --extract\n" + TRY_HELP),
            (["--extract", "missing.qz"], "missing.qz: no such file or folder\n"),
            (["--test", "text.txt"], "text.txt: not an archive\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                out, err = self.qz(*args, code=255)
                self.assertEqual(out, b"")
                first, _, rest = message.partition("\n")
                self.assertEqual(err.decode(), "qzarchive: " + first + "\n" + rest)
        self.assertFalse(os.path.exists(self.path("x.qz")))

    def test_help_shows_the_long_commands(self):
        out, err = self.qz("--extract", "--help")
        self.assertEqual(out, (harness.USAGE + "\n" + harness.HELP_LINES + "\n").encode())
        self.assertIn(b"qzarchive --create  [OPTION...] ARCHIVE SOURCE...", out)
