"""Runs every end-to-end test module (test_*.py beside this file) against one binary."""
import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--runner", default="", help="program that runs a Windows binary")
    options, rest = parser.parse_known_args()
    harness.EXE = os.path.abspath(options.exe)
    harness.RUNNER = [options.runner] if options.runner else []
    harness.WINDOWS = harness.EXE.lower().endswith(".exe")
    suite = unittest.defaultTestLoader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
