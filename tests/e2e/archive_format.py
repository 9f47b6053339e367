"""Builds and reads archives byte by byte, for crafting test inputs and checking outputs."""
import struct
import zlib

SIGNATURE = b"##SC001\x00"
END = b"_\x00"


# Bits of each byte in reverse order.
_MIRROR = bytes(int(f"{i:08b}"[::-1], 2) for i in range(256))


def _checksum_update(value, data):
    """Carries the stored CRC-32 over data. This CRC shifts towards the high bit; zlib's, with
    the mirrored polynomial, towards the low one: over bytes with mirrored bits it keeps the
    mirror of this register, and the initial and final 0xFFFFFFFF are their own mirrors. value
    and the result are zlib's (mirrored) values."""
    return zlib.crc32(data.translate(_MIRROR), value)


def _unmirror(value):
    return int(f"{value:032b}"[::-1], 2)


def checksum(data):
    """The complemented CRC-32 (polynomial 0x04C11DB7, MSB first) stored in the container."""
    return _unmirror(_checksum_update(0, data))


def record(name, time=b"Sat, 03 Feb 2001 04:05:06 +0000", data=b"", length=None,
           utf8_mark=None, wide=None, terminator=True):
    """One entry record; name, time and data are bytes. Marks follow the writer's rules unless
    given explicitly."""
    if length is None:
        length = len(data)
    if utf8_mark is None:
        utf8_mark = any(b >= 0x80 for b in name)
    if wide is None:
        wide = length >= 1 << 32
    stored = name + (b"\x00" if terminator else b"")
    out = b"2" if utf8_mark else b""
    out += b"1" if wide else b"_"
    out += bytes([len(stored)]) + stored
    out += bytes([len(time)]) + time
    out += struct.pack("<Q" if wide else "<I", length)
    return out + data


def container(content, crc=None):
    """The compressed container around content."""
    if crc is None:
        crc = checksum(content)
    return SIGNATURE + struct.pack(">I", crc) + zlib.compress(content)


def write_zeros_archive(path, name, size, piece=1 << 20):
    """Writes a container archive of one file of `size` zero bytes, quickly at any size: each
    piece of zeros is deflated once, on its own, and repeated."""
    head = record(name, length=size)
    zeros = bytes(piece)

    def deflated(data, last=False):
        # Raw deflate of data alone, ending on a byte boundary so that pieces join.
        compressor = zlib.compressobj(wbits=-15)
        return compressor.compress(data) + compressor.flush(zlib.Z_FINISH if last else
                                                             zlib.Z_SYNC_FLUSH)

    whole, rest = divmod(size, piece)
    parts = [(head, 1), (zeros, whole), (bytes(rest), 1), (END, 1)]
    crc, adler = 0, 1
    for data, times in parts:
        for _ in range(times):
            # Zero bytes are their own mirror.
            crc = zlib.crc32(data, crc) if data is zeros else _checksum_update(crc, data)
            adler = zlib.adler32(data, adler)
    with open(path, "wb") as f:
        f.write(SIGNATURE + struct.pack(">I", _unmirror(crc)) + b"\x78\x9c")
        for data, times in parts[:-1]:
            f.write(deflated(data) * times)
        f.write(deflated(END, last=True) + struct.pack(">I", adler))


def content_of(archive):
    """The record stream of an archive file's bytes (container or plain)."""
    if archive.startswith(SIGNATURE):
        return zlib.decompress(archive[12:])
    return archive


def parse(stream):
    """The records of a record stream as (name, time, length, data) tuples; names as stored."""
    records = []
    pos = 0
    while True:
        mark = stream[pos:pos + 1]
        pos += 1
        utf8 = mark == b"2"
        if utf8:
            mark = stream[pos:pos + 1]
            pos += 1
        assert mark in (b"_", b"1"), f"bad mark {mark!r} at {pos - 1}"
        size = stream[pos]
        pos += 1
        if size == 0:
            return records
        name = stream[pos:pos + size]
        pos += size
        if name.endswith(b"\x00"):
            name = name[:-1]
        tsize = stream[pos]
        pos += 1
        time = stream[pos:pos + tsize]
        pos += tsize
        width = 8 if mark == b"1" else 4
        length = int.from_bytes(stream[pos:pos + width], "little")
        pos += width
        data = b"" if name.endswith(b"/") else stream[pos:pos + length]
        pos += len(data)
        records.append((name, time, length, data, utf8, mark))
