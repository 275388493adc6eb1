#!/usr/bin/env python3
"""Writes the corpus replies of the options fuzz target next to this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(revision=2, command=2, result=0):
    return struct.pack(">HH6sHHHI6sH12x", 2, 1, bytes.fromhex("001122334455"), revision,
                       command, result, 0x12345678, bytes(6), 0)


def text(kind, value):
    return struct.pack(">HH", kind, 4 + len(value)) + value


def u32(kind, value):
    return struct.pack(">HHI", kind, 8, value)


seeds = {
    "header_only.bin": header(),
    "discovery_rev2.bin": header() + text(1, b"QX-8 Managed Switch") + text(2, b"core-1")
    + text(3, b"rack 4 " * 5) + u32(4, 0xC0A80102) + u32(5, 0xFFFFFF00) + u32(6, 0xC0A801FE)
    + struct.pack(">HHH", 10, 6, 1) + struct.pack(">HH2s", 21, 6, b"\x12\x34")
    + u32(22, 300) + u32(27, 130) + u32(28, 60)
    + struct.pack(">HH4I", 129, 20, 0x2003FF, 1, 0, 0),
    "discovery_rev1.bin": header(revision=1) + text(2, b"edge") + struct.pack(">HHB", 10, 5, 2)
    + u32(7, 0) + struct.pack(">HHH", 24, 6, 0) + text(25, b"x"),
    "device_message.bin": header(command=8, result=255) + text(2, b"sw")
    + text(30, b"0123456789abcdefghijABCDEFGHIJ0123456789klmnopqrst"),
    "truncated.bin": header() + text(2, b"ok") + struct.pack(">HH", 129, 20) + b"\0\0\0\1",
}

for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
