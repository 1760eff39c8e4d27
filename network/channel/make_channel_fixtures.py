#!/usr/bin/env python3
"""Writes channel-protocol datagrams for the channel tests.

Written from the protocol's description alone. Header, every field little-endian: offset 0
length (header and data, uint16), 2 flags (uint16), 4 checksum (uint32, left 0: the peer
writes it), 8 serial, 12 acknowledgement serial, 16 mask low word, 20 mask high word or, with
flag 0x2000, 0x0400 or 0x0100, the predecessor serial, hold time or bandwidth report (uint32
each). Flags: 0x0040 status message, 0x0200 ping, 0x0400 ping reply. Extended acknowledgement
payload of a status message, uint32 words: tag 0xB18AC212, receive bandwidth (B/s), highest
serial covered, lowest serial covered, then mask words, word i covering serials
lowest + 32i .. lowest + 32i + 31, bit b for serial lowest + 32i + b.

    make_channel_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def datagram(flags, serial, ack, mask_low=0, word20=0, data=b""):
    return struct.pack("<HHIIIII", 24 + len(data), flags, 0, serial, ack, mask_low,
                       word20) + data


def extended_ack(bandwidth, highest, lowest, words):
    return struct.pack("<IIII", 0xB18AC212, bandwidth, highest, lowest) + b"".join(
        struct.pack("<I", w) for w in words)


FIXTURES = {
    # The first datagram of a fresh channel: a status message that pings, serial 1,
    # acknowledging the highest received serial (1, nothing received), empty mask.
    "first_status.bin": datagram(0x0040 | 0x0200, 1, 1),
    # The same status turned into the reply to ping serial 5, held 3000 us: the mask reports
    # serial 5 alone.
    "ping_reply.bin": datagram(0x0040 | 0x0200 | 0x0400, 1, 5, 1, 3000),
    # From the distant end: serials 1-32 but 3 received, reported in the extended payload; the
    # second word (33-64) reaches past the highest covered serial (40) and is not read.
    "extended_ack.bin": datagram(0x0040, 7, 0, 0, 0,
                                 extended_ack(5000, 40, 1, [0xFFFFFFFF & ~(1 << 2),
                                                            0xFFFFFFFF])),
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
