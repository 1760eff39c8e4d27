#!/usr/bin/env python3
"""Writes datagrams as a UDP peer reads them, for the peer's receive tests.

Written from the outer format alone: offset 0 the total length (uint16, header included),
2 the flags (uint16; 0x0800 sends the datagram to the receiver's control channel), 4 the
checksum (uint32): the standard CRC-32 (zlib.crc32) of the first total-length bytes computed
while these four bytes are zero; 8..23 the rest of the 24-byte header; the data follows. All
fields little-endian. A peer accepts 24 to 2047 bytes whose length field equals the size.

    make_peer_datagrams.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib


def datagram(size, flags=0, length=None, serial=7, crc_fix=0):
    """`size` bytes: header with the given length field (default: size), data counting up,
    and the checksum of the first min(length, size) bytes, xor-ed with crc_fix."""
    if length is None:
        length = size
    body = bytes((i * 7 + 3) & 0xFF for i in range(max(size - 24, 0)))
    header = struct.pack("<HHIIIII", length & 0xFFFF, flags, 0, serial, 1, 0, 0)
    raw = (header + body)[:size]
    covered = raw[:min(length, size)]
    crc = (zlib.crc32(covered) & 0xFFFFFFFF) ^ crc_fix
    return raw[:4] + struct.pack("<I", crc) + raw[8:]


FIXTURES = {
    # A plain datagram with 76 data bytes.
    "valid.bin": datagram(100),
    # The header alone.
    "header_only.bin": datagram(24),
    # The largest datagram a peer reads.
    "largest.bin": datagram(2047),
    # For the control channel.
    "control.bin": datagram(60, flags=0x0800),
    # Guaranteed and urgent bits beside the control bit.
    "control_guaranteed.bin": datagram(40, flags=0xC800),
    # One checksum bit wrong.
    "bad_checksum.bin": datagram(100, crc_fix=0x00000100),
    # Length field one more, one less than the bytes sent.
    "length_plus_one.bin": datagram(100, length=101),
    "length_minus_one.bin": datagram(100, length=99),
    # One byte short of a header: the length field says 23.
    "short.bin": datagram(23),
    # Too large to read whole: 2048 bytes whose length field says 2048.
    "oversize.bin": datagram(2048),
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
