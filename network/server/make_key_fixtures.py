#!/usr/bin/env python3
"""Writes the key folders the server's key scan is tested on.

Written from the key file layout alone: the key's name as bytes ended by a zero byte, then the
content as a counted block (signed 32-bit little-endian length, then the bytes). The content:
a 16-byte header, the public exponent (unsigned 32-bit little-endian) at byte 16, the modulus
(little-endian) from byte 20 to the end. A key is usable with an exponent of at least 65537.

    make_key_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys

HEADER = bytes([0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00]) + b"RSA1" + struct.pack("<I", 128)


def key_file(name, exponent, modulus_seed):
    modulus = bytes((modulus_seed + 7 * i) & 0xFF for i in range(16))
    content = HEADER + struct.pack("<I", exponent) + modulus
    return name.encode("ascii") + b"\0" + struct.pack("<i", len(content)) + content


# (path below the output folder, key name, exponent, modulus seed)
FILES = [
    ("keys/alpha.zvkey", "alpha", 65537, 1),
    # Found without regard to case, loaded under the name as it is on disk.
    ("keys/KEY.ZVKEY", "upper", 65537, 2),
    # Neither a matching name nor a file of the folder itself.
    ("keys/a.zvkey.bak", "backup", 65537, 3),
    ("keys/sub/deep.zvkey", "deep", 65537, 4),
    # An exponent too small to be safe: the key is refused.
    ("keys/weak.zvkey", "weak", 3, 5),
    ("expansion/keys/beta.zvkey", "beta", 65537, 6),
]


def main():
    out = sys.argv[1]
    for path, name, exponent, seed in FILES:
        target = os.path.join(out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(key_file(name, exponent, seed))


if __name__ == "__main__":
    main()
