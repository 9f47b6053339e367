"""Builds and reads archives byte by byte, for crafting test inputs and checking outputs."""
import struct
import zlib

SIGNATURE = b"##SC001\x00"
END = b"_\x00"


def _crc_table():
    table = []
    for i in range(256):
        value = i << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else (value << 1)
            value &= 0xFFFFFFFF
        table.append(value)
    return table


_TABLE = _crc_table()


def checksum(data):
    """The complemented CRC-32 (polynomial 0x04C11DB7, MSB first) stored in the container."""
    value = 0xFFFFFFFF
    for byte in data:
        value = ((value << 8) & 0xFFFFFFFF) ^ _TABLE[(value >> 24) ^ byte]
    return value ^ 0xFFFFFFFF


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
