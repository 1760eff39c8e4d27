#!/usr/bin/env python3
"""Writes session control messages for the session tests.

Written from the message layouts alone. Every word little-endian; texts NUL-padded in their
fields. EnumRequest: magic 0xEEE191AE, application key. SessionDescription (446 bytes): magic
0xFFF1E8AC, name[256], actual and required version (int32), info1[8], info number (byte),
info2[39], info3[16], game state (uint32), max players (int32), session flags and port
(uint16), players (int32), serial (uint32), mods[80], equal-mods flag (uint16), three caller
values (int32). ConnectRequest (182): magic 0xCCCA1E12, key, name[40], password[40], mods[80],
actual and required version (int32), flags (uint16), proposed id (int32 at 178). ConnectReply:
magic 0xAAA51A7E, status, id. PlayerQuery: magic 0x111044EC, id. KickMessage: magic
0x777814A1, reason, n, n text bytes. DestroyPlayerMessage: magic 0xDDD15072.

    make_session_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def text(value, size):
    raw = value.encode("ascii")
    assert len(raw) <= size
    return raw + b"\0" * (size - len(raw))


def description():
    return (struct.pack("<I", 0xFFF1E8AC) + text("Training server", 256) +
            struct.pack("<ii", 196, 195) + text("1.96", 8) + bytes([32 + 1]) +
            text("STR_EVERON", 39) + text("island", 16) +
            struct.pack("<IiHHiI", 7, 10, 2, 2302, 3, 0x01020304) + text("mods;extra", 80) +
            struct.pack("<Hiii", 1, -1, 100, 0x7FFFFFFF))


def connect_request():
    # A name filling its field without NUL, then the password.
    return (struct.pack("<II", 0xCCCA1E12, 0x25252525) + text("N" * 40, 40) +
            text("secret", 40) + text("mods", 80) + struct.pack("<iiH", 196, 195, 1) +
            struct.pack("<i", 0x01020304))


FIXTURES = {
    "enum_request.bin": struct.pack("<II", 0xEEE191AE, 0x25252525),
    "session_description.bin": description(),
    "connect_request.bin": connect_request(),
    "connect_reply.bin": struct.pack("<Iii", 0xAAA51A7E, 1, 0),
    "player_query.bin": struct.pack("<Ii", 0x111044EC, 25),
    "kick_empty.bin": struct.pack("<IiI", 0x777814A1, 0, 0),
    "kick_text.bin": struct.pack("<IiI", 0x777814A1, 2, 10) + b"abcdefghij",
    "destroy_player.bin": struct.pack("<I", 0xDDD15072),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
