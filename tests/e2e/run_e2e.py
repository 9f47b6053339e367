"""Runs the end-to-end test modules beside this file (test_*.py unless told otherwise) against one
binary. Exits 77, which CTest counts as skipped, when a required environment variable is not 1."""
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
    parser.add_argument("--pattern", default="test_*.py", help="file names of the modules to run")
    parser.add_argument("--requires-env", help="run only when this environment variable is 1")
    options, rest = parser.parse_known_args()
    if options.requires_env and os.environ.get(options.requires_env) != "1":
        print(f"skipped: set {options.requires_env}=1 to run these tests")
        return 77
    harness.EXE = os.path.abspath(options.exe)
    # Absolute, as some tests run the binary in another folder; a bare name is found on PATH.
    runner = os.path.abspath(options.runner) if os.path.exists(options.runner) else options.runner
    harness.RUNNER = [runner] if runner else []
    harness.WINDOWS = harness.EXE.lower().endswith(".exe")
    suite = unittest.defaultTestLoader.discover(HERE, pattern=options.pattern, top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
