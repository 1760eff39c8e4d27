#!/usr/bin/env python3
"""Writes the known-answer item bytes of a few chat, voice, signature, identity and file messages.

Written from the wire description of message items alone (items in format order with no
names or lengths; ints raw little-endian (code 0), unsigned 7-bit varints least significant
group first (code 1) or zigzag-mapped signed varints (code 2); bools one byte; 64-bit values 8
bytes; strings of code 0 their characters and a zero byte; network ids two unsigned varints;
arrays an unsigned varint count then each element; a nested message a presence byte (1) and
its items; a sentence pair its string then its float;
a localized string its kind as an unsigned varint then its text), not from the C++ encoder.

Usage: payload_fixtures.py OUTPUT_DIR

Each output file holds the items of one message, as the test builds its payload.
"""

import os
import struct
import sys


def uvar(v):
    v &= 0xFFFFFFFF
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def svar(v):
    u = (2 * v) if v >= 0 else (1 - 2 * v)
    return uvar(u & 0xFFFFFFFF)


def raw32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def i64(v):
    return struct.pack('<q', v)


def f32(v):
    return struct.pack('<f', v)


def boolean(v):
    return b'\x01' if v else b'\x00'


def text(s):
    return s.encode('ascii') + b'\x00'


def ref(creator, ident):
    return uvar(creator) + uvar(ident)


def array(elements, encode):
    return uvar(len(elements)) + b''.join(encode(e) for e in elements)


def byte_block(values):
    return array(values, lambda b: bytes([b]))


FIXTURES = {
    # Chat: channel -3, sender {5, 6}, units {5, 6}, none, {3, 4}, name, text.
    'chat.bin': svar(-3) + ref(5, 6) + array([(5, 6), (0, 0), (3, 4)], lambda r: ref(*r)) +
    text('Miller') + text('hello'),
    # Radio chat: channel 1, no sender, no units, text, two words, words class.
    'radio_chat.bin': svar(1) + ref(0, 0) + array([], None) + text('Go') +
    array([('a', 0.5), ('bc', -2.0)], lambda w: text(w[0]) + f32(w[1])) + text('W'),
    # Integrity answer: id 300, type 1, answer 0x80000001 as it is.
    'integrity_answer.bin': uvar(300) + uvar(1) + raw32(0x80000001),
    # Mute list: the ids 1 and -2.
    'mute_list.bin': array([1, -2], i64),
    # Localized chat: channel 0, sender {3, 4}, no units, name, a table key and a plain text.
    'localized_chat.bin': svar(0) + ref(3, 4) + array([], None) + text('Srv') +
    array([(1, 'STR_X'), (0, 'Bob')], lambda a: uvar(a[0]) + text(a[1])),
    # Data signature answer of version 2 at level 2: the third signature is the one sent.
    'data_signature_answer.bin': svar(-1) + text('a.zbk') + text('k') + byte_block([9, 8]) +
    byte_block([3, 3, 3]) + byte_block([0xAB]) + uvar(2) + uvar(2),
    # Voice connection request: addresses as they are, port, plain server address, protocol.
    'ask_connect_voice.bin': raw32(0xC0A80001) + raw32(0x0A000002) + uvar(2305) + boolean(True) +
    uvar(79548),
    # Login identity: ids and address raw, texts, pitch 1.5, files count unsigned, state and
    # version raw.
    'identity_login.bin': raw32(9) + raw32(3) + raw32(0) + text('DEV17') + text('Rook') + text('custom') +
    text('None') + text('Male01') + f32(1.5) + text('http://x/s.xml') + text('R. Rook') +
    text('r@x') + text('') + text('hi') + uvar(2) + raw32(3) + raw32(159),
    # File piece: path, 3 data bytes, whole size 465, offset 462, 2 pieces, piece 1.
    'transfer_file.bin': text('$\\players\\joe\\face.paa') + byte_block([1, 0, 0xFF]) +
    uvar(465) + uvar(462) + uvar(2) + uvar(1),
    # Custom file offer of player 9 "Joe": two nested entries, each a presence byte and its
    # items {dst, crc raw, len raw}.
    'custom_file_list.bin': raw32(9) + text('Joe') +
    array([('$\\players\\joe\\face.paa', 0xFC891918, 1000), ('$\\s\\a.ogg', 1, 0)],
          lambda e: boolean(True) + text(e[0]) + raw32(e[1]) + raw32(e[2])),
    # Files wanted of player 9's offer: indices 1 and 0, unsigned.
    'files_wanted.bin': raw32(9) + array([1, 0], uvar),
}


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, data in sorted(FIXTURES.items()):
        with open(os.path.join(argv[0], name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
