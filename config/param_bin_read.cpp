#include <algorithm>
#include <cstring>

#include "config/evaluator.h"
#include "config/internal/param_bin_internal.h"
#include "config/param_arena.h"
#include "config/param_bin.h"
#include "config/param_class.h"
#include "config/param_class_owner.h"
#include "config/param_class_source.h"
#include "config/param_file.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/qf_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

// The fewest bytes of the file an entry of a class takes (an unknown type byte alone) and an
// array item takes (its type byte and at least one byte of value).
constexpr int64_t MinBytesPerEntry = 1;
constexpr int64_t MinBytesPerItem = 2;
// The end offset after the entries of a version 7 or 8 body.
constexpr int64_t EndOffsetBytes = 4;

int64_t BytesLeft(SerializeBinStream &stream) {
  QIStream *in = stream.GetInput();
  return int64_t(in->GetDataSize()) - int64_t(in->TellG());
}

int64_t DataSize(SerializeBinStream &stream) { return stream.GetInput()->GetDataSize(); }

// Marks the load failed (a structure error) unless an error is already set.
bool Fail(SerializeBinStream &stream) {
  if (stream.GetError() == 0)
    stream.SetError(ParamBinBadStructure);
  return false;
}

// Whether the load is still sound: no error so far and no read past the end.
bool Good(SerializeBinStream &stream) {
  if (stream.GetError() != 0)
    return false;
  if (stream.GetInput()->eof() || stream.GetInput()->fail())
    return Fail(stream);
  return true;
}

uint32_t ReadWord(SerializeBinStream &stream) {
  uint32_t value = 0;
  stream.TransferValue(value);
  return value;
}

int ReadByte(SerializeBinStream &stream) {
  const int byte = stream.GetInput()->Get();
  if (byte < 0)
    Fail(stream);
  return byte;
}

// Where reading stands in a body: the bytes up to `end` are this body's (the end of its recorded
// place, or of the data), and `owed` of them are still needed by the entries and items of the
// enclosing bodies and arrays that follow. A count is checked against what is left after that,
// so that nested counts cannot each claim the same bytes again.
struct ReadRoom {
  int64_t end;
  int64_t owed;
};

// The room of a part that is followed by `later` more entries or items of minBytes each.
ReadRoom Inner(const ReadRoom &room, int32_t later, int64_t minBytes) {
  return ReadRoom{room.end, room.owed + int64_t(later) * minBytes};
}

// A count that must leave room for its entries or items (minBytes each) and for `after` bytes
// that follow them.
bool ReadCheckedCount(SerializeBinStream &stream, ParamFileContext &context, const ReadRoom &room,
                      int64_t minBytes, int64_t after, int32_t &count) {
  count = 0;
  context.TransferCount(stream, count, 4);
  if (!Good(stream))
    return false;
  const int64_t left = std::min(room.end, DataSize(stream)) - int64_t(stream.GetInput()->TellG());
  if (count < 0 || int64_t(count) * minBytes + after + room.owed > left)
    return Fail(stream);
  return true;
}

// The zero-terminated text of a value, never interned. Version 8 texts whose terminator lies in
// the stream's block are read in place; the view stays valid until the next read of the stream
// (or lives in spare). Null after a failed read.
const char *ReadValueText(SerializeBinStream &stream, ParamFileContext &context, RefString &spare,
                          int32_t &length) {
  if (context.version >= 8) {
    QIStream *in = stream.GetInput();
    int count = 0;
    if (const uint8_t *data = in->PeekBlock(count)) {
      if (const void *zero = memchr(data, 0, size_t(count))) {
        length = int32_t(static_cast<const uint8_t *>(zero) - data);
        in->Consume(length + 1);
        return reinterpret_cast<const char *>(data);
      }
    }
  }
  SharedString shared;
  // Version 8 texts are read as they are, past the name table (a LoadName reference stays).
  if (context.version >= 8)
    stream.Transfer(shared);
  else
    context.TransferName(stream, shared);
  if (!Good(stream))
    return nullptr;
  // A block of its own: a value must not hold a share of the bank's block.
  spare = RefString(shared.Data());
  length = spare.GetLength();
  return spare.Data();
}

// The same as a string of its own.
bool ReadValueText(SerializeBinStream &stream, ParamFileContext &context, RefString &text) {
  RefString spare;
  int32_t length = 0;
  const char *view = ReadValueText(stream, context, spare, length);
  if (view == nullptr)
    return false;
  text = view == spare.Data() ? spare : RefString(view, length);
  return true;
}

// The containers of array items (ParamArray and nested arrays) share these operations.
template <class Items>
bool ReadArrayItems(SerializeBinStream &stream, ParamFileContext &context, Items &items,
                    const ReadRoom &room, int32_t depth) {
  if (depth > ParamBinMaxDepth)
    return Fail(stream);
  int32_t count = 0;
  if (!ReadCheckedCount(stream, context, room, MinBytesPerItem, 0, count))
    return false;
  items.ReserveItems(items.GetSize() + count);
  for (int32_t i = 0; i < count; ++i) {
    const int type = ReadByte(stream);
    if (type < 0)
      return false;
    switch (type) {
    case 1: {
      float value = 0;
      stream.TransferValue(value);
      if (!Good(stream))
        return false;
      items.AddValue(value);
      break;
    }
    case 2: {
      int32_t value = 0;
      stream.TransferValue(value);
      if (!Good(stream))
        return false;
      items.AddValue(value);
      break;
    }
    case 3: {
      const ReadRoom inner = Inner(room, count - 1 - i, MinBytesPerItem);
      ParamArrayValueArray *nested = items.AddArrayValue();
      if (nested == nullptr) {
        // Refused by the array's access level: read the items into a scratch array.
        ParamArrayValueArray scratch;
        if (!ReadArrayItems(stream, context, scratch, inner, depth + 1))
          return false;
        break;
      }
      if (!ReadArrayItems(stream, context, *nested, inner, depth + 1))
        return false;
      break;
    }
    case 4: {
      RefString spare;
      int32_t length = 0;
      const char *text = ReadValueText(stream, context, spare, length);
      if (text == nullptr)
        return false;
      items.AddExpressionValue(text);
      break;
    }
    default:
      DebugLog("Unknown array value type %d", int32_t(int8_t(type)));
      [[fallthrough]];
    case 0: {
      RefString spare;
      int32_t length = 0;
      const char *text = ReadValueText(stream, context, spare, length);
      if (text == nullptr)
        return false;
      items.AddValue(text);
      break;
    }
    }
  }
  return true;
}

ParamEntry *ReadValue(SerializeBinStream &stream, ParamFileContext &context) {
  const int type = ReadByte(stream);
  if (type < 0)
    return nullptr;
  const SharedString &name = context.LoadName(stream);
  if (!Good(stream))
    return nullptr;
  switch (type) {
  case 1: {
    float value = 0;
    stream.TransferValue(value);
    if (!Good(stream))
      return nullptr;
    auto *entry = new ParamValueFloat(name);
    entry->SetValue(value);
    return entry;
  }
  case 2: {
    int32_t value = 0;
    stream.TransferValue(value);
    if (!Good(stream))
      return nullptr;
    auto *entry = new ParamValueInt(name);
    entry->SetValue(value);
    return entry;
  }
  case 4: {
    RefString text;
    if (!ReadValueText(stream, context, text))
      return nullptr;
    auto *entry = new ParamValueExpression(name);
    entry->ParamRawValue::SetValue(text);
    return entry;
  }
  default:
    if (type != 0)
      DebugLog("Unknown value type %d", int32_t(int8_t(type)));
    RefString text;
    if (!ReadValueText(stream, context, text))
      return nullptr;
    auto *entry = new ParamValueText(name);
    entry->ParamRawValue::SetValue(text);
    return entry;
  }
}

bool ReadBody(ParamClass &target, SerializeBinStream &stream, ParamFileContext &context,
              const ReadRoom &room, int32_t depth);

// The nested class bodies of versions 7 and 8, at their recorded offsets; classes[i] is the
// class read from entry i of the file (null for other entries).
bool ReadNestedBodies(SerializeBinStream &stream, ParamFileContext &context,
                      const AutoArray<ParamClass *> &classes, AutoArray<int32_t> &offsets,
                      int64_t bodiesStart, int32_t depth) {
  const int32_t count = classes.Size();
  const int64_t endOffset = offsets[count];
  // Each empty place takes the start of the next class body.
  for (int32_t i = count - 1; i >= 0; --i)
    if (offsets[i] < 0)
      offsets[i] = offsets[i + 1];
  int64_t previous = bodiesStart;
  for (int32_t i = 0; i < count; ++i) {
    ParamClass *nested = classes[i];
    if (nested == nullptr)
      continue;
    const int64_t offset = offsets[i];
    const int64_t next = offsets[i + 1];
    if (offset < previous || next < offset || next > endOffset)
      return Fail(stream);
    previous = next;
    stream.SeekG(int32_t(offset));
    nested->SetStreamPosition(int32_t(offset), int32_t(next - offset));
    // The body owns the bytes up to the next body; nothing of its parent follows it there.
    if (!ReadBody(*nested, stream, context, ReadRoom{next, 0}, depth + 1))
      return false;
  }
  stream.SeekG(int32_t(endOffset));
  return Good(stream);
}

bool ReadBody(ParamClass &target, SerializeBinStream &stream, ParamFileContext &context,
              const ReadRoom &room, int32_t depth) {
  if (depth > ParamBinMaxDepth)
    return Fail(stream);
  const bool old = context.version <= 4;
  target.SetSource(context.source, false);
  SharedString oldBaseName;
  if (old)
    stream.Transfer(oldBaseName);
  const SharedString &baseName = old ? oldBaseName : context.LoadName(stream);
  if (!Good(stream))
    return false;
  ParamClassLinkBase(target, baseName.Data());

  int32_t count = 0;
  if (!ReadCheckedCount(stream, context, room, MinBytesPerEntry, old ? 0 : EndOffsetBytes, count))
    return false;
  // What the entries after entry i still need of this body.
  const auto later = [&](int32_t i) {
    const ReadRoom inner = Inner(room, count - 1 - i, MinBytesPerEntry);
    return old ? inner : ReadRoom{inner.end, inner.owed + EndOffsetBytes};
  };
  target.Reserve(target.LocalEntryCount() + count);
  AutoArray<int32_t> offsets;
  AutoArray<ParamClass *> classes;
  if (!old) {
    offsets.Resize(count + 1);
    classes.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
      offsets[i] = -1;
      classes[i] = nullptr;
    }
    offsets[count] = -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int type = ReadByte(stream);
    if (type < 0)
      return false;
    // Entries that are not read keep an empty place; the offsets list follows the positions.
    switch (type) {
    case 0: {
      if (old) {
        // The inline body starts with the class's own name.
        const int32_t offset = stream.GetInput()->TellG();
        const SharedString &name = context.LoadName(stream);
        if (!Good(stream))
          return false;
        auto *nested = new ParamClass(name);
        nested->SetParent(&target);
        const bool read = ReadBody(*nested, stream, context, later(i), depth + 1);
        nested->SetStreamPosition(offset, stream.GetInput()->TellG() - offset);
        target.AddEntry(nested);
        if (!read)
          return false;
      } else {
        const SharedString &name = context.LoadName(stream);
        const uint32_t offset = ReadWord(stream);
        if (!Good(stream))
          return false;
        if (offset > uint32_t(INT32_MAX))
          return Fail(stream);
        auto *nested = new ParamClass(name);
        nested->SetParent(&target);
        target.AddEntry(nested);
        offsets[i] = int32_t(offset);
        classes[i] = nested;
      }
      break;
    }
    case 1: {
      ParamEntry *value = ReadValue(stream, context);
      if (value == nullptr)
        return false;
      if (strcmp(value->GetName().Data(), "access") == 0)
        target.SetAccessMode(value->GetInt());
      if (context.file != nullptr)
        value->SetFile(context.file);
      target.AddEntry(value);
      break;
    }
    case 2: {
      const SharedString &name = context.LoadName(stream);
      if (!Good(stream))
        return false;
      auto *array = new ParamArray(name);
      target.AddEntry(array);
      if (!ReadArrayItems(stream, context, *array, later(i), depth + 1))
        return false;
      array->Compact();
      if (context.file != nullptr)
        array->SetFile(context.file);
      break;
    }
    case 3:
    case 4: {
      const SharedString &name = context.LoadName(stream);
      if (!Good(stream))
        return false;
      ParamClass *marker = type == 3 ? static_cast<ParamClass *>(new ParamClassDecl(name.Data()))
                                     : new ParamClassDelete(name.Data());
      marker->SetParent(&target);
      target.AddEntry(marker);
      break;
    }
    default:
      DebugLog("Unknown entry type %x in %s", uint32_t(int32_t(int8_t(type))),
               target.GetContext().Data());
      break;
    }
  }
  if (!old) {
    const uint32_t endOffset = ReadWord(stream);
    if (!Good(stream))
      return false;
    const int64_t bodiesStart = stream.GetInput()->TellG();
    if (int64_t(endOffset) < bodiesStart || int64_t(endOffset) > room.end)
      return Fail(stream);
    offsets[count] = int32_t(endOffset);
    if (!ReadNestedBodies(stream, context, classes, offsets, bodiesStart, depth))
      return false;
  }
  target.ResolveAccessMode();
  return true;
}

bool ReadNameTable(SerializeBinStream &stream, ParamFileContext &context, uint32_t offset) {
  if (int64_t(offset) > DataSize(stream))
    return Fail(stream);
  const int32_t back = stream.GetInput()->TellG();
  stream.SeekG(int32_t(offset));
  const uint32_t count = ReadWord(stream);
  if (!Good(stream))
    return false;
  // Every name takes at least its terminating zero byte.
  if (int64_t(count) > BytesLeft(stream))
    return Fail(stream);
  context.names.Realloc(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    SharedString name;
    stream.Transfer(name);
    if (!Good(stream))
      return false;
    context.names.Add(name);
  }
  stream.SeekG(back);
  return Good(stream);
}

RefString SourceFullName(const ParamFileContext &context) {
  if (!context.source)
    return RefString("No source");
  return context.source->GetFullName();
}

int32_t FinishLoad(ParamFile &file, SerializeBinStream &stream, const ParamParseOptions &options,
                   IParamClassSource *source) {
  ParamFileContext context;
  // Every value learns the file as it is read: no walk over the tree afterwards.
  context.file = &file;
  const int32_t error = ParamFileSerializeBinFile(file, stream, source, context);
  if (error != ParamBinOk) {
    // A damaged file leaves nothing half-read behind.
    if (error == ParamBinBadStructure) {
      const SharedString name = file.GetName();
      file.Clear();
      file.SetName(name.Data());
    }
    return error;
  }
  if (file.GetEvaluator() == nullptr)
    file.SetEvaluator(EvaluatorHook->CreateEvaluator(options.parentVars, options.globals, true));
  file.GetEvaluator()->LoadVariables(stream);
  return stream.GetError();
}

} // namespace

ParamFileContext::~ParamFileContext() = default;

bool ParamFileContext::TransferMagic(SerializeBinStream &stream) {
  uint32_t magic = ParamBinMagic;
  stream.TransferValue(magic);
  if (stream.IsLoading() && magic != ParamBinMagic) {
    stream.SetError(ParamBinNotBinary);
    return false;
  }
  return true;
}

bool ParamFileContext::ReadHeader(SerializeBinStream &stream) {
  uint32_t word = ReadWord(stream);
  if (word == 0)
    word = ReadWord(stream);
  if (!Good(stream))
    return false;
  version = int32_t(word);
  enumOffset = -1;
  switch (version) {
  case 2:
  case 3:
  case 4:
    return true;
  case 7: {
    const uint32_t namesOffset = ReadWord(stream);
    const uint32_t enums = ReadWord(stream);
    if (!Good(stream))
      return false;
    if (int64_t(enums) > DataSize(stream))
      return Fail(stream);
    enumOffset = int32_t(enums);
    return ReadNameTable(stream, *this, namesOffset);
  }
  case 8: {
    const uint32_t enums = ReadWord(stream);
    if (!Good(stream))
      return false;
    if (int64_t(enums) > DataSize(stream))
      return Fail(stream);
    enumOffset = int32_t(enums);
    return true;
  }
  default: {
    const RefString name = SourceFullName(*this);
    WarningMessage("Bad version %d in ParamFile %s", version, name.Data());
    stream.SetError(ParamBinBadVersion);
    return false;
  }
  }
}

void ParamFileContext::TransferCount(SerializeBinStream &stream, int32_t &value,
                                     int32_t firstCompactVersion) {
  if (version >= firstCompactVersion) {
    uint32_t compact = uint32_t(value);
    TransferCompactInt(stream, compact);
    value = int32_t(compact);
  } else {
    stream.TransferValue(value);
  }
}

const SharedString &ParamFileContext::LoadName(SerializeBinStream &stream) {
  if (version >= 8) {
    QIStream *in = stream.GetInput();
    int count = 0;
    if (const uint8_t *data = in->PeekBlock(count)) {
      if (const void *zero = memchr(data, 0, size_t(count))) {
        const int32_t length = int32_t(static_cast<const uint8_t *>(zero) - data);
        const SharedString &name = nameTable.Intern(reinterpret_cast<const char *>(data), length);
        in->Consume(length + 1);
        return name;
      }
    }
  }
  TransferName(stream, _loaded);
  return _loaded;
}

void ParamFileContext::TransferName(SerializeBinStream &stream, SharedString &name) {
  if (stream.IsLoading() && version >= 8) {
    // A name whose terminator lies in the stream's block is looked up in place.
    QIStream *in = stream.GetInput();
    int count = 0;
    if (const uint8_t *data = in->PeekBlock(count)) {
      if (const void *zero = memchr(data, 0, size_t(count))) {
        const int32_t length = int32_t(static_cast<const uint8_t *>(zero) - data);
        name = nameTable.Intern(reinterpret_cast<const char *>(data), length);
        in->Consume(length + 1);
        return;
      }
    }
  }
  if (stream.IsSaving() || version >= 8) {
    stream.Transfer(name);
    return;
  }
  int32_t index = 0;
  TransferCount(stream, index, 3);
  if (!Good(stream))
    return;
  const int32_t size = names.Size();
  if (index >= 0 && index < size) {
    name = names[index];
    return;
  }
  if (index == size && version <= 4) {
    SharedString added;
    stream.Transfer(added);
    if (!Good(stream))
      return;
    names.Add(added);
    name = added;
    return;
  }
  DebugLog("FileStructure error");
  name = SharedString();
  stream.SetError(ParamBinBadStructure);
}

void TransferCompactInt(SerializeBinStream &stream, uint32_t &value) {
  if (stream.IsSaving()) {
    uint32_t rest = value;
    uint8_t bytes[5];
    int32_t n = 0;
    while (rest >= 0x80) {
      bytes[n++] = uint8_t(rest | 0x80);
      rest >>= 7;
    }
    bytes[n++] = uint8_t(rest);
    stream.TransferBinary(bytes, n, false);
    return;
  }
  uint32_t result = 0;
  for (int32_t i = 0; i < 5; ++i) {
    const int byte = stream.GetInput()->Get();
    if (byte < 0) {
      value = result;
      Fail(stream);
      return;
    }
    if (i == 4 && byte > 0x0F) {
      value = result;
      Fail(stream);
      return;
    }
    result |= uint32_t(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      value = result;
      return;
    }
  }
  value = result;
}

bool ParamClassReadBinBody(ParamClass &target, SerializeBinStream &stream,
                           ParamFileContext &context, int32_t limit) {
  int64_t end = DataSize(stream);
  if (limit >= 0 && limit < end)
    end = limit;
  int32_t depth = 0;
  for (const ParamClass *parent = target.ParentClass(); parent; parent = parent->ParentClass())
    ++depth;
  const ParamArenaScope arena;
  return ReadBody(target, stream, context, ReadRoom{end, 0}, depth);
}

int32_t ParamFileSerializeBinFile(ParamFile &file, SerializeBinStream &stream,
                                  IParamClassSource *source, ParamFileContext &context) {
  if (stream.IsSaving())
    return ParamFileWriteBin(file, stream, context);
  context.source = source;
  if (!context.TransferMagic(stream))
    return stream.GetError();
  if (!context.ReadHeader(stream))
    return stream.GetError();
  if (context.source)
    context.source->StoreContext(context);
  if (context.version <= 4 && context.source && context.source->CanUnload()) {
    const RefString name = context.source->GetFullName();
    ReportLog("Config %s may not be streamed, old version %d", name.Data(), context.version);
    context.source = new ParamClassOwnerIndirectNoUnload(context.source);
  }
  if (context.version <= 4) {
    // The root body of old versions names the file.
    SharedString name;
    context.TransferName(stream, name);
    if (!Good(stream))
      return stream.GetError();
    file.SetName(name.Data());
  }
  const ParamArenaScope arena;
  if (!ReadBody(file, stream, context, ReadRoom{DataSize(stream), 0}, 0))
    return stream.GetError();
  if (context.version >= 7)
    stream.SeekG(context.enumOffset);
  ParamFileRegisterSource(file, context.source);
  return stream.GetError();
}

int32_t ParamFileParseBin(ParamFile &file, const char *fileName, const ParamParseOptions &options) {
  if (fileName == nullptr)
    fileName = "";
  file.Clear();
  file.SetName(fileName);
  if (!FileExists(fileName))
    return ParamBinNoFile;
  QIFStreamB in;
  in.Open(fileName);
  in.PreRead(in.GetDataSize());
  SerializeBinStream stream(&in);
  return FinishLoad(file, stream, options, options.source);
}

int32_t ParamFileParseBin(ParamFile &file, QIStream &in, const ParamParseOptions &options) {
  file.Clear();
  in.PreRead(in.GetDataSize());
  SerializeBinStream stream(&in);
  return FinishLoad(file, stream, options, options.source);
}

int32_t ParamFileParseBin(ParamFile &file, QFBank &bank, const char *entryName,
                          const ParamParseOptions &options) {
  if (entryName == nullptr)
    entryName = "";
  file.Clear();
  file.SetName(entryName);
  QIFStreamB in;
  in.OpenBankEntry(&bank, entryName);
  if (in.fail() || in.eof())
    return ParamBinNoBankEntry;
  in.PreRead(in.GetDataSize());
  SerializeBinStream stream(&in);
  const Ref<IParamClassSource> owner = new ParamClassOwnerNoUnload();
  return FinishLoad(file, stream, options, owner);
}
