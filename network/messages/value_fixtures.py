#!/usr/bin/env python3
"""Writes the known-answer files of the message value encodings.

Written from the wire description of the item values alone (little-endian fields, 7-bit
varints, the float, vector and orientation codes with their constants), not from the C++
codecs. Single-precision arithmetic is emulated by rounding every intermediate result to a
32-bit float; nearest() rounds halves to even. Values outside a field are clamped and NaN
counts as 0 before any conversion to an integer field.

Usage: value_fixtures.py OUTPUT_DIR

Each output file is a sequence of records:
  u8 compression code
  u8 n, then n bytes: the input value (int32, float, 3 floats, 9 floats or 2 int32, LE)
  u8 n, then n bytes: the encoded bytes
  u8 1 when reading the encoded bytes back succeeds, else 0
  u8 n, then n bytes: the value read back (same layout as the input)
"""

import math
import os
import struct
import sys

FLT_MAX = struct.unpack('<f', b'\xff\xff\x7f\x7f')[0]
NAN = float('nan')
INF = float('inf')


def f32(x):
    """x rounded to the nearest 32-bit float (overflow gives an infinity)."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def nearest(x):
    return int(round(x))  # Python rounds halves to even


def field(x, lo, hi):
    if x != x:
        x = 0.0
    x = min(max(x, lo), hi)
    return nearest(x)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def i32(v):
    return struct.pack('<i', v)


def fl(v):
    return struct.pack('<f', v)


def varuint(v):
    v &= 0xFFFFFFFF
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def zigzag(v):
    return (2 * v) & 0xFFFFFFFF if v >= 0 else (1 - 2 * v) & 0xFFFFFFFF


def unzigzag(u):
    m = u >> 1
    return -m if u & 1 else m


def sign_extend(v, bits):
    return v - (1 << bits) if v & (1 << (bits - 1)) else v


def record(code, value_in, encoded, ok, value_out):
    return (bytes([code, len(value_in)]) + value_in + bytes([len(encoded)]) + encoded +
            bytes([1 if ok else 0, len(value_out)]) + value_out)


class Lcg:
    """A fixed 64-bit linear congruential generator, so the files never depend on Python."""

    def __init__(self, seed):
        self.state = seed

    def next32(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 32

    def uniform(self, lo, hi):
        return f32(lo + (hi - lo) * (self.next32() / 4294967296.0))


# --- ints: code 0 four bytes, 1 unsigned varint, 2 signed varint ---------------------------------

def ints():
    values = [0, 1, 2, 63, 64, 127, 128, 255, 16383, 16384, 2097151, 2097152, 268435455,
              268435456, 2147483647, -1, -2, -64, -65, -128, -2147483647, -2147483648]
    rng = Lcg(1)
    values += [struct.unpack('<i', u32(rng.next32()))[0] for _ in range(20)]
    out = b''
    for v in values:
        out += record(0, i32(v), i32(v), True, i32(v))
        out += record(1, i32(v), varuint(v), True, i32(v))
        back = unzigzag(zigzag(v))
        out += record(2, i32(v), varuint(zigzag(v)), True, i32(back))
    return out


# --- floats: codes 0/2 raw, 4-7 one byte, 8/9 signed varint --------------------------------------

PI = f32(3.1415927)
# code: (centre, scale, base, step, varint)
FLOAT_CODES = {
    4: (0.0, 1.0, 0.0, f32(0.003937008), False),
    5: (0.0, 0.5, 0.0, f32(0.007874016), False),
    6: (-1.0, 0.5, -1.0, f32(0.007874016), False),
    7: (-PI, f32(0.15915494), -PI, f32(0.02473695), False),
    8: (0.0, 1.0, 0.0, f32(0.003937008), True),
    9: (-PI, f32(0.15915494), -PI, f32(0.02473695), True),
}


def float_code(code, v):
    centre, scale, base, step, is_varint = FLOAT_CODES[code]
    if v != v:
        v = 0.0
    scaled = f32(f32(f32(v - centre) * scale) * 254.0)
    if is_varint:
        n = field(f32(scaled - 127.0), -4194304.0, 4194304.0)
        back = f32(f32(f32(n + 127) * step) + base)
        return varuint(zigzag(n)), back
    b = field(scaled, 0.0, 254.0)
    back = f32(base + f32(b * step))
    return bytes([b]), back


def floats():
    values = [0.0, -0.0, 0.5, 1.0, -0.3, 2.0, -1.0, 0.25, 1.5, PI, -PI, f32(0.001), f32(0.999),
              f32(1 / 254), f32(0.5 / 254), f32(1.5 / 254), f32(2.5 / 254), 100.0, -100.0,
              f32(1e30), f32(-1e30), FLT_MAX, -FLT_MAX, INF, -INF, NAN, f32(16000.0),
              f32(-16000.0), f32(20000.0)]
    rng = Lcg(2)
    values += [rng.uniform(-4.0, 4.0) for _ in range(40)]
    out = b''
    for v in values:
        out += record(0, fl(v), fl(v), True, fl(v))
        out += record(2, fl(v), fl(v), True, fl(v))
        for code in sorted(FLOAT_CODES):
            encoded, back = float_code(code, v)
            out += record(code, fl(v), encoded, True, fl(back))
    # Byte 255 never written, but read as one step past the range.
    for code in (4, 5, 6, 7):
        centre, scale, base, step, _ = FLOAT_CODES[code]
        out += record(code, b'', bytes([255]), True, fl(f32(base + f32(255 * step))))
    return out


# --- vectors: codes 0/2 raw, 4 unit vector, 10 world position ------------------------------------

def vec(v):
    return fl(v[0]) + fl(v[1]) + fl(v[2])


def unit_vector(v):
    x = field(f32(-511.0 * v[0]), -511.0, 511.0)
    y = field(f32(-1023.0 * v[1]), -1023.0, 1023.0)
    z = field(f32(-1023.0 * v[2]), -1023.0, 1023.0)
    word = (x & 0x3FF) << 22 | (y & 0x7FF) << 11 | (z & 0x7FF)
    back = (f32(sign_extend(word >> 22 & 0x3FF, 10) * f32(-0.0019569471)),
            f32(sign_extend(word >> 11 & 0x7FF, 11) * f32(-0.0009775171)),
            f32(sign_extend(word & 0x7FF, 11) * f32(-0.0009775171)))
    return u32(word), back


LEVEL_FACTOR = [1.0, 2.0, 8.0, 64.0]
LEVEL_INVERSE = [1.0, 0.5, 0.125, 0.015625]


def position(v):
    if v[0] == -FLT_MAX:
        return u32(0xFFFFFFFF), (-FLT_MAX, -FLT_MAX, -FLT_MAX)

    v = tuple(0.0 if c != c else c for c in v)
    rx = f32(f32(v[0] - 6400.0) * f32(1 / 6400))
    ry = f32(f32(v[1] - 500.0) * f32(1 / 500))
    rz = f32(f32(v[2] - 6400.0) * f32(1 / 6400))
    m = max(abs(rx), abs(ry), abs(rz))
    level = 0 if m <= 1 else 1 if m <= 2 else 2 if m <= 8 else 3
    f = LEVEL_INVERSE[level]
    x = field(f32(f32(-1023.0 * f) * rx), -1023.0, 1023.0)
    y = field(f32(f32(-127.0 * f) * ry), -127.0, 127.0)
    z = field(f32(f32(-1023.0 * f) * rz), -1023.0, 1023.0)
    word = level << 30 | (z & 0x7FF) << 19 | (y & 0xFF) << 11 | (x & 0x7FF)
    factor = LEVEL_FACTOR[word >> 30]
    bx = sign_extend(word & 0x7FF, 11)
    by = sign_extend(word >> 11 & 0xFF, 8)
    bz = sign_extend(word >> 19 & 0x7FF, 11)
    back = (f32(6400.0 + f32(f32(6400.0 * factor) * f32(bx * f32(-0.0009775171)))),
            f32(500.0 + f32(f32(500.0 * factor) * f32(by * f32(-0.007874016)))),
            f32(6400.0 + f32(f32(6400.0 * factor) * f32(bz * f32(-0.0009775171)))))
    return u32(word), back


def vectors():
    units = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (-1.0, 0.0, 0.0),
             (0.0, -1.0, 0.0), (0.0, 0.0, -1.0), (f32(0.6), f32(0.8), 0.0), (2.0, -2.0, 2.0),
             (NAN, NAN, NAN), (INF, -INF, 0.5)]
    rng = Lcg(3)
    for _ in range(20):
        units.append((rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)))
    positions = [(6400.0, 500.0, 6400.0), (0.0, 0.0, 0.0), (12800.0, 1000.0, 12800.0),
                 (16400.0, 500.0, 6400.0), (6400.0, 1500.0, 6400.0), (-40000.0, 0.0, 50000.0),
                 (1e7, -1e7, 3.0), (-FLT_MAX, -FLT_MAX, -FLT_MAX), (-FLT_MAX, 1.0, 2.0),
                 (NAN, 500.0, 6400.0), (INF, 500.0, -INF), (f32(6403.1), f32(501.9), f32(6396.9))]
    for _ in range(30):
        positions.append((rng.uniform(-60000, 60000), rng.uniform(-2000, 4000),
                          rng.uniform(-60000, 60000)))
    out = b''
    for v in units + positions:
        out += record(0, vec(v), vec(v), True, vec(v))
        out += record(2, vec(v), vec(v), True, vec(v))
    for v in units:
        encoded, back = unit_vector(v)
        out += record(4, vec(v), encoded, True, vec(back))
    for v in positions:
        encoded, back = position(v)
        out += record(10, vec(v), encoded, True, vec(back))
    return out


# --- matrices: codes 0/2 nine floats, 12 orientation in 10 bytes ---------------------------------
# A matrix is three axes, aside, up, direction, each x, y, z.

def mat(m):
    return b''.join(fl(c) for axis in m for c in axis)


def normalized(v):
    size = math.sqrt(sum(c * c for c in v))
    return tuple(c / size for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def fixed16(x):
    return struct.pack('<h', field(f32(16384.0 * x), -16384.0, 16384.0))


def decode_axis(data, sign):
    a = f32(struct.unpack('<h', data[0:2])[0] * f32(1 / 16384))
    b = f32(struct.unpack('<h', data[2:4])[0] * f32(1 / 16384))
    square = f32(f32(1.0 - f32(a * a)) - f32(b * b))
    return (a, b, f32(sign * (f32(math.sqrt(square)) if square > 0 else 0.0)))


def orientation(m):
    up, direction = m[1], m[2]
    square = f32(f32(f32(direction[0] * direction[0]) + f32(direction[1] * direction[1])) +
                 f32(direction[2] * direction[2]))
    if not square >= 0.25:
        encoded = bytes(10)
    else:
        encoded = (fixed16(up[0]) + fixed16(up[1]) + fixed16(direction[0]) +
                   fixed16(direction[1]) + struct.pack('<bb', -1 if up[2] < 0 else 1,
                                                       -1 if direction[2] < 0 else 1))
    if encoded[8] == 0:
        return encoded, True, ((0.0,) * 3,) * 3

    def sign(byte):
        s = struct.unpack('<b', bytes([byte]))[0]
        return 1.0 if s > 0 else -1.0 if s < 0 else 0.0

    u = decode_axis(encoded[0:4], sign(encoded[8]))
    d = decode_axis(encoded[4:8], sign(encoded[9]))
    if dot(d, d) < 0.25 or dot(cross(u, d), cross(u, d)) < 1e-6 * dot(u, u) * dot(d, d):
        return encoded, False, ((0.0,) * 3,) * 3
    dn = normalized(d)
    un = normalized(tuple(uc - dc * dot(u, dn) for uc, dc in zip(u, dn)))
    aside = cross(un, dn)
    return encoded, True, (tuple(map(f32, aside)), tuple(map(f32, un)), tuple(map(f32, dn)))


def rotation(yaw, pitch, roll):
    """Aside, up, direction of a heading, then pitch, then bank (radians)."""
    cy, sy = math.cos(yaw), math.sin(yaw)
    cp, sp = math.cos(pitch), math.sin(pitch)
    cr, sr = math.cos(roll), math.sin(roll)
    direction = (sy * cp, sp, cy * cp)
    up0 = (-sy * sp, cp, -cy * sp)
    aside0 = cross(up0, direction)
    up = tuple(u * cr - a * sr for u, a in zip(up0, aside0))
    aside = cross(up, direction)
    return tuple(tuple(map(f32, axis)) for axis in (aside, up, direction))


def matrices():
    identity = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
    zero = ((0.0, 0.0, 0.0),) * 3
    short = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, f32(0.49)))
    nan_direction = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, NAN, 1.0))
    wide = ((1.0, 0.0, 0.0), (INF, -1e30, 0.0), (0.0, 0.0, 1e30))
    values = [identity, zero, short, nan_direction, wide, rotation(math.pi, 0, 0),
              rotation(0, -math.pi / 2 + 0.01, 0), rotation(1, 0.5, math.pi - 0.2)]
    rng = Lcg(4)
    for _ in range(30):
        values.append(rotation(rng.uniform(-4, 4), rng.uniform(-1.5, 1.5), rng.uniform(-4, 4)))
    out = b''
    for m in values:
        out += record(0, mat(m), mat(m), True, mat(m))
        out += record(2, mat(m), mat(m), True, mat(m))
        encoded, ok, back = orientation(m)
        out += record(12, mat(m), encoded, ok, mat(back))
    return out


# --- network ids: codes 0/2, creator then id as unsigned varints ---------------------------------

def refs():
    pairs = [(0, 0), (1, 2), (2, 127), (127, 128), (300, 70000), (-1, 5), (2147483647, -2147483648)]
    out = b''
    for creator, ident in pairs:
        value = i32(creator) + i32(ident)
        for code in (0, 2):
            out += record(code, value, varuint(creator) + varuint(ident), True, value)
    return out


FILES = {
    'ints.bin': ints,
    'floats.bin': floats,
    'vectors.bin': vectors,
    'matrices.bin': matrices,
    'refs.bin': refs,
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: value_fixtures.py OUTPUT_DIR\n')
        return 2
    for name, build in FILES.items():
        with open(os.path.join(sys.argv[1], name), 'wb') as f:
            f.write(build())
    return 0


if __name__ == '__main__':
    sys.exit(main())
