#!/usr/bin/env python3
"""Writes the known-answer frames of the message layer.

Written from the frame description alone: a single frame is the type id (unsigned varint: 7
bits per byte, least significant group first, bit 7 set when another byte follows), the time
(4 bytes, little-endian) and the items of the type's format in order; an aggregate is type 3,
the time, the message count and per message its type id and items. Items: ints of code 1 as
unsigned varints, of code 2 as signed varints (v >= 0 as 2v, v < 0 as 1 - 2v); floats of code 0
as 4 little-endian bytes; network ids as two unsigned varints; arrays as a count and the
elements; strings of code 0 as their bytes and a zero byte, of code 2 as the wire id of the
item-name table or 0 and the text; nested objects as a presence byte and their items.

Usage: frame_fixtures.py OUTPUT_DIR
"""

import os
import struct
import sys


def varint(value):
    value &= 0xFFFFFFFF
    out = bytearray()
    while True:
        group = value & 0x7F
        value >>= 7
        if value:
            out.append(group | 0x80)
        else:
            out.append(group)
            return bytes(out)


def signed(value):
    return varint(2 * value if value >= 0 else 1 - 2 * value)


def time(value):
    return struct.pack('<I', value)


def f32(value):
    return struct.pack('<f', value)


def ref(creator, number):
    return varint(creator) + varint(number)


def text(value):
    return value.encode('ascii') + b'\0'


def frames():
    # ServerState (4): serverState, int code 1.
    yield 'server_state.bin', varint(4) + time(0x12345) + varint(300)
    # An aggregate of ServerState and ClientState (5: clientState, int code 1).
    yield 'aggregate.bin', (varint(3) + time(1000) + varint(2) +
                            varint(4) + varint(5) + varint(5) + varint(7))
    # Chat (12): channel (int code 2), sender (id), units (ids), name and text (code 0).
    yield 'chat.bin', (varint(12) + time(77) + signed(-2) + ref(2, 150) +
                       varint(2) + ref(2, 5) + ref(3, 200) + text('Joe') + text('hello'))
    # AddMagazineCargo (42): vehicle (id), magazine (optional Magazine 113: type by the
    # item-name table, where "HandGrenade" has wire id 1; ammo and burstLeft code 1; four
    # floats code 0; creator and id code 1).
    magazine = (varint(1) + varint(1) + varint(0) + f32(0.5) + f32(0.0) + f32(2.0) +
                f32(0.0) + varint(2) + varint(300))
    yield 'magazine_cargo.bin', varint(42) + time(5) + ref(2, 9) + b'\x01' + magazine
    # A format message (1): index 113, one item "ammo" (wire id 390 of the item-name table)
    # whose specs are an int of code 1 with the default 0.
    yield 'format_ammo.bin', (varint(1) + time(0) + varint(113) + varint(1) + b'\x01' +
                              varint(390) + varint(1) + varint(1) + varint(0))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in frames():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
