#!/usr/bin/env python3
"""The layer check on small trees: what it lets through and what it refuses, by file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                      "check_layers.py")


def run(files):
    """Writes files ({path: text}) under a fresh src/ and runs the check on it."""
    with tempfile.TemporaryDirectory() as top:
        src = os.path.join(top, "src")
        for layer in ("platform", "base", "concurrency", "text", "errors", "streams", "app"):
            os.makedirs(os.path.join(src, layer))
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        stamp = os.path.join(top, "stamp")
        done = subprocess.run([sys.executable, SCRIPT, src, "--stamp", stamp],
                              capture_output=True, text=True, timeout=60)
        lines = [line.replace(src + os.sep, "") for line in done.stderr.splitlines()]
        return done.returncode, lines, os.path.exists(stamp)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("downward and own-layer includes pass",
             {"app/a.cpp": '#include "app/a.h"\n#include "streams/s.h"\n#include <platform/w.h>\n',
              "app/a.h": "\n", "streams/s.h": '#include "text/t.h"\n',
              "text/t.h": '#include <cstdint>\n', "platform/w.h": "\n"},
             []),
            ("an include of a higher layer is refused with its file and line",
             {"text/t.cpp": '#include "text/t.h"\n\n  #  include "errors/e.h"\n#include <errors/e.h>\n',
              "text/t.h": "\n", "errors/e.h": "\n"},
             ["text/t.cpp:3: includes errors/e.h: errors is a higher layer than text",
              "text/t.cpp:4: includes errors/e.h: errors is a higher layer than text"]),
            ("the lowest layer includes nothing above it",
             {"platform/posix/p.cpp": '#include "base/b.h"\n', "base/b.h": "\n"},
             ["platform/posix/p.cpp:1: includes base/b.h: base is a higher layer than platform"]),
            ("a same-rank layer may be included one way",
             {"base/b.h": '#include "concurrency/c.h"\n', "concurrency/c.h": "\n"},
             []),
            ("same-rank layers that include each other are both refused",
             {"base/b.h": '#include "concurrency/c.h"\n', "concurrency/c.h": "\n",
              "concurrency/c.cpp": '// x\n#include "base/b.h"\n'},
             ["base/b.h:1: includes concurrency/c.h, while concurrency includes base back "
              "(concurrency/c.cpp:2)",
              "concurrency/c.cpp:2: includes base/b.h, while base includes concurrency back "
              "(base/b.h:1)"]),
            ("a folder that is in no layer is refused",
             {"extra/x.h": '#include "text/t.h"\n'},
             ["extra: a folder that is in no layer"]),
            ("includes of no file of src/ are not checked",
             {"text/t.cpp": '#include <errors/none.h>\n#include "zlib.h"\n#include "gtest/gtest.h"\n'},
             []),
        ]
        for name, files, refusals in cases:
            with self.subTest(name):
                status, lines, stamped = run(files)
                if refusals:
                    self.assertEqual(status, 1)
                    self.assertEqual(lines[:-1], refusals)
                    self.assertTrue(lines[-1].startswith(f"layer check: {len(refusals)} refused"))
                    self.assertFalse(stamped)
                else:
                    self.assertEqual((status, lines), (0, []))
                    self.assertTrue(stamped)


if __name__ == "__main__":
    unittest.main()
