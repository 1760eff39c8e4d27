#!/usr/bin/env python3
"""Writes channel datagrams (24-byte header and data) for the message tests.

Written from the header's description alone: every field little-endian; offset 0 length
(header and data, uint16), 2 flags (uint16), 4 checksum (uint32), 8 serial (uint32),
12 acknowledgement base (uint32), 16 acknowledgement bits (uint32), 20 predecessor serial or
further acknowledgement bits (uint32); the data follows.

    make_datagram_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def datagram(flags=0, checksum=0, serial=0, ack_base=1, ack_bits=0, word20=0, data=b""):
    length = min(24 + len(data), 0xFFFF)
    return struct.pack("<HHIIIII", length, flags, checksum, serial, ack_base, ack_bits,
                       word20) + data


FIXTURES = {
    # A message as it comes from the pool: nothing but the acknowledgement base is set.
    "fresh.bin": datagram(),
    # Three data bytes with the voice flag.
    "voice.bin": datagram(flags=0x0008, data=b"\x01\x02\x03"),
    # A guaranteed message ordered after serial 0x01020304, urgent stream.
    "ordered.bin": datagram(flags=0x8000 | 0x4000 | 0x2000, word20=0x01020304,
                            data=b"order"),
    # A received datagram as a channel sends it: serial, acknowledgements and checksum set.
    "received.bin": datagram(flags=0x8001, checksum=0xA1B2C3D4, serial=0x11223344,
                             ack_base=0x55667788, ack_bits=0x99AABBCC, word20=0xDDEEFF00,
                             data=bytes(range(40))),
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, content in sorted(FIXTURES.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
