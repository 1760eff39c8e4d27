#!/usr/bin/env python3
"""Writes voice control messages and voice packets for the voice wire tests.

Written from the formats' description alone; every field little-endian.
Control message: 0 magic 0xC1C1A027 (uint32), 4 player id (int32), 8 type (uint8), 9 payload
length (uint16), 11 payload. Type 5: int32 count, then that many int32 ids. Type 6: int32 clique
count (negative: a continuation), then per clique an int32 member count and the ids. Type 8:
int32 addressee, int32 player that lost contact.
Voice packet: 0 speaker id (int32), 4 channel byte, 5 eight bytes (special value as int64 for a
special packet), 13 marker (uint16, 0 for a special packet), 15 voice length n (uint16), 17 the
voice data, then k records of 8 bytes (int32 id, channel byte, 3 padding bytes written 0), then
the count byte k. A special packet is exactly 17 bytes and has no count byte. One record naming
the destination itself is folded: its channel byte goes to offset 4 and the count is 0.

    make_voice_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def control(player, kind, payload=b""):
    return struct.pack("<IiBH", 0xC1C1A027, player, kind, len(payload)) + payload


def ints(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def special(speaker, value):
    return struct.pack("<iBqHH", speaker, 0, value, 0, 0)


def voice(speaker, channel, extra, data, records=()):
    out = struct.pack("<iBqHH", speaker, channel, extra, 1, len(data)) + data
    for player, chan in records:
        out += struct.pack("<iB3x", player, chan)
    return out + bytes([len(records)])


SAMPLE = bytes(range(40, 53))

FIXTURES = {
    "control_type1.bin": control(9, 1, b"\x01\x02\x03info"),
    "control_type4.bin": control(12, 4),
    "control_type5.bin": control(9, 5, ints(3, 10, 11, 2)),
    "control_type6.bin": control(2, 6, ints(-2, 2, 9, 2, 3, 10, 11, 2)),
    "control_type7.bin": control(9, 7, voice(9, 0x41, 77, SAMPLE, [(10, 0x42)])),
    "control_type8.bin": control(9, 8, ints(2, 14)),
    "voice_no_records.bin": voice(9, 0x81, 5, SAMPLE),
    # One record for player 10 sent to player 10: folded.
    "voice_folded.bin": voice(9, 0x43, 5, SAMPLE),
    "voice_three_records.bin": voice(9, 0x41, -3, SAMPLE, [(10, 0x41), (11, 0x82), (300, 0xC3)]),
    "special_keepalive.bin": special(9, 0),
    "special_probe.bin": special(9, 1),
    "special_answer.bin": special(9, 2),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
