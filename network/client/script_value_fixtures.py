#!/usr/bin/env python3
"""Writes the known-answer bytes of encoded script values (the value bytes of public-variable,
variable and event messages).

Written from the format's description alone, not from the C++ encoder: a 32-bit little-endian
type-name length (-1 for none), the type name's characters without terminator, then the
payload of the type: "SCALAR" a 32-bit little-endian IEEE float, "BOOL" one byte (1 true,
0 false), "STRING" the text's characters up to the end (no length, no terminator),
"OBJECT", "GROUP" and "TEAM_MEMBER" the network id as two 32-bit little-endian integers
(creator, then id; 0, 0 for none).

Usage: script_value_fixtures.py OUTPUT_DIR
"""

import os
import struct
import sys


def named(type_name, payload):
    name = type_name.encode("ascii")
    return struct.pack("<i", len(name)) + name + payload


VALUES = {
    "scalar_5.bin": named("SCALAR", struct.pack("<f", 5.0)),
    "scalar_negative.bin": named("SCALAR", struct.pack("<f", -0.5)),
    "bool_true.bin": named("BOOL", b"\x01"),
    "bool_false.bin": named("BOOL", b"\x00"),
    "string_abc.bin": named("STRING", "abc".encode("utf-8")),
    "string_empty.bin": named("STRING", b""),
    "string_utf8.bin": named("STRING", "Stra\u00dfe \u20ac".encode("utf-8")),
    "object_3_7.bin": named("OBJECT", struct.pack("<ii", 3, 7)),
    "group_none.bin": named("GROUP", struct.pack("<ii", 0, 0)),
    "nameless.bin": struct.pack("<i", -1),
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: script_value_fixtures.py OUTPUT_DIR\n")
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(VALUES.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
