"""Cut and changed archives through the binary: a sample of what the unit tests sweep in full.
Every run ends with exit 0, or with 255 and one of the system's messages followed by the usage
text; nothing reaches stderr and nothing is written outside the target."""
import random
import unittest

import archive_format as af
from test_containment import Sandbox

_RANDOM = random.Random(1212)
STREAM = b"".join([
    af.record(b"d/"),
    af.record(b"d/a.txt", data=b"a" * 700),
    af.record(b"noise.bin", data=_RANDOM.randbytes(1500)),
    af.record("caf\u00e9".encode(), data=b"utf-8 name"),
    af.record(b"d/wide", data=_RANDOM.randbytes(300), wide=True),
    af.record(b"empty"),
]) + af.END
FORMS = {"plain": STREAM, "container": af.container(STREAM)}


class DamagedArchiveTest(Sandbox):
    def test_cut_archives(self):
        for form, data in FORMS.items():
            # The header region byte by byte, then a spread over the rest and the last bytes.
            offsets = sorted(set(list(range(0, 14)) + list(range(14, len(data), len(data) // 12)) +
                                 [len(data) - 2, len(data) - 1]))
            codes = set()
            for cut in offsets:
                rc, out = self.extract_bytes(data[:cut], f"{form} cut at {cut}")
                codes.add(rc)
            self.assertIn(255, codes, form)
        self.assertEqual(self.extract_bytes(FORMS["container"], "intact")[0], 0)

    def test_random_byte_changes(self):
        chooser = random.Random(20261212)
        seen = set()
        for round_ in range(45):
            family = round_ % 3
            data = bytearray(FORMS["container"] if family == 2 else STREAM)
            changes = []
            for _ in range(chooser.randint(1, 3)):
                at = chooser.randrange(min(64, len(data)) if chooser.random() < 0.5 else len(data))
                data[at] = chooser.randrange(256)
                changes.append((at, data[at]))
            if family == 1:
                data = af.container(bytes(data))
            rc, out = self.extract_bytes(bytes(data), f"round {round_} changes {changes}")
            seen.add(out.split(b"\n")[0][:40])
        # The sample reached more than one kind of failure.
        self.assertGreater(len(seen), 2, seen)


if __name__ == "__main__":
    unittest.main()
