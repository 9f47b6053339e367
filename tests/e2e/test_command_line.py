"""The command line: usage text, argument errors, option parsing."""
from harness import ProgramTestCase, USAGE, console, failure_output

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
