#!/usr/bin/env python3
"""Writes full.cfg next to this script: 256 distinct monitor records and one byte
beyond them, so the fuzzer starts at the readers' 256-record limit."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = 292


def record(n):
    r = bytearray(RECORD)
    struct.pack_into("<I", r, 0, 0x7A3E51C4)
    mac = b"001a2b3c%04x" % n
    r[4:4 + len(mac)] = mac
    ip = b"10.0.%d.%d" % (n // 256, n % 256)
    r[119:119 + len(ip)] = ip
    return bytes(r)


with open(os.path.join(HERE, "full.cfg"), "wb") as f:
    f.write(b"".join(record(n) for n in range(256)) + b"\x01")
