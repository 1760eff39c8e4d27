#!/usr/bin/env python3
"""Writes the known-answer item bytes of a few messages of the routed families.

Written from the wire description of message items alone, not from the C++ encoder: items in
format order with no names or lengths; ints raw little-endian (code 0), unsigned 7-bit varints
least significant group first (code 1) or zigzag-mapped signed varints (code 2); bools one
byte; floats of code 0 IEEE single little-endian, of code 4 one byte round(v * 254); vectors
three floats x, y, z; matrices of code 0 nine floats, axis by axis (aside, up, direction), each
axis x, y, z; strings of code 0 their characters and a zero byte, of code 2 an unsigned varint
(the text's id in the item-name table, counted from 1, or 0 followed by the characters and a
zero byte); network ids two unsigned varints (creator, id); arrays an unsigned varint count
then each element; a nested message its own items in place, after a presence byte where the
item has one (data type 16, and each element of data type 15).

Usage: family_fixtures.py OUTPUT_DIR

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


def f32(v):
    return struct.pack('<f', v)


def unit_byte(v):
    return bytes([max(0, min(254, int(round(v * 254))))])


def vector(x, y, z):
    return f32(x) + f32(y) + f32(z)


def matrix(aside, up, direction):
    return b''.join(vector(*axis) for axis in (aside, up, direction))


def boolean(v):
    return b'\x01' if v else b'\x00'


def text(s):
    return s.encode('ascii') + b'\x00'


# The item-name table ids of the texts these fixtures use (the first text of the table is 1).
ITEM_NAME_IDS = {'30Rnd_556x45_Stanag': 2}


def table_text(s):
    if s in ITEM_NAME_IDS:
        return uvar(ITEM_NAME_IDS[s])
    return uvar(0) + text(s)


def ref(creator, ident):
    return uvar(creator) + uvar(ident)


def array(elements, encode):
    return uvar(len(elements)) + b''.join(encode(e) for e in elements)


def magazine(type_name, ammo, burst, reload, duration, reload_magazine, total, creator, ident):
    return (table_text(type_name) + uvar(ammo) + uvar(burst) + f32(reload) + f32(duration) +
            f32(reload_magazine) + f32(total) + uvar(creator) + uvar(ident))


def effects(condition, sound, voice, env, det, track, title_type, title_effect, title):
    return (text(condition) + text(sound) + text(voice) + text(env) + text(det) + text(track) +
            uvar(title_type) + uvar(title_effect) + text(title))


def waypoint():
    return (vector(100.5, 2.0, -40.25) + f32(5.0) + f32(12.5) + svar(4) + svar(-1) + svar(2) +
            uvar(6) + svar(3) + svar(-1) + uvar(2) + uvar(4) + f32(10.0) + f32(20.0) + f32(30.0) +
            text('Hold') + text('true') + text('') + text('wp.sqs') + uvar(0) +
            array([3, 300], uvar) +
            effects('true', '$NONE$', '', '', '', 'Track05', 2, 1, 'Bridge') + boolean(False))


FIXTURES = {
    # AddMagazineCargo: vehicle {2, 30}, a magazine present (its class from the item-name
    # table), with ammunition, burst, reload state, creator 3 and id 200.
    'add_magazine_cargo.bin': ref(2, 30) + boolean(True) +
    magazine('30Rnd_556x45_Stanag', 27, 2, 0.25, 1.5, 0.75, 3.0, 3, 200),
    # AddMagazineCargo without a magazine: the presence byte alone.
    'add_magazine_cargo_none.bin': ref(2, 30) + boolean(False),
    # ReplaceMagazine: from {2, 31}, to {3, 10}, the magazine without presence byte (a class
    # outside the table), then "reload" true and "useBackpack" false.
    'replace_magazine.bin': ref(2, 31) + ref(3, 10) +
    magazine('Mag_Test', 5, 0, 0.0, 0.0, 0.0, 0.0, 0x7FFF, 70000) + boolean(True) + boolean(False),
    # PoolReturnBackpack: creator and id as plain unsigned varints, the class as a raw text.
    'pool_return_backpack.bin': uvar(7) + uvar(300) + text('Bag_Radio'),
    # AskForJoinUnits: join {3, 12}, two units and a null one, silent, first slot 3.
    'ask_for_join_units.bin': ref(3, 12) + array([(3, 13), (0, 0), (5, 24)], lambda r: ref(*r)) +
    boolean(True) + svar(3),
    # MarkerCreate: channel -1, sender {3, 13}, one unit, the marker.
    'marker_create.bin': svar(-1) + ref(3, 13) + array([(3, 11)], lambda r: ref(*r)) +
    vector(512.0, 0.0, 1024.0) + text('m1') + text('Tower') + uvar(1) + text('hd_dot') +
    text('ColorRed') + unit_byte(0.5) + text('Solid') + f32(2.0) + f32(3.0) + f32(45.0) +
    boolean(True),
    # DeleteCommand: the command's creator and id, then the subgroup {5, 21}.
    'delete_command.bin': uvar(3) + uvar(4567) + ref(5, 21),
    # WaypointCreate: group {3, 12}, index 1, the waypoint with its effects nested.
    'waypoint_create.bin': ref(3, 12) + uvar(1) + waypoint(),
    # WaypointsCopy: "to" {3, 12} before "from" {5, 20}.
    'waypoints_copy.bin': ref(3, 12) + ref(5, 20),
    # FinishTeamSwitch: player first, then from, to, killer, respawn, fromGroup, fromLeader.
    'finish_team_switch.bin': raw32(0x01020304) + ref(3, 10) + ref(5, 22) + ref(0, 0) +
    boolean(True) + ref(3, 12) + ref(3, 13),
    # DropBackpack: backpack {5, 23}, the position before the orientation.
    'drop_backpack.bin': ref(5, 23) + vector(1.0, 2.0, 3.0) +
    matrix((0.0, 0.0, -1.0), (0.0, 1.0, 0.0), (1.0, 0.0, 0.0)),
    # Assemble: weapon {3, 11}, the orientation before the position.
    'assemble.bin': ref(3, 11) + matrix((0.0, 0.0, -1.0), (0.0, 1.0, 0.0), (1.0, 0.0, 0.0)) +
    vector(1.0, 2.0, 3.0),
    # TeamMemberSetVariable: "id" 70000 before "creator" 5, the name, a value of three bytes.
    'team_member_set_variable.bin': uvar(70000) + uvar(5) + text('mood') +
    array([1, 2, 3], lambda b: bytes([b])),
    # KBReact: from and to {3, 13}, topic, message, two nested public variables, each after its
    # presence byte (the second with an empty value).
    'kb_react.bin': ref(3, 13) + ref(3, 13) + text('briefing') + text('askDistance') +
    array([('distance', [9, 8]), ('who', [])],
          lambda a: boolean(True) + text(a[0]) + array(a[1], lambda b: bytes([b]))),
    # ExplosionDamageEffects: owner {3, 10}, direct hit {4, 14}, component -1 raw, the ammunition
    # outside the item-name table, four vectors, enemy damage, energy 1.0 as the signed varint
    # of 127, explosion 0.5 as the byte 127.
    'explosion_damage_effects.bin': ref(3, 10) + ref(4, 14) + raw32(-1) + table_text('Ammo_Test') +
    vector(100.0, 5.0, 200.0) + vector(0.0, 0.0, 1.0) + vector(0.0, -50.0, 300.0) +
    vector(0.0, 10.0, 20.0) + boolean(True) + svar(127) + bytes([127]),
    # DeleteObject: the id as two unsigned varints.
    'delete_object.bin': uvar(77) + uvar(123456),
    # AskForApplyDoDamage: who {3, 11}, owner {3, 10}, ammunition, damage, two hit zones.
    'apply_do_damage.bin': ref(3, 11) + ref(3, 10) + table_text('Ammo_Test') + f32(0.875) +
    array([0.5, 1.0], f32),
    # AskForGetIn into any cargo seat: the default cargo index -1 as the unsigned varint of its
    # 32-bit pattern.
    'get_in_any_cargo.bin': ref(3, 10) + ref(3, 11) + uvar(4) + ref(0, 0) + uvar(-1),
    # AskForChangePosition to the cargo: action 41, no turret, cargo index -1 as a signed varint.
    'change_position.bin': ref(3, 10) + ref(3, 11) + uvar(41) + ref(0, 0) + svar(-1),
    # AskForMoveMatrix: vehicle {3, 11}, the position, then the frame.
    'move_matrix.bin': ref(3, 11) + vector(-1.0, 0.0, 4.0) +
    matrix((0.0, 0.0, -1.0), (0.0, 1.0, 0.0), (1.0, 0.0, 0.0)),
    # ChangeOwner: creator and id as unsigned varints, the owner raw, disconnected.
    'change_owner.bin': uvar(7) + uvar(99) + raw32(0x12345678) + boolean(True),
    # FireWeapon: vehicle {3, 11}, gunner {3, 10}, target {4, 16}, position, direction, slot 3,
    # magazine {4, 77}, visibility.
    'fire_weapon.bin': ref(3, 11) + ref(3, 10) + ref(4, 16) + vector(1.0, 2.0, 3.0) +
    vector(0.0, 0.6, 0.8) + svar(3) + uvar(4) + uvar(77) + f32(0.5),
    # UpdateWeapons: vehicle {3, 11}, no turret, gunner {3, 10}, and the weapons record as the
    # stand-in weapons transfer leaves it: every item empty or zero.
    'update_weapons.bin': ref(3, 11) + ref(0, 0) + ref(3, 10) + boolean(False) + svar(0) +
    uvar(0) + uvar(0) + uvar(0) + f32(0.0) + boolean(False) + ref(0, 0),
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
