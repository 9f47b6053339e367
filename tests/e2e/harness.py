"""Runs the built qzarchive as a user would and checks what it prints."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

EXE = None       # path of the binary under test
RUNNER = []      # command prefix, e.g. the wine wrapper for the Windows build
WINDOWS = False  # the Windows C runtime prints every line feed as CR LF

USAGE = (
    "Usage:\n"
    "  qzarchive -a[64][u]  <source file or directory> <name of archive>\n"
    "  qzarchive -x         <source archive> <target directory>\n"
    "Where:\n"
    "  -a     creates an archive with 32-bit file lengths and ANSI file names\n"
    "  -au    creates an archive with 32-bit file lengths and UTF-8 file names\n"
    "  -a64   creates an archive with 64-bit file lengths and ANSI file names\n"
    "  -a64u  creates an archive with 64-bit file lengths and UTF-8 file names\n"
    "  -x     extracts an existing archive"
)

# What help prints after the usage text.
HELP_LINES = (
    "Also:\n"
    "  qzarchive -l         <archive>\n"
    "  qzarchive -t         <archive>\n"
    "  qzarchive -h         (or --help, /?)\n"
    "  qzarchive --version\n"
    "Where:\n"
    "  -l     lists an archive: each entry's time (UTC), length and name\n"
    "  -t     tests an archive: reads it whole as -x would, writing nothing\n"
    "  -h     prints this text\n"
    "  --version  prints the version of qzarchive and of zlib\n"
    "Long commands:\n"
    "  qzarchive --create  [OPTION...] ARCHIVE SOURCE...\n"
    "  qzarchive --extract [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --list    [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --test    [OPTION...] ARCHIVE [NAME...]\n"
    "  qzarchive --compare [OPTION...] ARCHIVE [NAME...]   (also --diff, -d)\n"
    "Where:\n"
    "  --create   stores each SOURCE under its last name (with -C, under its name below DIR)\n"
    "  --extract  extracts the whole archive, or each NAME and everything below it\n"
    "  --list     lists the entries, or those NAMEs select\n"
    "  --test     reads the whole archive and checks it, writing nothing\n"
    "  --compare  reads it whole as --test does and compares each entry with the disk (below\n"
    "             -C DIR): a line for each that differs, exit 1 when any does\n"
    "  ARCHIVE - is standard input, or standard output for --create\n"
    "Options:\n"
    "  -C, --directory=DIR   create: SOURCEs are named below DIR; extract: into DIR; compare:\n"
    "                        with DIR (default .)\n"
    "  --exclude=PATTERN     leave out matching entries (repeatable); a PATTERN without / matches\n"
    "                        any one name in a path, one with / the path from its start\n"
    "  --exclude-from=FILE   one PATTERN per line of FILE; blank lines and # lines ignored\n"
    "  --exclude-vcs         leave out what version control keeps (.git, .svn, CVS, ...)\n"
    "  -T, --files-from=FILE more SOURCEs (create) or NAMEs, one per line of FILE (- standard\n"
    "                        input)\n"
    "  --null                -T: the items of FILE end at NUL bytes, not at line ends\n"
    "  --level=N             create: compression level, 0 (none, fastest) to 9 (smallest)\n"
    "  --strip-components=N  extract, list: drop the first N components of every stored name;\n"
    "                        an entry with no more is left out\n"
    "  --keep-going          create (the default): leave out what cannot be stored, warn,\n"
    "                        finish (exit 1)\n"
    "  --strict              create: stop at the first entry that cannot be stored (exit 255)\n"
    "  -O, --to-stdout       extract: the selected files' bytes to standard output, in archive\n"
    "                        order; nothing is written to disk\n"
    "  --skip-old-files      extract: leave existing files as they are\n"
    "  --keep-newer-files    extract: leave existing files that are newer than the stored ones\n"
    "  --overwrite           extract: write over existing files in place as they come; needs no\n"
    "                        room for a second copy, but a damaged archive leaves them changed\n"
    "  --salvage             extract: on a failure keep what was extracted, and say where it\n"
    "                        stopped (default: remove what the run made)\n"
    "  -v, --verbose         one line per entry stored, extracted, tested, compared or skipped\n"
    "  --                    ends the options\n"
    "Examples:\n"
    "  qzarchive --extract -O s.qz src/main.c | less\n"
    "  qzarchive --extract --strip-components=1 s.qz -C out\n"
    "  qzarchive --create --exclude-vcs s.qz proj\n"
    "  find src -name '*.c' -print0 | qzarchive --create --null -T - c.qz\n"
    "  qzarchive --compare s.qz -C /home/me\n"
    "  qzarchive --create --strict home.qz /home/me\n"
    "Exit codes: 0 done, 1 done with warnings (entries left out, NAMEs not found) or\n"
    "differences found (--compare), 255 failed."
)


def native(path):
    """A local path as the binary under test takes it (wine maps / to the drive Z:)."""
    if WINDOWS:
        return "Z:" + os.path.abspath(path).replace("/", "\\")
    return path


def shown(path, *names):
    """A location as messages show it: the path as given to the binary, then the names joined by
    the backslash the program puts between components, which the POSIX build shows as "/"."""
    text = "\\".join([native(path), *names])
    return text if WINDOWS else text.replace("\\", "/")


def run_program(args, input=None, **options):
    """subprocess.run of the binary with args, output captured; input: bytes for its standard
    input (else none). Under wine, a start that ends with exit code 1 and no output at all is
    retried once: the program never ends so (every exit with 1 prints why), but wine now and then
    does, without running it, when many tests start it at once."""
    for attempt in (1, 2):
        proc = subprocess.run(RUNNER + [EXE, *args], input=input,
                              stdin=None if input is not None else subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
        if not (RUNNER and attempt == 1 and proc.returncode == 1 and not proc.stdout and
                not proc.stderr):
            return proc
        print(f"wine ended {args!r} with 1 and no output; running it again", file=sys.stderr)
    return proc


def run(*args, timeout=120, cwd=None, env=None):
    """Runs the binary with the arguments (in cwd when given, env added to the environment);
    returns (exit code, stdout bytes, stderr bytes)."""
    proc = run_program(args, timeout=timeout, cwd=cwd,
                       env=None if env is None else {**os.environ, **env})
    return proc.returncode, proc.stdout, proc.stderr


def interrupt_when_logged(args, sig, shim, log, settings):
    """Runs the binary natively with the shim preloaded (settings: its environment variables),
    sends sig once the shim has begun to write the file log, and returns (exit code, stdout,
    stderr)."""
    env = {**os.environ, "LD_PRELOAD": shim, **settings}
    proc = subprocess.Popen([EXE, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    deadline = time.monotonic() + 60
    while not os.path.exists(log) and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.002)
    if proc.poll() is None:
        proc.send_signal(sig)
    out, err = proc.communicate(timeout=120)
    return proc.returncode, out, err


def interrupt_during_rename(args, sig, log, wait_ms=300):
    """Runs the binary with renames of ".partial" files slowed by the shim named in
    QZ_SLOW_RENAME, sends sig once the first such rename has begun (interrupt_when_logged)."""
    return interrupt_when_logged(args, sig, os.environ["QZ_SLOW_RENAME"], log,
                                 {"QZ_TEST_SLOW_RENAME": str(wait_ms), "QZ_TEST_RENAME_LOG": log})


def interrupt_during_create(args, sig, name, log, wait_ms=300, env=None):
    """Runs the binary with the creation of a new file called name slowed by the shim named in
    QZ_SLOW_CREATE: sig comes once such a file exists, before its creator has returned."""
    return interrupt_when_logged(args, sig, os.environ["QZ_SLOW_CREATE"], log,
                                 {"QZ_TEST_SLOW_CREATE": str(wait_ms), "QZ_TEST_CREATE_LOG": log,
                                  "QZ_TEST_SLOW_CREATE_NAME": name, **(env or {})})


def console(text):
    """The bytes that the program's text reaches stdout as, on this platform."""
    data = text.encode("utf-8")
    return data.replace(b"\n", b"\r\n") if WINDOWS else data


def failure_output(message):
    """What the driver prints for a failure: its text, a line feed, the usage text, a line feed."""
    return console(message + "\n" + USAGE + "\n")


class ProgramTestCase(unittest.TestCase):
    def assertRun(self, args, code, stdout):
        """Runs with args and checks the exit code, stdout byte for byte, and an empty stderr."""
        rc, out, err = run(*args)
        self.assertEqual(out, stdout, f"stdout of {args!r}")
        self.assertEqual(rc, code, f"exit code of {args!r}")
        self.assertEqual(err, b"", f"stderr of {args!r}")


class ScratchTestCase(ProgramTestCase):
    """A fresh scratch folder per test, removed afterwards even where a test took rights away."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qz-e2e-")

    def tearDown(self):
        for mounted in getattr(self, "mounted_file_systems", []):
            subprocess.run(["umount", mounted])
        for base, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                try:
                    os.chmod(os.path.join(base, name), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, relative, data=b""):
        """Writes data to a file below the scratch folder, making its folders; returns its path."""
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def small_file_system(self, relative, size):
        """Mounts a tmpfs of size (as mount takes it, "1m") at a new folder below the scratch
        folder, unmounted before the scratch folder goes; returns its path. Skips the test where no such
        mount can be made."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        full = self.path(relative)
        os.makedirs(full)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", full],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no tmpfs mount here")
        self.mounted_file_systems = getattr(self, "mounted_file_systems", []) + [full]
        return full
