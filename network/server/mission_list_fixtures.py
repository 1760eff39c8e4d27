#!/usr/bin/env python3
"""Writes the known-answer contents of the two mission-list commands of the server.

Written from the description of the mission list alone. A text is its bytes followed by one
zero byte (a missing text is the zero byte alone); an integer is 4 bytes, least significant
first; a localized text is one byte of kind followed by the text.

  code 12: per entry, with no count in front: mission name, world name, game type;
           display name kind (1 byte); display name; kind, minPlayers, maxPlayers,
           bandwidthPerClient (integers)
  code 27: the number of entries (integer); per entry: description kind (1 byte);
           description; respawn mode (integer)

Usage: mission_list_fixtures.py OUTPUT_DIR
"""

import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def text(s):
    return s.encode('utf-8') + b'\x00'


# name, world, game type, (kind, display name), kind, minPlayers, maxPlayers,
# bandwidthPerClient, (kind, description), respawn
MISSIONS = [
    ('co10_escape', 'Isle', 'COOP', (0, 'Escape'), 3, 2, 10, -1, (1, 'STR_ESCAPE_DESC'), 4),
    ('dm_arena', 'Desert', 'Unknown', (1, 'STR_ARENA'), -1, -1, 24, 64000, (0, ''), 2),
]


def code12(missions):
    out = b''
    for name, world, game, (dkind, display), kind, lo, hi, bw, _, _ in missions:
        out += text(name) + text(world) + text(game)
        out += bytes([dkind]) + text(display)
        out += i32(kind) + i32(lo) + i32(hi) + i32(bw)
    return out


def code27(missions):
    out = i32(len(missions))
    for *_, (kind, description), respawn in missions:
        out += bytes([kind]) + text(description) + i32(respawn)
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        'mission_list_12.bin': code12(MISSIONS),
        'mission_list_27.bin': code27(MISSIONS),
        'mission_list_empty_27.bin': code27([]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
