#!/usr/bin/env python3
"""Writes the known-answer contents of the administration commands (message type 118).

Written from the description of the command contents alone: 32-bit integers and floats
little-endian, single bytes, texts as their bytes followed by one zero byte; a localized text is
one byte of kind, then the text. Not derived from the C++ codec.

Usage: command_fixtures.py OUTPUT_DIR
"""

import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def f32(v):
    return struct.pack('<f', v)


def text(s):
    return s.encode('utf-8') + b'\x00'


def localized(kind, s):
    return bytes([kind]) + text(s)


# The two missions on offer that code 12 and code 27 carry.
MISSIONS = [
    # name, world, game type, (kind, display name), type, min, max, bandwidth,
    # (kind, description), respawn
    ('co08_dawn', 'island', 'COOP', (0, 'Dawn Patrol'), 1, 2, 8, 256000,
     (1, 'STR_DAWN_DESC'), 3),
    ('ctf_hill', 'desert', 'CTF', (1, 'STR_CTF_HILL'), 2, -1, -1, -1,
     (0, 'Hold the hill \xe9'), 0),
]


def mission_list():
    out = b''
    for m in MISSIONS:
        out += text(m[0]) + text(m[1]) + text(m[2]) + localized(*m[3])
        out += i32(m[4]) + i32(m[5]) + i32(m[6]) + i32(m[7])
    return out


def mission_descriptions():
    out = i32(len(MISSIONS))
    for m in MISSIONS:
        out += localized(*m[8]) + i32(m[9])
    return out


FILES = {
    # code 0: the password
    'login.bin': text('s3cret pass'),
    # code 5: mission name and difficulty
    'mission.bin': text('co08_dawn.island') + text('Veteran'),
    # code 9: the default interval
    'monitor_ask.bin': f32(10.0),
    # code 10: frames per second, heap bytes, received and sent bytes per second, queued bytes
    'monitor_report.bin': f32(30.5) + i32(123456789) + f32(1500.25) + f32(2048.0) + i32(77) +
    i32(88),
    # code 11: vote kick of player 42
    'vote_kick.bin': i32(3) + i32(42),
    # code 12 and code 27
    'mission_list.bin': mission_list(),
    'mission_descriptions.bin': mission_descriptions(),
    'mission_descriptions_empty.bin': i32(0),
    # code 13: the server's clock
    'server_time.bin': i32(0x12345678),
    # code 16: lock
    'lock.bin': bytes([1]),
    # code 24: the transfer pacing pair
    'transfer_pacing.bin': i32(3) + i32(-4),
}


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, data in sorted(FILES.items()):
        with open(os.path.join(argv[0], name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
