#!/usr/bin/env python3
"""Generates the message classes, formats, binders and factory table from the message table.

Usage: msggen.py [--table FILE] [--out DIR] [--check]

Reads network/messages/catalogue/messages.tsv and writes network/messages/catalogue/generated/.
With --check nothing is written: the exit status is 1 when regenerating would change a byte.
A table that is not sound (a duplicate item name in a format, ASCII case ignored; a compression
its data type refuses; an unknown or cyclic nested type; an unparsable default; an unresolved
or cyclic base; an unknown or repeated hook; an archive row outside a type or given twice,
or over an item kind without an archive form) is refused with the line of the row and exit
status 2.
"""

import argparse
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
DEFAULT_TABLE = os.path.join(ROOT, 'network', 'messages', 'catalogue', 'messages.tsv')
DEFAULT_OUT = os.path.join(ROOT, 'network', 'messages', 'catalogue', 'generated')
TYPE_COUNT = 273

DATA_TYPES = [
    'DataBool', 'DataInt', 'DataInt64', 'DataFloat', 'DataString', 'DataBytes', 'DataTime',
    'DataVector', 'DataMatrix', 'DataBoolArray', 'DataIntArray', 'DataFloatArray',
    'DataStringArray', 'DataSentence', 'DataObject', 'DataObjectArray', 'DataOptionalObject',
    'DataRef', 'DataRefArray', 'DataTypedValue', 'DataInt64Array', 'DataMatrixRaw',
    'DataRecord16Array', 'DataLocalizedString', 'DataLocalizedStringArray'
]
COMPRESSIONS = {
    'CompressNone': 0, 'CompressUnsigned': 1, 'CompressSigned': 2, 'CompressMoveName': 3,
    'CompressUnit': 4, 'CompressUnitDouble': 5, 'CompressSignedUnit': 6, 'CompressAngle': 7,
    'CompressUnitVarint': 8, 'CompressAngleVarint': 9, 'CompressPosition': 10,
    'CompressOrientation': 12
}
# The codes each data type accepts.
ACCEPTED = {
    'DataBool': {0, 2}, 'DataInt': {0, 1, 2}, 'DataInt64': {0},
    'DataFloat': {0, 2, 4, 5, 6, 7, 8, 9}, 'DataString': {0, 2, 3}, 'DataBytes': {0, 2},
    'DataTime': {0, 2}, 'DataVector': {0, 2, 4, 10}, 'DataMatrix': {0, 2, 12},
    'DataBoolArray': {0, 2}, 'DataIntArray': {0, 1, 2}, 'DataFloatArray': {0, 2, 4, 5, 6, 7, 8, 9},
    'DataStringArray': {0, 2, 3}, 'DataSentence': {0, 2}, 'DataObject': {0},
    'DataObjectArray': {0, 2}, 'DataOptionalObject': {0, 2}, 'DataRef': {0, 2},
    'DataRefArray': {0, 2}, 'DataTypedValue': {0}, 'DataInt64Array': {0}, 'DataMatrixRaw': {0},
    'DataRecord16Array': {0}, 'DataLocalizedString': {0, 2, 3},
    'DataLocalizedStringArray': {0, 2, 3}
}
STORAGE = {
    'DataBool': 'bool', 'DataInt': 'int32_t', 'DataInt64': 'int64_t', 'DataFloat': 'float',
    'DataString': 'RefString', 'DataBytes': 'AutoArray<uint8_t>', 'DataTime': 'int32_t',
    'DataVector': 'Vector3', 'DataMatrix': 'Matrix3', 'DataBoolArray': 'AutoArray<bool>',
    'DataIntArray': 'AutoArray<int32_t>', 'DataFloatArray': 'AutoArray<float>',
    'DataStringArray': 'AutoArray<RefString>', 'DataSentence': 'NetworkSentence',
    'DataObject': 'Ref<NetworkMessage>', 'DataObjectArray': 'AutoArray<Ref<NetworkMessage>>',
    'DataOptionalObject': 'Ref<NetworkMessage>', 'DataRef': 'NetworkId',
    'DataRefArray': 'AutoArray<NetworkId>', 'DataTypedValue': 'NetworkTypedValue',
    'DataInt64Array': 'AutoArray<int64_t>', 'DataMatrixRaw': 'Matrix3',
    'DataRecord16Array': 'AutoArray<NetworkRecord16>', 'DataLocalizedString': 'LocalizedString',
    'DataLocalizedStringArray': 'AutoArray<LocalizedString>'
}
NESTED = {'DataObject', 'DataObjectArray', 'DataOptionalObject'}
# Operations a class may declare as its own ("hook" rows); their definitions are written by hand.
HOOKS = {
    'CalculateError': 'float CalculateError(const NetworkMessage &previous) const override;',
    'CalculateTimeError':
        'float CalculateTimeError(const NetworkMessage &previous, float seconds) const override;',
}
# Data types whose default is only fresh storage: the word "empty".
EMPTY_ONLY = {
    'DataBytes', 'DataBoolArray', 'DataIntArray', 'DataFloatArray', 'DataStringArray',
    'DataSentence', 'DataRefArray', 'DataInt64Array', 'DataRecord16Array', 'DataLocalizedString',
    'DataLocalizedStringArray'
}
# The generated headers, one per root of the class tree.
GROUPS = [('NetworkObject', 'message_classes_objects.h', 'messages of networked objects'),
          ('VMessage', 'message_classes_radio.h', 'radio messages inside a vehicle crew'),
          (None, 'message_classes_plain.h', 'every other message')]


class TableError(Exception):
    pass


class Item:
    def __init__(self, line, name, dtype, comp, default):
        self.line, self.name, self.dtype, self.comp, self.default = line, name, dtype, comp, default


class Cls:
    def __init__(self, line, name, base, type_id=None, nmc=-1, payload='-'):
        self.line, self.name, self.base, self.type_id = line, name, base, type_id
        self.nmc, self.payload, self.items, self.hooks = nmc, payload, [], []
        self.archived = False

    def cpp(self):
        return 'NetworkMessage' + self.name


TABLE_NAME = ['messages.tsv']


def fail(line, text):
    raise TableError('%s:%d: %s' % (TABLE_NAME[0], line, text))


def parse_default(item):
    d, t, line = item.default, item.dtype, item.line
    if d == '-':
        return ('none', )
    if t in NESTED:
        try:
            return ('nested', int(d))
        except ValueError:
            fail(line, 'unparsable nested type id "%s"' % d)
    if t in EMPTY_ONLY:
        if d != 'empty':
            fail(line, 'unparsable default "%s" for %s' % (d, t))
        return ('empty', )
    if t == 'DataBool':
        if d not in ('true', 'false'):
            fail(line, 'unparsable default "%s" for %s' % (d, t))
        return ('int', 1 if d == 'true' else 0)
    if t in ('DataInt', 'DataInt64', 'DataTime'):
        try:
            return ('int', int(d))
        except ValueError:
            fail(line, 'unparsable default "%s" for %s' % (d, t))
    if t == 'DataFloat':
        try:
            return ('float', float(d), d)
        except ValueError:
            fail(line, 'unparsable default "%s" for %s' % (d, t))
    if t == 'DataString':
        if d == 'empty':
            return ('empty', )
        if len(d) >= 2 and d[0] == '"' and d[-1] == '"' and '"' not in d[1:-1] and '\\' not in d:
            return ('string', d[1:-1])
        fail(line, 'unparsable default "%s" for %s' % (d, t))
    if t == 'DataVector':
        if d == 'nopos':
            return ('vector', '-3.4028235e38f', '-3.4028235e38f', '-3.4028235e38f')
        parts = d.split(',')
        try:
            if len(parts) != 3:
                raise ValueError
            for p in parts:
                float(p)
        except ValueError:
            fail(line, 'unparsable default "%s" for %s' % (d, t))
        return ('vector', ) + tuple(p + ('.0f' if '.' not in p and 'e' not in p else 'f')
                                    for p in parts)
    if t in ('DataMatrix', 'DataMatrixRaw'):
        if d != 'identity':
            fail(line, 'unparsable default "%s" for %s' % (d, t))
        return ('identity', )
    if t == 'DataRef':
        if d != '0,0':
            fail(line, 'unparsable default "%s" for %s' % (d, t))
        return ('empty', )
    fail(line, 'no default form for %s' % t)


def read_table(path):
    TABLE_NAME[0] = os.path.basename(path)
    classes, by_name, types = [], {}, {}
    current = None
    with open(path, encoding='utf-8') as f:
        rows = f.read().split('\n')
    for number, row in enumerate(rows, 1):
        if not row or row.startswith('#'):
            continue
        fields = row.split('\t')
        kind = fields[0]
        if kind == 'reserved' and len(fields) == 2:
            type_id = int(fields[1])
            if type_id in types:
                fail(number, 'type id %d given twice' % type_id)
            types[type_id] = None
            current = None
        elif kind == 'type' and len(fields) == 6:
            type_id, name = int(fields[1]), fields[2]
            if type_id in types or not 0 <= type_id < TYPE_COUNT:
                fail(number, 'type id %d given twice or out of range' % type_id)
            nmc = int(fields[3])
            if nmc not in (-1, 0, 1, 2):
                fail(number, 'class value %d' % nmc)
            current = Cls(number, name, fields[4], type_id, nmc, fields[5])
            types[type_id] = current
        elif kind == 'class' and len(fields) == 3:
            current = Cls(number, fields[1], fields[2])
        elif kind == 'item' and len(fields) == 5:
            if current is None:
                fail(number, 'item outside a message')
            name, dtype, comp, default = fields[1:]
            if dtype not in STORAGE:
                fail(number, 'unknown data type %s' % dtype)
            if comp not in COMPRESSIONS:
                fail(number, 'unknown compression %s' % comp)
            if COMPRESSIONS[comp] not in ACCEPTED[dtype]:
                fail(number, 'compression %s refused by %s' % (comp, dtype))
            if not name.isidentifier():
                fail(number, 'item name "%s" is no identifier' % name)
            item = Item(number, name, dtype, comp, default)
            item.value = parse_default(item)
            current.items.append(item)
            continue
        elif kind == 'hook' and len(fields) == 2:
            if current is None:
                fail(number, 'hook outside a message')
            if fields[1] not in HOOKS:
                fail(number, 'unknown hook %s' % fields[1])
            if fields[1] in current.hooks:
                fail(number, 'hook %s given twice' % fields[1])
            current.hooks.append(fields[1])
            continue
        elif kind == 'archive' and len(fields) == 1:
            if current is None or current.type_id is None:
                fail(number, 'archive row outside a message type')
            if current.archived:
                fail(number, 'archive row given twice')
            current.archived = True
            continue
        else:
            fail(number, 'unreadable row')
        if current is not None:
            if current.name in by_name:
                fail(number, 'name %s given twice' % current.name)
            by_name[current.name] = current
            classes.append(current)
    if sorted(types) != list(range(TYPE_COUNT)):
        missing = sorted(set(range(TYPE_COUNT)) - set(types))
        fail(len(rows), 'type ids missing: %s' % missing[:5])
    for c in classes:
        if c.base != '-' and c.base not in by_name:
            fail(c.line, 'unresolved base %s' % c.base)
    # Bases without cycles; full item lists with distinct names.
    for c in classes:
        seen, b = set(), c
        while b.base != '-':
            if b.name in seen:
                fail(c.line, 'cyclic base of %s' % c.name)
            seen.add(b.name)
            b = by_name[b.base]
        names = {}
        for item in all_items(c, by_name):
            key = item.name.lower()
            if key in names:
                fail(item.line, 'duplicate item name %s in %s' % (item.name, c.name))
            names[key] = item
    # Nested types: known, not reserved, and no message contains itself.
    for c in classes:
        for item in c.items:
            if item.dtype in NESTED:
                n = item.value[1]
                if n not in types or types[n] is None:
                    fail(item.line, 'unknown nested type %d' % n)

    def visit(c, stack):
        if c.name in stack:
            fail(c.line, 'nesting cycle through %s' % c.name)
        for item in all_items(c, by_name):
            if item.dtype in NESTED and item.value[0] == 'nested':
                visit(types[item.value[1]], stack + [c.name])

    for c in classes:
        visit(c, [])
    for c in classes:
        if c.archived:
            for item in all_items(c, by_name):
                if item.dtype not in ARCHIVE_FORMS:
                    fail(item.line, 'item %s of %s has no archive form' % (item.name, c.name))
    # Bases before the classes derived from them, otherwise in table order.
    ordered, placed = [], set()

    def place(c):
        if c.name in placed:
            return
        if c.base != '-':
            place(by_name[c.base])
        placed.add(c.name)
        ordered.append(c)

    for c in classes:
        place(c)
    return ordered, by_name, types


def all_items(c, by_name):
    chain = []
    while True:
        chain.append(c)
        if c.base == '-':
            break
        c = by_name[c.base]
    out = []
    for k in reversed(chain):
        out.extend(k.items)
    return out


def root_of(c, by_name):
    while c.base != '-':
        c = by_name[c.base]
    return c.name


HEADER_NOTE = ('// Generated by tools/msggen/msggen.py from messages.tsv; do not edit.\n'
               '// clang-format off\n')


def gen_class_header(group_root, note, classes, by_name):
    out = [HEADER_NOTE, '// The message classes of the %s: one member per item, in item order.\n' % note,
           '#pragma once\n\n#include <cstdint>\n\n',
           '#include "network/messages/network_message.h"\n',
           '#include "network/messages/network_typed_value.h"\n\n',
           'class NetworkMessageFormatBase;\n']
    roots = [g[0] for g in GROUPS if g[0]]
    for c in classes:
        r = root_of(c, by_name)
        mine = (r == group_root) if group_root else (r not in roots and c.name not in roots)
        if group_root and c.name == group_root:
            mine = True
        if not mine:
            continue
        base = 'NetworkMessage' if c.base == '-' else by_name[c.base].cpp()
        out.append('\nclass %s : public %s {\npublic:\n' % (c.cpp(), base))
        if c.type_id is not None:
            out.append('  static constexpr int32_t TypeId = %d;\n' % c.type_id)
            gettype = -1 if c.type_id in UPDATE_IDS else c.type_id
            out.append('  int32_t GetNMType() const override { return %d; }\n' % gettype)
            out.append('  const char *GetClassName() const override { return "%s"; }\n' % c.cpp())
            out.append('  int32_t GetObjectSize() const override { return int32_t(sizeof(%s)); }\n'
                       % c.cpp())
        for hook in c.hooks:
            out.append('  %s\n' % HOOKS[hook])
        if c.archived:
            out.append('  bool CanSerialize() const override { return true; }\n')
            out.append('  int32_t Serialize(ParamArchive &archive) override;\n')
        out.append('  static void BindFormatOffsets(NetworkMessageFormatBase &format);\n')
        if c.items:
            out.append('\n')
        for item in c.items:
            out.append('  %s %s{};\n' % (STORAGE[item.dtype], item.name))
        out.append('};\n')
    return ''.join(out)


# The update classes whose id travels beside the message: they answer -1.
UPDATE_IDS = {67, 69, 70, 73, 75, 82, 85, 87, 89, 91} | set(range(93, 113)) | {
    115, 116, 121, 122, 123, 124, 125, 127, 137, 140, 149, 150, 179, 202, 203, 225, 244, 246,
    247, 268}


def c_string(text):
    return '"' + text + '"'


def gen_formats(classes, by_name):
    out = [HEADER_NOTE, '// The items of every message class with their defaults, and the one builder that\n',
           '// appends them.\n',
           '#include "network/messages/catalogue/generated/message_catalogue_data.h"\n\n',
           '#include "network/messages/network_message_format.h"\n\n',
           'namespace {\n\n',
           'enum DefaultKind : uint8_t { NoDefault, Fresh, WholeNumber, RealNumber, Text, Point, Identity };\n\n',
           'struct CatalogueItem {\n  const char *name;\n  NetworkDataType type;\n',
           '  NetworkCompression compression;\n  DefaultKind kind;\n  int32_t number;\n',
           '  float x, y, z;\n  const char *text;\n};\n\n',
           'struct CatalogueClass {\n  int16_t base;\n  int16_t first;\n  int16_t count;\n};\n\n',
           'constexpr CatalogueItem Items[] = {\n']
    index = {}
    first = 0
    spans = []
    for c in classes:
        spans.append((first, len(c.items)))
        for item in c.items:
            v = item.value
            kind, number, xyz, text = 'Fresh', '0', ('0', '0', '0'), 'nullptr'
            if v[0] == 'none':
                kind = 'NoDefault'
            elif v[0] in ('int', 'nested'):
                kind, number = 'WholeNumber', str(v[1])
            elif v[0] == 'float':
                kind, xyz = 'RealNumber', (repr(v[1]) + 'f', '0', '0')
            elif v[0] == 'string':
                kind, text = 'Text', c_string(v[1])
            elif v[0] == 'vector':
                kind, xyz = 'Point', v[1:]
            elif v[0] == 'identity':
                kind = 'Identity'
            out.append('    {"%s", %s, %s, %s, %s, %s, %s, %s, %s},\n' %
                       (item.name, item.dtype, item.comp, kind, number, xyz[0], xyz[1], xyz[2], text))
        first += len(c.items)
    out.append('};\n\nconstexpr CatalogueClass Classes[] = {\n')
    for i, c in enumerate(classes):
        index[c.name] = i
    for i, c in enumerate(classes):
        base = -1 if c.base == '-' else index[c.base]
        out.append('    {%d, %d, %d}, // %s\n' % (base, spans[i][0], spans[i][1], c.cpp()))
    out.append('};\n\n')
    out.append('''void SetDefault(NetworkTypedValue &value, const CatalogueItem &item) {
  if (item.kind == NoDefault)
    return;
  value.Allocate();
  switch (item.type) {
  case DataBool:
    *value.GetBool() = item.number != 0;
    break;
  case DataInt:
    *value.GetInt() = item.number;
    break;
  case DataInt64:
    *value.GetInt64() = item.number;
    break;
  case DataTime:
    *value.GetTime() = item.number;
    break;
  case DataFloat:
    *value.GetFloat() = item.x;
    break;
  case DataString:
    if (item.kind == Text)
      *value.GetString() = RefString(item.text);
    break;
  case DataVector:
    *value.GetVector() = Vector3(item.x, item.y, item.z);
    break;
  case DataMatrix:
    *value.GetMatrix() = Matrix3Identity;
    break;
  case DataMatrixRaw:
    *value.GetMatrixRaw() = Matrix3Identity;
    break;
  case DataObject:
  case DataObjectArray:
  case DataOptionalObject:
    *value.GetNested() = item.number;
    break;
  default:
    break;
  }
}

} // namespace

void BuildCatalogueClassFormat(int32_t classIndex, NetworkMessageFormat &format) {
  const CatalogueClass &entry = Classes[classIndex];
  if (entry.base >= 0)
    BuildCatalogueClassFormat(entry.base, format);
  for (int32_t i = entry.first; i < entry.first + entry.count; i++) {
    const CatalogueItem &item = Items[i];
    const int32_t added = format.Add(item.name, item.type, item.compression);
    SetDefault(format.GetItem(added).defValue, item);
  }
}
''')
    return ''.join(out), index


def gen_binders(classes, by_name):
    out = [HEADER_NOTE, '// The binders: each names the members of its class, in declaration order, to a format.\n',
           '#include "network/messages/catalogue/generated/message_classes_objects.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_plain.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_radio.h"\n',
           '#include "network/messages/network_message_format.h"\n\n',
           '// The accessor of a member: its address inside a message of the class.\n',
           '#define MEMBER(Class, name) [](NetworkMessage &m) -> void * { return &static_cast<Class &>(m).name; }\n']
    for c in classes:
        out.append('\nvoid %s::BindFormatOffsets(NetworkMessageFormatBase &format) {\n' % c.cpp())
        if c.base != '-':
            out.append('  %s::BindFormatOffsets(format);\n' % by_name[c.base].cpp())
        elif not c.items:
            out.append('  (void)format;\n')
        for item in c.items:
            nested = item.value[1] if item.dtype in NESTED else -1
            out.append('  format.SetItemOffset("%s", {MEMBER(%s, %s), %s, %d});\n' %
                       (item.name, c.cpp(), item.name, item.dtype, nested))
        out.append('}\n')
    return ''.join(out)


def gen_catalogue(classes, by_name, types, index):
    out = [HEADER_NOTE, '// The catalogue row of every type id: name, class value, builder, binder and factory.\n',
           '#include "network/messages/catalogue/message_catalogue.h"\n\n',
           '#include "network/messages/catalogue/generated/message_catalogue_data.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_objects.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_plain.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_radio.h"\n',
           '#include "network/messages/network_message_format.h"\n\n',
           'namespace {\n\n',
           'template <int32_t ClassIndex>\n',
           'void Build(NetworkMessageClass messageClass, NetworkMessageFormat &format) {\n',
           '  (void)messageClass;\n  BuildCatalogueClassFormat(ClassIndex, format);\n}\n\n',
           'template <class Message> NetworkMessage *Create() { return new Message(); }\n\n',
           'constexpr NetworkMessageTypeInfo Catalogue[NetworkMessageTypeCount] = {\n']
    for t in range(TYPE_COUNT):
        c = types[t]
        if c is None:
            out.append('    {}, // %d reserved\n' % t)
            continue
        nmc = {-1: 'NMCCreate', 0: 'NMCUpdateGeneric', 1: 'NMCUpdatePosition', 2: 'NMCUpdateDamage'}[c.nmc]
        has_items = len(all_items(c, by_name)) > 0
        build = 'Build<%d>' % index[c.name] if has_items else 'nullptr'
        bind = '%s::BindFormatOffsets' % c.cpp() if has_items else 'nullptr'
        out.append('    {"%s", %s, %s, %s, Create<%s>}, // %d\n' % (c.name, nmc, build, bind, c.cpp(), t))
    out.append('};\n\n} // namespace\n\n')
    out.append('const NetworkMessageTypeInfo *GetMessageCatalogue() { return Catalogue; }\n')
    return ''.join(out)


def gen_data_header():
    return (HEADER_NOTE + '// The one table-driven builder of the catalogue, for its generated sources only.\n'
            '#pragma once\n\n#include <cstdint>\n\nclass NetworkMessageFormat;\n\n'
            '// Appends the items of the class at that index of the table (its bases\' first).\n'
            'void BuildCatalogueClassFormat(int32_t classIndex, NetworkMessageFormat &format);\n')


# The archive form of each item kind a savable message may hold (network_message_archive.h).
ARCHIVE_FORMS = {
    'DataBool': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataInt': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataFloat': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataString': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataVector': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataMatrix': 'body.Serialize("%(n)s", message.%(n)s, 1);',
    'DataRef': 'message.%(n)s.Serialize(body, "%(n)s", 1);',
    'DataBytes': 'SerializeMessageBytes(body, "%(n)s", message.%(n)s, 1);',
    'DataIntArray': 'SerializeMessageInts(body, "%(n)s", message.%(n)s, 1);',
    'DataObject': 'body.Serialize("%(n)s", message.%(n)s, 1, %(t)d);',
    'DataOptionalObject': 'body.Serialize("%(n)s", message.%(n)s, 1, %(t)d);',
}


def gen_archives(classes, by_name):
    out = [HEADER_NOTE, '// The archive operations of the savable messages: "type", then each item under its\n',
           '// name inside "MsgBody". A member that fails does not stop the others.\n',
           '#include "config/archive/param_archive.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_objects.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_plain.h"\n',
           '#include "network/messages/catalogue/generated/message_classes_radio.h"\n',
           '#include "network/messages/network_message_archive.h"\n']
    for c in classes:
        if not c.archived:
            continue
        out.append('\nint32_t %s::Serialize(ParamArchive &archive) {\n' % c.cpp())
        items = all_items(c, by_name)
        if items:
            out.append('  ParamArchive body;\n  if (!OpenMessageBody(*this, archive, body))\n'
                       '    return 0;\n  %s &message = *this;\n' % c.cpp())
        else:
            out.append('  ParamArchive body;\n  if (!OpenMessageBody(*this, archive, body))\n'
                       '    return 0;\n')
        for item in items:
            nested = item.value[1] if item.dtype in NESTED else -1
            out.append('  ' + ARCHIVE_FORMS[item.dtype] % {'n': item.name, 't': nested} + '\n')
        out.append('  archive.CloseSubclass(body);\n  return 0;\n}\n')
    return ''.join(out)


def generate(table):
    classes, by_name, types = read_table(table)
    files = {}
    for root, name, note in GROUPS:
        files[name] = gen_class_header(root, note, classes, by_name)
    formats, index = gen_formats(classes, by_name)
    files['message_formats.cpp'] = formats
    files['message_binders.cpp'] = gen_binders(classes, by_name)
    files['message_archives.cpp'] = gen_archives(classes, by_name)
    files['message_catalogue.cpp'] = gen_catalogue(classes, by_name, types, index)
    files['message_catalogue_data.h'] = gen_data_header()
    return files


def main(argv):
    parser = argparse.ArgumentParser(description='Generate the message catalogue code.')
    parser.add_argument('--table', default=DEFAULT_TABLE)
    parser.add_argument('--out', default=DEFAULT_OUT)
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args(argv)
    try:
        files = generate(args.table)
    except TableError as error:
        print('msggen: %s' % error, file=sys.stderr)
        return 2
    if args.check:
        stale = []
        for name, text in sorted(files.items()):
            path = os.path.join(args.out, name)
            try:
                with open(path, encoding='utf-8') as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        for name in stale:
            print('msggen: %s is out of date' % name, file=sys.stderr)
        return 1 if stale else 0
    os.makedirs(args.out, exist_ok=True)
    for name, text in sorted(files.items()):
        with open(os.path.join(args.out, name), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
