"""A file of 4 GiB + 1 bytes through a 64-bit archive: run on request only (it takes minutes)."""
import os
import shutil
import struct
import tempfile
import unittest
import zlib

import archive_format as af
from harness import ProgramTestCase, native, run

SIZE = (4 << 30) + 1
# Bytes that differ from the sparse zeros: at the start, on both sides of 2^32, and the last one.
MARKS = {0: b"start", (4 << 30) - 3: b"edge", SIZE - 1: b"!"}


def first_record_header(archive, limit=1 << 16):
    """The first bytes of the decompressed record stream of a container archive."""
    with open(archive, "rb") as f:
        head = f.read(12)
        assert head[:8] == af.SIGNATURE, head
        inflater = zlib.decompressobj()
        out = b""
        while len(out) < limit:
            chunk = f.read(1 << 16)
            if not chunk:
                break
            out += inflater.decompress(chunk, limit - len(out))
    return out


class LargeFileTest(ProgramTestCase):
    def setUp(self):
        # Beside the build rather than in a memory-backed temporary directory: 4 GiB land on disk.
        self.dir = tempfile.mkdtemp(prefix="qz-large-", dir=os.environ.get("QZ_LARGE_DIR"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_four_gibibytes_and_one_byte_round_trip(self):
        source = os.path.join(self.dir, "src", "big.bin")
        os.makedirs(os.path.dirname(source))
        with open(source, "wb") as f:
            f.truncate(SIZE)
            for offset, data in MARKS.items():
                f.seek(offset)
                f.write(data)
        folder = native(os.path.dirname(source))
        # The 64-bit option, and the long command, which needs none.
        for form in ("-a64", "--create"):
            with self.subTest(form):
                archive = os.path.join(self.dir, "big.qz")
                target = os.path.join(self.dir, "t")
                if form == "-a64":
                    create = ["-a64", folder, native(archive)]
                    extract = ["-x", native(archive), native(target)]
                    name, extracted = b"big.bin", os.path.join(target, "big.bin")
                else:
                    create = ["--create", "--level=1", native(archive), folder]
                    extract = ["--extract", native(archive), "-C", native(target)]
                    name, extracted = b"src/big.bin", os.path.join(target, "src", "big.bin")
                self.assertEqual(run(*create, timeout=3600), (0, b"", b""))
                # The file's record: length mark "1" and an 8-byte length.
                header = first_record_header(archive)
                at = header.index(bytes([len(name) + 1]) + name + b"\0") - 1
                self.assertEqual(header[at:at + 1], b"1")
                time_size = header[at + 2 + len(name) + 1]
                length_at = at + 2 + len(name) + 1 + 1 + time_size
                self.assertEqual(struct.unpack("<Q", header[length_at:length_at + 8])[0], SIZE)
                self.assertEqual(run(*extract, timeout=3600), (0, b"", b""))
                self.assertSameBytes(source, extracted)
                shutil.rmtree(target)
                os.remove(archive)

    def assertSameBytes(self, source, extracted):
        self.assertEqual(os.path.getsize(extracted), SIZE)
        with open(source, "rb") as a, open(extracted, "rb") as b:
            offset = 0
            while True:
                left, right = a.read(1 << 24), b.read(1 << 24)
                self.assertEqual(left, right, f"bytes differ in the 16 MiB from {offset}")
                if not left:
                    break
                offset += len(left)
        self.assertEqual(offset, SIZE)

if __name__ == "__main__":
    unittest.main()
