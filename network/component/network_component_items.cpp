// The item codecs of the components: writing, reading and sizing every item data type by
// format, with the checks that guard each read of outside data and its failure report.
#include <cstdio>
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/component/network_component.h"
#include "network/component/network_item_scratch.h"
#include "network/messages/network_message_raw.h"

namespace {

// Least bytes one element of an array type takes on the wire (the count check).
int32_t ElementMinimum(NetworkDataType type) {
  switch (type) {
  case DataSentence:
  case DataRefArray:
  case DataLocalizedStringArray:
    return 2;
  case DataInt64Array:
    return 8;
  case DataRecord16Array:
    return 16;
  default:
    return 1;
  }
}

// The nested type id held in an item's default; -1 when it has none.
int32_t NestedTypeOf(const NetworkMessageFormatItem &item) {
  if (!IsNestedDataType(item.defValue.GetType()))
    return -1;
  const auto *nested = static_cast<const int32_t *>(item.defValue.GetStorage());
  return nested != nullptr ? *nested : -1;
}

template <class Value> const Value &As(const void *value) {
  return *static_cast<const Value *>(value);
}
template <class Value> Value &As(void *value) { return *static_cast<Value *>(value); }

// The three walks over an array item: its count first, then each element by the given step.
template <class T, class Count, class WriteOne>
bool WriteElements(const void *value, Count &&count, WriteOne &&writeOne) {
  const auto &array = As<AutoArray<T>>(value);
  count(array.Size());
  for (const T &element : array)
    writeOne(element);
  return true;
}
// The array takes the count already read and checked; false at the first element that fails.
template <class T, class ReadOne> bool ReadElements(void *target, int32_t n, ReadOne &&readOne) {
  auto &array = As<AutoArray<T>>(target);
  array.Resize(n);
  for (T &element : array) {
    if (!readOne(element))
      return false;
  }
  return true;
}
template <class T, class Count, class SizeOne>
int32_t SizeElements(const void *value, Count &&count, SizeOne &&sizeOne) {
  const auto &array = As<AutoArray<T>>(value);
  int32_t size = count(array.Size());
  for (const T &element : array)
    size += sizeOne(element);
  return size;
}

// Reads an element count and checks it against the bytes left: a count no remaining data can
// hold is refused before anything is resized, whatever its size.
bool ReadCount(NetworkMessageRaw &in, int32_t &count, NetworkDataType type, NetworkMessage *message,
               const NetworkMessageFormatItem &item) {
  uint32_t value = 0;
  if (!in.ReadVarUInt(value))
    return false;
  const uint32_t left = uint32_t(in.GetSize() - in.GetPos());
  if (int32_t(value) < 0 || value > left / uint32_t(ElementMinimum(type))) {
    ReportLog("Unexpected array size (size=%d message %s, item %s)", int32_t(value),
              message != nullptr ? message->GetClassName() : "", item.name.Data());
    return false;
  }
  count = int32_t(value);
  return true;
}

// Most bytes one dump line shows; a longer run ends in " ...".
constexpr int32_t MaxDumpBytes = 256;

// " %02x" per byte of [from, to) after the title, as one report line. Built on the stack: the
// report of a refused count must not allocate either.
void ReportBytes(const char *title, const uint8_t *data, int32_t from, int32_t to) {
  char text[3 * MaxDumpBytes + 8];
  int32_t used = 0;
  for (int32_t i = from; i < to && i < from + MaxDumpBytes; i++) {
    std::snprintf(text + used, 4, " %02x", data[i]);
    used += 3;
  }
  if (to - from > MaxDumpBytes) {
    std::snprintf(text + used, 5, " ...");
    used += 4;
  }
  text[used] = 0;
  ReportLog("%s (0x%08x):%s", title, unsigned(from), text);
}

// The member of a bound item, or the default of an unbound one; null when the unbound item's
// value must come from a scratch value (`EncodeUnboundItem`).
const void *SourceOf(const NetworkMessageFormatItem &item, NetworkMessage *message) {
  if (message != nullptr && item.member.IsBound())
    return item.member.access(*message);
  const NetworkDataType type = item.defValue.GetType();
  if (type == DataTypedValue)
    return &item.defValue;
  if (!IsNestedDataType(type) && item.defValue.HasStorage())
    return item.defValue.GetStorage();
  return nullptr;
}

// Reads the most common scalars of a bound item in place: true when the value was read. False
// when the item is of another kind or the read did not succeed; the caller then reads the item
// again from its start the general way, which fails the same way and reports it.
inline bool ReadFixed(NetworkMessageRaw &in, void *target, int32_t bytes) {
  const int32_t pos = in.GetPos();
  if (pos < 0 || in.GetSize() - pos < bytes)
    return false;
  std::memcpy(target, in.GetData() + pos, size_t(bytes));
  in.SetPos(pos + bytes);
  return true;
}

inline bool ReadScalarInPlace(NetworkMessageRaw &in, void *target, NetworkDataType type,
                              NetworkCompression compression) {
  const bool plain = compression == CompressNone || compression == CompressSigned;
  switch (type) {
  case DataInt:
    if (compression == CompressUnsigned) {
      uint32_t bits;
      if (!in.ReadVarUInt(bits))
        return false;
      As<int32_t>(target) = int32_t(bits);
      return true;
    }
    if (compression == CompressSigned)
      return in.ReadVarInt(As<int32_t>(target));
    return compression == CompressNone && ReadFixed(in, target, 4);
  case DataFloat:
  case DataTime:
    return plain && ReadFixed(in, target, 4);
  case DataVector:
    return plain && ReadFixed(in, target, 12);
  case DataBool: {
    uint8_t byte;
    if (!plain || !ReadFixed(in, &byte, 1) || byte > 1)
      return false;
    As<bool>(target) = byte != 0;
    return true;
  }
  case DataRef: {
    uint32_t creator, id;
    if (!plain || !in.ReadVarUInt(creator) || !in.ReadVarUInt(id))
      return false;
    As<NetworkId>(target) = {int32_t(creator), int32_t(id)};
    return true;
  }
  default:
    return false;
  }
}

// The bytes of a value whose size does not depend on the value, or -1.
inline int32_t FixedSize(NetworkDataType type, NetworkCompression compression) {
  const bool plain = compression == CompressNone || compression == CompressSigned;
  switch (type) {
  case DataBool:
    return plain ? 1 : -1;
  case DataFloat:
    if (plain)
      return 4;
    return compression >= CompressUnit && compression <= CompressAngle ? 1 : -1;
  case DataTime:
    return plain ? 4 : -1;
  case DataInt:
    return compression == CompressNone ? 4 : -1;
  case DataInt64:
    return compression == CompressNone ? 8 : -1;
  case DataVector:
    if (plain)
      return 12;
    return compression == CompressUnit || compression == CompressPosition ? 4 : -1;
  case DataMatrix:
    if (plain)
      return 36;
    return compression == CompressOrientation ? 10 : -1;
  case DataMatrixRaw:
    return compression == CompressNone ? 36 : -1;
  default:
    return -1;
  }
}

} // namespace

bool NetworkComponent::EncodeMessageItems(NetworkMessageRaw &out, NetworkMessage *message,
                                          const NetworkMessageFormatBase &format, int32_t depth) {
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (const void *source = SourceOf(item, message)) {
      if (!EncodeItem(out, message, source, item, depth))
        return false;
    } else if (!EncodeUnboundItem(out, item, depth)) {
      return false;
    }
  }
  return true;
}

// An unbound item without a default of its own writes what an empty value gives: an absent
// object (16), an empty array (15), a message of the nested type's defaults (14). Apart so
// that the scratch value is built only here.
bool NetworkComponent::EncodeUnboundItem(NetworkMessageRaw &out,
                                         const NetworkMessageFormatItem &item, int32_t depth) {
  NetworkItemScratch scratch;
  return EncodeItem(out, nullptr, scratch.For(item.defValue.GetType()), item, depth);
}

bool NetworkComponent::EncodeItem(NetworkMessageRaw &out, NetworkMessage *message,
                                  const void *value, const NetworkMessageFormatItem &item,
                                  int32_t depth) {
  return EncodeValue(out, message, value, item.defValue.GetType(), item.defValue.GetCompression(),
                     NestedTypeOf(item), depth);
}

bool NetworkComponent::EncodeValue(NetworkMessageRaw &out, NetworkMessage *message,
                                   const void *value, NetworkDataType type,
                                   NetworkCompression compression, int32_t nestedType,
                                   int32_t depth) {
  if (value == nullptr)
    return !IsNetworkDataType(type);
  // The plain codes of the fixed-size scalars are their bytes (the host is little-endian).
  if (compression == CompressNone || compression == CompressSigned) {
    switch (type) {
    case DataFloat:
    case DataTime:
      out.WriteRaw(value, 4);
      return true;
    case DataVector:
      out.WriteRaw(value, 12);
      return true;
    case DataBool: {
      const uint8_t byte = As<bool>(value) ? 1 : 0;
      out.WriteRaw(&byte, 1);
      return true;
    }
    default:
      break;
    }
  }
  const auto nested = [&](NetworkMessage *inner) {
    const NetworkMessageFormatBase *format = GetFormat(nestedType);
    if (format == nullptr || depth >= MaxMessageNesting)
      return false;
    if (inner != nullptr && message != nullptr)
      inner->SetTime(message->GetTime());
    return EncodeMessageItems(out, inner, *format, depth + 1);
  };
  const auto count = [&](int32_t n) { out.WriteVarUInt(uint32_t(n)); };
  switch (type) {
  case DataBool:
    out.WriteBool(As<bool>(value), compression);
    return true;
  case DataInt:
    // The varint codes inline: they carry most ints.
    if (compression == CompressUnsigned)
      out.WriteVarUInt(uint32_t(As<int32_t>(value)));
    else if (compression == CompressSigned)
      out.WriteVarInt(As<int32_t>(value));
    else
      out.WriteInt(As<int32_t>(value), compression);
    return true;
  case DataInt64:
    out.WriteInt64(As<int64_t>(value), compression);
    return true;
  case DataFloat:
    out.WriteFloat(As<float>(value), compression);
    return true;
  case DataString:
    out.WriteString(As<RefString>(value).Data(), compression);
    return true;
  case DataBytes: {
    const auto &bytes = As<AutoArray<uint8_t>>(value);
    count(bytes.Size());
    for (uint8_t byte : bytes)
      out.WriteByte(byte, compression);
    return true;
  }
  case DataTime:
    out.WriteTime(As<int32_t>(value), compression);
    return true;
  case DataVector:
    out.WriteVector(As<Vector3>(value), compression);
    return true;
  case DataMatrix:
    out.WriteMatrix(As<Matrix3>(value), compression);
    return true;
  case DataBoolArray:
    return WriteElements<bool>(value, count,
                               [&](const bool &element) { out.WriteBool(element, compression); });
  case DataIntArray:
    return WriteElements<int32_t>(
        value, count, [&](const int32_t &element) { out.WriteInt(element, compression); });
  case DataFloatArray:
    return WriteElements<float>(
        value, count, [&](const float &element) { out.WriteFloat(element, compression); });
  case DataStringArray:
    return WriteElements<RefString>(value, count, [&](const RefString &element) {
      out.WriteString(element.Data(), compression);
    });
  case DataSentence: {
    const auto &sentence = As<NetworkSentence>(value);
    count(sentence.words.Size());
    for (const NetworkSentenceWord &word : sentence.words) {
      out.WriteString(word.text.Data(), compression);
      out.WriteFloat(word.value, compression);
    }
    return true;
  }
  case DataObject:
    return nested(As<Ref<NetworkMessage>>(value).GetRef());
  case DataObjectArray: {
    const auto &array = As<AutoArray<Ref<NetworkMessage>>>(value);
    count(array.Size());
    for (const Ref<NetworkMessage> &element : array) {
      out.WriteBool(element.GetRef() != nullptr, compression);
      if (element.GetRef() != nullptr && !nested(element.GetRef()))
        return false;
    }
    return true;
  }
  case DataOptionalObject: {
    NetworkMessage *inner = As<Ref<NetworkMessage>>(value).GetRef();
    out.WriteBool(inner != nullptr, compression);
    return inner == nullptr || nested(inner);
  }
  case DataRef:
    if (compression == CompressNone || compression == CompressSigned) {
      out.WriteVarUInt(uint32_t(As<NetworkId>(value).creator));
      out.WriteVarUInt(uint32_t(As<NetworkId>(value).id));
    } else {
      out.WriteRef(As<NetworkId>(value), compression);
    }
    return true;
  case DataRefArray:
    return WriteElements<NetworkId>(
        value, count, [&](const NetworkId &element) { out.WriteRef(element, compression); });
  case DataTypedValue: {
    const auto &typed = As<NetworkTypedValue>(value);
    const NetworkDataType inner = typed.GetType();
    out.WriteVarUInt(uint32_t(inner));
    out.WriteVarUInt(uint32_t(typed.GetCompression()));
    if (inner == DataTypedValue) {
      DebugLog("Unsupported");
      return true;
    }
    if (IsNestedDataType(inner)) {
      const int32_t *id = typed.GetNested();
      out.WriteInt(id != nullptr ? *id : -1, CompressUnsigned);
      return true;
    }
    if (typed.HasStorage())
      return EncodeValue(out, message, typed.GetStorage(), inner, typed.GetCompression(), -1,
                         depth);
    NetworkItemScratch scratch;
    return EncodeValue(out, message, scratch.For(inner), inner, typed.GetCompression(), -1, depth);
  }
  case DataInt64Array:
    return WriteElements<int64_t>(
        value, count, [&](const int64_t &element) { out.WriteInt64(element, compression); });
  case DataMatrixRaw:
    out.WriteMatrixRaw(As<Matrix3>(value), compression);
    return true;
  case DataRecord16Array:
    return WriteElements<NetworkRecord16>(value, count, [&](const NetworkRecord16 &element) {
      out.WriteRecord16(element, compression);
    });
  case DataLocalizedString:
    out.WriteLocalizedString(As<LocalizedString>(value), compression);
    return true;
  case DataLocalizedStringArray:
    return WriteElements<LocalizedString>(value, count, [&](const LocalizedString &element) {
      out.WriteLocalizedString(element, compression);
    });
  default:
    return true;
  }
}

bool NetworkComponent::DecodeMessageItems(NetworkMessage *message, NetworkMessageRaw &in,
                                          const NetworkMessageFormatBase &format, int32_t type,
                                          int32_t depth) {
  if (type > 3)
    SetFormatDefaults(message, type);
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (item.member.IsBound()) {
      void *member = item.member.access(*message);
      const int32_t start = in.GetPos();
      if (ReadScalarInPlace(in, member, item.defValue.GetType(), item.defValue.GetCompression()))
        continue;
      in.SetPos(start);
      if (!DecodeItem(in, message, member, item, depth))
        return false;
      continue;
    }
    const NetworkDataType itemType = item.defValue.GetType();
    if (!IsNetworkDataType(itemType) || itemType == DataTypedValue) {
      ReportLog("Bad data type %d in message %s, item %s", int32_t(itemType),
                MessageTypeName(type).Data(), item.name.Data());
      return false;
    }
    // Read and dropped, so that the next item starts at its own bytes.
    NetworkItemScratch scratch;
    if (!DecodeItem(in, message, scratch.For(itemType), item, depth))
      return false;
  }
  return true;
}

bool NetworkComponent::DecodeItem(NetworkMessageRaw &in, NetworkMessage *message, void *target,
                                  const NetworkMessageFormatItem &item, int32_t depth) {
  const int32_t start = in.GetPos();
  bool nestedReported = false;
  if (DecodeValue(in, message, target, item, item.defValue.GetType(),
                  item.defValue.GetCompression(), NestedTypeOf(item), depth, nestedReported))
    return true;
  if (nestedReported)
    return false;
  ReportLog("Unexpected message data (message %s, item %s)",
            message != nullptr ? message->GetClassName() : "", item.name.Data());
  const int32_t before = start > 32 ? start - 32 : 0;
  int32_t stop = in.GetPos();
  if (stop > in.GetSize())
    stop = in.GetSize();
  ReportBytes("Before", in.GetData(), before, start);
  ReportBytes("Current", in.GetData(), start, stop);
  return false;
}

bool NetworkComponent::DecodeNested(NetworkMessageRaw &in, NetworkMessage *message,
                                    Ref<NetworkMessage> &target, int32_t nestedType, int32_t depth,
                                    bool &nestedReported) {
  const NetworkMessageFormatBase *format = GetFormat(nestedType);
  if (format == nullptr || depth >= MaxMessageNesting)
    return false;
  NetworkMessage *inner = CreateNetworkMessage(nestedType);
  target = inner;
  if (inner == nullptr)
    return false;
  if (message != nullptr)
    inner->SetTime(message->GetTime());
  if (!DecodeMessageItems(inner, in, *format, nestedType, depth + 1)) {
    nestedReported = true;
    return false;
  }
  return true;
}

bool NetworkComponent::DecodeValue(NetworkMessageRaw &in, NetworkMessage *message, void *target,
                                   const NetworkMessageFormatItem &item, NetworkDataType type,
                                   NetworkCompression compression, int32_t nestedType,
                                   int32_t depth, bool &nestedReported) {
  if (target == nullptr)
    return !IsNetworkDataType(type);
  int32_t n = 0;
  const auto readCount = [&]() { return ReadCount(in, n, type, message, item); };
  switch (type) {
  case DataBool:
    return in.ReadBool(As<bool>(target), compression);
  case DataInt:
    if (compression == CompressUnsigned) {
      uint32_t bits;
      if (!in.ReadVarUInt(bits))
        return false;
      As<int32_t>(target) = int32_t(bits);
      return true;
    }
    if (compression == CompressSigned)
      return in.ReadVarInt(As<int32_t>(target));
    return in.ReadInt(As<int32_t>(target), compression);
  case DataInt64:
    return in.ReadInt64(As<int64_t>(target), compression);
  case DataFloat:
    return in.ReadFloat(As<float>(target), compression);
  case DataString:
    return in.ReadString(As<RefString>(target), compression);
  case DataBytes: {
    if (!readCount())
      return false;
    auto &bytes = As<AutoArray<uint8_t>>(target);
    bytes.Resize(n);
    for (uint8_t &byte : bytes) {
      if (!in.ReadByte(byte, compression))
        return false;
    }
    return true;
  }
  case DataTime:
    return in.ReadTime(As<int32_t>(target), compression);
  case DataVector:
    return in.ReadVector(As<Vector3>(target), compression);
  case DataMatrix:
    return in.ReadMatrix(As<Matrix3>(target), compression);
  case DataBoolArray:
    return readCount() && ReadElements<bool>(target, n, [&](bool &element) {
             return in.ReadBool(element, compression);
           });
  case DataIntArray:
    return readCount() && ReadElements<int32_t>(target, n, [&](int32_t &element) {
             return in.ReadInt(element, compression);
           });
  case DataFloatArray:
    return readCount() && ReadElements<float>(target, n, [&](float &element) {
             return in.ReadFloat(element, compression);
           });
  case DataStringArray:
    return readCount() && ReadElements<RefString>(target, n, [&](RefString &element) {
             return in.ReadString(element, compression);
           });
  case DataSentence: {
    if (!readCount())
      return false;
    auto &words = As<NetworkSentence>(target).words;
    words.Resize(n);
    for (NetworkSentenceWord &word : words) {
      if (!in.ReadString(word.text, compression) || !in.ReadFloat(word.value, compression))
        return false;
    }
    return true;
  }
  case DataObject:
    return DecodeNested(in, message, As<Ref<NetworkMessage>>(target), nestedType, depth,
                        nestedReported);
  case DataObjectArray: {
    if (!readCount())
      return false;
    auto &array = As<AutoArray<Ref<NetworkMessage>>>(target);
    array.Resize(n);
    for (Ref<NetworkMessage> &element : array) {
      bool present = false;
      if (!in.ReadBool(present, compression))
        return false;
      element = nullptr;
      if (present && !DecodeNested(in, message, element, nestedType, depth, nestedReported))
        return false;
    }
    return true;
  }
  case DataOptionalObject: {
    bool present = false;
    if (!in.ReadBool(present, compression))
      return false;
    if (!present)
      return true;
    return DecodeNested(in, message, As<Ref<NetworkMessage>>(target), nestedType, depth,
                        nestedReported);
  }
  case DataRef:
    return in.ReadRef(As<NetworkId>(target), compression);
  case DataRefArray:
    return readCount() && ReadElements<NetworkId>(target, n, [&](NetworkId &element) {
             return in.ReadRef(element, compression);
           });
  case DataTypedValue: {
    uint32_t innerType = 0;
    uint32_t innerCompression = 0;
    if (!in.ReadVarUInt(innerType) || !in.ReadVarUInt(innerCompression))
      return false;
    auto &typed = As<NetworkTypedValue>(target);
    typed.Free();
    typed.SetType(NetworkDataType(innerType), NetworkCompression(innerCompression));
    if (innerType == DataTypedValue) {
      DebugLog("Unsupported");
      return true;
    }
    typed.Allocate();
    if (!typed.HasStorage())
      return true;
    if (IsNestedDataType(int32_t(innerType)))
      return in.ReadInt(*typed.GetNested(), CompressUnsigned);
    return DecodeValue(in, message, typed.GetStorage(), item, NetworkDataType(innerType),
                       NetworkCompression(innerCompression), -1, depth, nestedReported);
  }
  case DataInt64Array:
    return readCount() && ReadElements<int64_t>(target, n, [&](int64_t &element) {
             return in.ReadInt64(element, compression);
           });
  case DataMatrixRaw:
    return in.ReadMatrixRaw(As<Matrix3>(target), compression);
  case DataRecord16Array:
    return readCount() && ReadElements<NetworkRecord16>(target, n, [&](NetworkRecord16 &element) {
             return in.ReadRecord16(element, compression);
           });
  case DataLocalizedString:
    return in.ReadLocalizedString(As<LocalizedString>(target), compression);
  case DataLocalizedStringArray:
    return readCount() && ReadElements<LocalizedString>(target, n, [&](LocalizedString &element) {
             return in.ReadLocalizedString(element, compression);
           });
  default:
    return true;
  }
}

int32_t NetworkComponent::CalculateItemsSize(NetworkMessage *message,
                                             const NetworkMessageFormatBase &format,
                                             int32_t depth) {
  int32_t size = 0;
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    // Most items have a size that needs no look at the value.
    const int32_t fixed = FixedSize(item.defValue.GetType(), item.defValue.GetCompression());
    if (fixed >= 0) {
      size += fixed;
      continue;
    }
    if (const void *source = SourceOf(item, message)) {
      size += CalculateItemSize(message, source, item, depth);
    } else {
      NetworkItemScratch scratch;
      size += CalculateItemSize(nullptr, scratch.For(item.defValue.GetType()), item, depth);
    }
  }
  return size;
}

int32_t NetworkComponent::CalculateItemSize(NetworkMessage *message, const void *value,
                                            const NetworkMessageFormatItem &item, int32_t depth) {
  return ValueSize(message, value, item.defValue.GetType(), item.defValue.GetCompression(),
                   NestedTypeOf(item), depth);
}

int32_t NetworkComponent::ValueSize(NetworkMessage *message, const void *value,
                                    NetworkDataType type, NetworkCompression compression,
                                    int32_t nestedType, int32_t depth) {
  if (value == nullptr)
    return 0;
  const auto nested = [&](NetworkMessage *inner) -> int32_t {
    const NetworkMessageFormatBase *format = GetFormat(nestedType);
    if (format == nullptr || depth >= MaxMessageNesting)
      return 0;
    return CalculateItemsSize(inner, *format, depth + 1);
  };
  const auto count = [](int32_t n) { return CalculateVarUIntSize(uint32_t(n)); };
  switch (type) {
  case DataBool:
    if (compression == CompressNone || compression == CompressSigned)
      return 1;
    return CalculateBoolSize(As<bool>(value), compression);
  case DataInt:
    if (compression == CompressUnsigned)
      return CalculateVarUIntSize(uint32_t(As<int32_t>(value)));
    if (compression == CompressSigned)
      return CalculateVarUIntSize(SignedVarintCode(As<int32_t>(value)));
    if (compression == CompressNone)
      return 4;
    return CalculateIntSize(As<int32_t>(value), compression);
  case DataInt64:
    return CalculateInt64Size(As<int64_t>(value), compression);
  case DataFloat:
    // Every code but the two varint ones writes a fixed size.
    if (compression == CompressNone || compression == CompressSigned)
      return 4;
    if (compression >= CompressUnit && compression <= CompressAngle)
      return 1;
    return CalculateFloatSize(As<float>(value), compression);
  case DataString:
    return CalculateStringSize(As<RefString>(value).Data(), compression);
  case DataBytes: {
    const auto &bytes = As<AutoArray<uint8_t>>(value);
    // Every byte codec writes the same number of bytes whatever the value.
    return count(bytes.Size()) +
           (bytes.Size() > 0 ? bytes.Size() * CalculateByteSize(0, compression) : 0);
  }
  case DataTime:
    return CalculateTimeSize(As<int32_t>(value), compression);
  case DataVector:
    if (compression == CompressNone || compression == CompressSigned)
      return 12;
    if (compression == CompressUnit || compression == CompressPosition)
      return 4;
    return CalculateVectorSize(As<Vector3>(value), compression);
  case DataMatrix:
    if (compression == CompressNone || compression == CompressSigned)
      return 36;
    if (compression == CompressOrientation)
      return 10;
    return CalculateMatrixSize(As<Matrix3>(value), compression);
  case DataBoolArray: {
    const auto &array = As<AutoArray<bool>>(value);
    return count(array.Size()) +
           (array.Size() > 0 ? array.Size() * CalculateBoolSize(false, compression) : 0);
  }
  case DataIntArray:
    return SizeElements<int32_t>(value, count, [&](const int32_t &element) {
      return CalculateIntSize(element, compression);
    });
  case DataFloatArray:
    return SizeElements<float>(value, count, [&](const float &element) {
      return CalculateFloatSize(element, compression);
    });
  case DataStringArray:
    return SizeElements<RefString>(value, count, [&](const RefString &element) {
      return CalculateStringSize(element.Data(), compression);
    });
  case DataSentence: {
    const auto &words = As<NetworkSentence>(value).words;
    int32_t size = count(words.Size());
    for (const NetworkSentenceWord &word : words)
      size += CalculateStringSize(word.text.Data(), compression) +
              CalculateFloatSize(word.value, compression);
    return size;
  }
  case DataObject:
    return nested(As<Ref<NetworkMessage>>(value).GetRef());
  case DataObjectArray: {
    const auto &array = As<AutoArray<Ref<NetworkMessage>>>(value);
    int32_t size = count(array.Size());
    for (const Ref<NetworkMessage> &element : array) {
      size += 1;
      if (element.GetRef() != nullptr)
        size += nested(element.GetRef());
    }
    return size;
  }
  case DataOptionalObject: {
    NetworkMessage *inner = As<Ref<NetworkMessage>>(value).GetRef();
    return 1 + (inner != nullptr ? nested(inner) : 0);
  }
  case DataRef:
    if (compression == CompressNone || compression == CompressSigned)
      return CalculateVarUIntSize(uint32_t(As<NetworkId>(value).creator)) +
             CalculateVarUIntSize(uint32_t(As<NetworkId>(value).id));
    return CalculateRefSize(As<NetworkId>(value), compression);
  case DataRefArray:
    return SizeElements<NetworkId>(value, count, [&](const NetworkId &element) {
      return CalculateRefSize(element, compression);
    });
  case DataTypedValue: {
    const auto &typed = As<NetworkTypedValue>(value);
    const NetworkDataType inner = typed.GetType();
    int32_t size = CalculateVarUIntSize(uint32_t(inner)) +
                   CalculateVarUIntSize(uint32_t(typed.GetCompression()));
    if (inner == DataTypedValue) {
      DebugLog("Unsupported");
      return size;
    }
    if (IsNestedDataType(inner)) {
      const int32_t *id = typed.GetNested();
      return size + CalculateVarUIntSize(uint32_t(id != nullptr ? *id : -1));
    }
    if (typed.HasStorage())
      return size +
             ValueSize(message, typed.GetStorage(), inner, typed.GetCompression(), -1, depth);
    NetworkItemScratch scratch;
    return size + ValueSize(message, scratch.For(inner), inner, typed.GetCompression(), -1, depth);
  }
  case DataInt64Array: {
    const auto &array = As<AutoArray<int64_t>>(value);
    return count(array.Size()) +
           (array.Size() > 0 ? array.Size() * CalculateInt64Size(0, compression) : 0);
  }
  case DataMatrixRaw:
    return CalculateMatrixRawSize(As<Matrix3>(value), compression);
  case DataRecord16Array: {
    const auto &array = As<AutoArray<NetworkRecord16>>(value);
    return count(array.Size()) +
           (array.Size() > 0 ? array.Size() * CalculateRecord16Size({}, compression) : 0);
  }
  case DataLocalizedString:
    return CalculateLocalizedStringSize(As<LocalizedString>(value), compression);
  case DataLocalizedStringArray:
    return SizeElements<LocalizedString>(value, count, [&](const LocalizedString &element) {
      return CalculateLocalizedStringSize(element, compression);
    });
  default:
    ReportLog("Bad data type %d", int32_t(type));
    return 0;
  }
}
