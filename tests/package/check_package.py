"""Makes the package of one build with cpack and checks what it holds: the Debian package of a
Linux build (its control fields, its files, a lintian run without errors, the program it installs)
or the zip of a Windows build (a stripped qzarchive.exe that runs, and the README)."""
import argparse
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

OPTIONS = None


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs).stdout


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="qz-package-", dir=OPTIONS.build)
        run(OPTIONS.cpack, "-B", cls.scratch, cwd=OPTIONS.build)
        cls.made = sorted(name for name in os.listdir(cls.scratch) if not name.startswith("_"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def package(self, name):
        self.assertEqual(self.made, [name])
        return os.path.join(self.scratch, name)

    def check_version(self, command):
        out = run(*command, "--version").decode("ascii").replace("\r\n", "\n")
        self.assertRegex(out, rf"^qzarchive {re.escape(OPTIONS.version)}\nzlib 1\.[0-9.]+\n$")

    def test_debian_package(self):
        if OPTIONS.kind != "deb":
            self.skipTest("a Linux build makes a Debian package")
        deb = self.package(f"qzarchive_{OPTIONS.version}_amd64.deb")
        info = run("dpkg-deb", "--info", deb).decode()
        for field in ("Package: qzarchive", f"Version: {OPTIONS.version}",
                      "Architecture: amd64", "Section: utils"):
            self.assertRegex(info, rf"(?m)^ {re.escape(field)}$")
        depends = re.search(r"(?m)^ Depends: (.*)$", info).group(1)
        for library in ("libc6", "libstdc++6", "zlib1g"):
            self.assertIn(library, depends)
        listing = run("dpkg-deb", "--contents", deb).decode()
        files = sorted(line.split()[-1] for line in listing.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, [
            "./usr/bin/qzarchive",
            "./usr/share/bash-completion/completions/qzarchive",
            "./usr/share/doc/qzarchive/changelog.gz",
            "./usr/share/doc/qzarchive/copyright",
            "./usr/share/man/man1/qzarchive.1.gz",
        ])
        # Errors fail the run; warnings and notes are reported only.
        lintian = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True)
        self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
        root = os.path.join(self.scratch, "root")
        run("dpkg-deb", "-x", deb, root)
        program = os.path.join(root, "usr/bin/qzarchive")
        self.check_version([program])
        self.assertNotIn(b".symtab", run("readelf", "--section-headers", program), "not stripped")
        with gzip.open(os.path.join(root, "usr/share/man/man1/qzarchive.1.gz")) as page:
            with open(os.path.join(OPTIONS.source, "doc/qzarchive.1"), "rb") as source:
                self.assertEqual(page.read(), source.read())
        with open(os.path.join(root, "usr/share/doc/qzarchive/copyright")) as copyright:
            self.assertIn("Copyright: ", copyright.read())

    def test_windows_zip(self):
        if OPTIONS.kind != "zip":
            self.skipTest("a Windows build makes a zip")
        top = f"qzarchive-{OPTIONS.version}-win64"
        with zipfile.ZipFile(self.package(top + ".zip")) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             [f"{top}/README.md", f"{top}/qzarchive.exe"])
            archive.extractall(self.scratch)
        with open(os.path.join(OPTIONS.source, "README.md"), "rb") as source:
            with open(os.path.join(self.scratch, top, "README.md"), "rb") as packed:
                self.assertEqual(packed.read(), source.read())
        program = os.path.join(self.scratch, top, "qzarchive.exe")
        with open(program, "rb") as exe:
            image = exe.read()
        # The COFF header after "PE\0\0": no symbol table left once stripped.
        offset = struct.unpack_from("<I", image, 0x3C)[0]
        self.assertEqual(image[offset:offset + 4], b"PE\0\0")
        symbols, count = struct.unpack_from("<II", image, offset + 12)
        self.assertEqual((symbols, count), (0, 0), "not stripped")
        self.check_version([*OPTIONS.runner, program])


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder to package")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--kind", choices=("deb", "zip"), required=True)
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--runner", default="", help="program that runs a Windows binary")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.runner = [OPTIONS.runner] if OPTIONS.runner else []
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(PackageTest)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
