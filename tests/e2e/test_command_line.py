"""The command line: usage text, argument errors, option parsing, the version."""
import os
import re

from harness import ProgramTestCase, USAGE, console, failure_output, run

UNRECOGNIZED = failure_output("Unrecognized or missing argument.\n")
WRONG_COUNT = failure_output("Incorrect number of arguments.\n")


class CommandLineTest(ProgramTestCase):
    def test_no_argument_prints_usage(self):
        self.assertRun([], 255, console(USAGE + "\n"))

    def test_argument_errors(self):
        cases = [
            (["-x", "a"], WRONG_COUNT),
            (["-x"], WRONG_COUNT),
            (["-x", "a", "b", "c"], WRONG_COUNT),
            (["-q", "a", "b"], UNRECOGNIZED),
            (["-X", "a", "b"], UNRECOGNIZED),
            (["", "a", "b"], UNRECOGNIZED),
            (["-q"], UNRECOGNIZED),          # the option is tested before the count
            (["-xa", "a", "b"], UNRECOGNIZED),
            (["-A", "a", "b"], UNRECOGNIZED),
            (["-a"], WRONG_COUNT),
            (["-a64U", "a"], WRONG_COUNT),
            (["x-a"], WRONG_COUNT),          # "-a" anywhere makes a create option
            (["-ab"], WRONG_COUNT),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertRun(args, 255, expected)

    def test_version(self):
        # The version is the one in the project's CMakeLists.txt; zlib's is the library's own.
        top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(qzarchive VERSION (\S+)", f.read()).group(1)
        for args in (["--version"], ["--version", "a", "b", "c"]):
            with self.subTest(args=args):
                rc, out, err = run(*args)
                self.assertEqual((rc, err), (0, b""))
                self.assertRegex(out, re.escape(console(f"qzarchive {version}\n")) +
                                 re.escape(console("zlib ")) + rb"1\.\d+(\.\d+)*" +
                                 re.escape(console("\n")) + b"$")
        for option in ("-version", "--Version", "-v", "-V"):
            with self.subTest(option):
                self.assertRun([option, "a", "b"], 255, UNRECOGNIZED)
