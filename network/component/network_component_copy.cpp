// Copying and dumping messages item by item along their format, and the defaults a client
// gives a message before it reads it.
#include <cinttypes>

#include "core/log/frame_functions.h"
#include "network/component/network_component.h"
#include "network/messages/network_message_registry.h"

namespace {

template <class Value> const Value &As(const void *value) {
  return *static_cast<const Value *>(value);
}
template <class Value> Value &As(void *value) { return *static_cast<Value *>(value); }

template <class Value> void Assign(void *to, const void *from) { As<Value>(to) = As<Value>(from); }

// Copies a value of the data types that hold no nested message; false for the nested kinds,
// the typed value and types outside 0..24.
bool CopyPlainValue(void *to, const void *from, int32_t type) {
  switch (type) {
  case DataBool:
    Assign<bool>(to, from);
    return true;
  case DataInt:
  case DataTime:
    Assign<int32_t>(to, from);
    return true;
  case DataInt64:
    Assign<int64_t>(to, from);
    return true;
  case DataFloat:
    Assign<float>(to, from);
    return true;
  case DataString:
    Assign<RefString>(to, from);
    return true;
  case DataBytes:
    Assign<AutoArray<uint8_t>>(to, from);
    return true;
  case DataVector:
    Assign<Vector3>(to, from);
    return true;
  case DataMatrix:
  case DataMatrixRaw:
    Assign<Matrix3>(to, from);
    return true;
  case DataBoolArray:
    Assign<AutoArray<bool>>(to, from);
    return true;
  case DataIntArray:
    Assign<AutoArray<int32_t>>(to, from);
    return true;
  case DataFloatArray:
    Assign<AutoArray<float>>(to, from);
    return true;
  case DataStringArray:
    Assign<AutoArray<RefString>>(to, from);
    return true;
  case DataSentence:
    Assign<NetworkSentence>(to, from);
    return true;
  case DataRef:
    Assign<NetworkId>(to, from);
    return true;
  case DataRefArray:
    Assign<AutoArray<NetworkId>>(to, from);
    return true;
  case DataInt64Array:
    Assign<AutoArray<int64_t>>(to, from);
    return true;
  case DataRecord16Array:
    Assign<AutoArray<NetworkRecord16>>(to, from);
    return true;
  case DataLocalizedString:
    Assign<LocalizedString>(to, from);
    return true;
  case DataLocalizedStringArray:
    Assign<AutoArray<LocalizedString>>(to, from);
    return true;
  default:
    return false;
  }
}

// A typed value copied without the "Unsupported type" line for a value that has no storage.
void CopyTypedValue(NetworkTypedValue &to, const NetworkTypedValue &from) {
  to.Free();
  if (from.HasStorage())
    to.Copy(from);
  else
    to.SetType(from.GetType(), from.GetCompression());
}

int32_t NestedTypeOf(const NetworkMessageFormatItem &item) {
  if (!IsNestedDataType(item.defValue.GetType()))
    return -1;
  const auto *nested = static_cast<const int32_t *>(item.defValue.GetStorage());
  return nested != nullptr ? *nested : -1;
}

} // namespace

void NetworkComponent::SetOwnFormatDefaults(NetworkMessage *message, int32_t type) {
  if (message == nullptr || type < 0 || type >= RegisteredMessageFormatCount())
    return;
  const NetworkMessageFormatBase *format = MessageFormats[type];
  if (format == nullptr)
    return;
  for (int32_t i = 0; i < format->NItems(); i++) {
    const NetworkMessageFormatItem &item = format->GetItem(i);
    if (!item.member.IsBound())
      continue;
    const int32_t itemType = item.defValue.GetType();
    void *member = item.member.access(*message);
    if (itemType == DataTypedValue) {
      CopyTypedValue(As<NetworkTypedValue>(member), item.defValue);
      continue;
    }
    if (IsNestedDataType(itemType))
      continue;
    if (!IsNetworkDataType(itemType)) {
      ReportLog("Bad data type %d", itemType);
      continue;
    }
    if (item.defValue.HasStorage())
      CopyPlainValue(member, item.defValue.GetStorage(), itemType);
  }
}

void NetworkComponent::CopyMessage(NetworkMessage *to, NetworkMessage *from,
                                   const NetworkMessageFormatBase &format) {
  if (to == nullptr || from == nullptr)
    return;
  to->SetTime(from->GetTime());
  to->SetSize(from->GetSize());
  CopyItems(to, from, format, 0);
}

void NetworkComponent::CopyNested(Ref<NetworkMessage> &to, const Ref<NetworkMessage> &from,
                                  int32_t nestedType, int32_t depth) {
  if (from.GetRef() == nullptr || depth >= MaxMessageNesting) {
    to = nullptr;
    return;
  }
  to = CreateNetworkMessage(nestedType);
  const NetworkMessageFormatBase *format = GetFormatForCopy(nestedType);
  if (to.GetRef() == nullptr || format == nullptr)
    return;
  to->SetTime(from->GetTime());
  to->SetSize(from->GetSize());
  CopyItems(to.GetRef(), from.GetRef(), *format, depth + 1);
}

void NetworkComponent::CopyItems(NetworkMessage *to, NetworkMessage *from,
                                 const NetworkMessageFormatBase &format, int32_t depth) {
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (!item.member.IsBound())
      continue;
    void *target = item.member.access(*to);
    const void *source = item.member.access(*from);
    const int32_t type = item.defValue.GetType();
    switch (type) {
    case DataObject:
    case DataOptionalObject:
      CopyNested(As<Ref<NetworkMessage>>(target), As<Ref<NetworkMessage>>(source),
                 NestedTypeOf(item), depth);
      break;
    case DataObjectArray: {
      auto &targetArray = As<AutoArray<Ref<NetworkMessage>>>(target);
      const auto &sourceArray = As<AutoArray<Ref<NetworkMessage>>>(source);
      targetArray.Resize(sourceArray.Size());
      for (int32_t j = 0; j < sourceArray.Size(); j++)
        CopyNested(targetArray[j], sourceArray[j], NestedTypeOf(item), depth);
      break;
    }
    case DataTypedValue:
      CopyTypedValue(As<NetworkTypedValue>(target), As<NetworkTypedValue>(source));
      break;
    default:
      CopyPlainValue(target, source, type);
      break;
    }
  }
}

void NetworkComponent::DumpMessage(NetworkMessageContext &context,
                                   const NetworkMessageFormatBase &format, int32_t level,
                                   const RefString &indent) {
  DumpItems(context, format, level, indent, 0);
}

void NetworkComponent::DumpNested(NetworkMessageContext &context, NetworkMessage *nested,
                                  int32_t nestedType, int32_t level, const RefString &indent,
                                  int32_t depth) {
  const NetworkMessageFormatBase *format = GetFormat(nestedType);
  if (nested == nullptr || format == nullptr || depth >= MaxMessageNesting)
    return;
  NetworkMessageContext nestedContext(nested, context.component, context.sending, context.flags);
  DumpItems(nestedContext, *format, level, indent, depth + 1);
}

void NetworkComponent::DumpItems(NetworkMessageContext &context,
                                 const NetworkMessageFormatBase &format, int32_t level,
                                 const RefString &indent, int32_t depth) {
  NetworkMessage *message = context.message;
  if (message == nullptr)
    return;
  const char *in = indent.Data();
  NetworkDiagLog("%sid (time = %.3f)", in, message->GetTime() * 0.001);
  if (level < 3)
    return;
  const RefString inner = FormatString("%s\t", in);
  const RefString innerTwo = FormatString("%s\t\t", in);
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (!item.member.IsBound())
      continue;
    const void *value = item.member.access(*message);
    const char *name = item.name.Data();
    const unsigned place =
        unsigned(static_cast<const char *>(value) - reinterpret_cast<const char *>(message));
    const int32_t nestedType = NestedTypeOf(item);
    switch (item.defValue.GetType()) {
    case DataBool:
      NetworkDiagLog("%s%s(0x%x) = %s", in, name, place, As<bool>(value) ? "true" : "false");
      break;
    case DataInt:
      NetworkDiagLog("%s%s(0x%x) = %d", in, name, place, As<int32_t>(value));
      break;
    case DataInt64:
      NetworkDiagLog("%s%s(0x%x) = %" PRId64, in, name, place, As<int64_t>(value));
      break;
    case DataFloat:
      NetworkDiagLog("%s%s(0x%x) = %f", in, name, place, double(As<float>(value)));
      break;
    case DataString:
      NetworkDiagLog("%s%s(0x%x) = %s", in, name, place, As<RefString>(value).Data());
      break;
    case DataBytes: {
      const auto &bytes = As<AutoArray<uint8_t>>(value);
      NetworkDiagLog("%s%s(0x%x) = %p, size %d", in, name, place,
                     static_cast<const void *>(bytes.Data()), bytes.Size());
      break;
    }
    case DataTime:
      NetworkDiagLog("%s%s(0x%x) = %.3f", in, name, place, As<int32_t>(value) * 0.001);
      break;
    case DataVector: {
      const Vector3 &v = As<Vector3>(value);
      NetworkDiagLog("%s%s(0x%x) = {%f, %f, %f}", in, name, place, double(v.x), double(v.y),
                     double(v.z));
      break;
    }
    case DataMatrix: {
      const Matrix3 &m = As<Matrix3>(value);
      NetworkDiagLog("%s%s(0x%x) = ", in, name, place);
      for (int row = 0; row < 3; row++)
        NetworkDiagLog("%s\t%f, %f, %f", in, double(m.Get(row, 0)), double(m.Get(row, 1)),
                       double(m.Get(row, 2)));
      break;
    }
    case DataBoolArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<bool>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %s", in, j, array[j] ? "true" : "false");
      break;
    }
    case DataIntArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<int32_t>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %d", in, j, array[j]);
      break;
    }
    case DataFloatArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<float>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %f", in, j, double(array[j]));
      break;
    }
    case DataStringArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<RefString>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %s", in, j, array[j].Data());
      break;
    }
    case DataSentence: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &words = As<NetworkSentence>(value).words;
      for (int32_t j = 0; j < words.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %s, %.3f", in, j, words[j].text.Data(),
                       double(words[j].value));
      break;
    }
    case DataObject:
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      DumpNested(context, As<Ref<NetworkMessage>>(value).GetRef(), nestedType, level, inner, depth);
      break;
    case DataObjectArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<Ref<NetworkMessage>>>(value);
      for (int32_t j = 0; j < array.Size(); j++) {
        if (array[j].GetRef() == nullptr)
          continue;
        NetworkDiagLog("%s\tItem %d:", in, j);
        DumpNested(context, array[j].GetRef(), nestedType, level, innerTwo, depth);
      }
      break;
    }
    case DataOptionalObject: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      NetworkMessage *nested = As<Ref<NetworkMessage>>(value).GetRef();
      if (nested != nullptr)
        DumpNested(context, nested, nestedType, level, inner, depth);
      else
        NetworkDiagLog("%s%s", inner.Data(), "NULL");
      break;
    }
    case DataRef: {
      const NetworkId &id = As<NetworkId>(value);
      NetworkDiagLog("%s%s(0x%x) = %d:%d", in, name, place, id.creator, id.id);
      break;
    }
    case DataRefArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<NetworkId>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %d:%d", in, j, array[j].creator, array[j].id);
      break;
    }
    case DataTypedValue:
      NetworkDiagLog("%s%s(0x%x) = <generic data>", in, name, place);
      break;
    case DataInt64Array: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<int64_t>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %" PRId64, in, j, array[j]);
      break;
    }
    case DataMatrixRaw:
    case DataRecord16Array:
      NetworkDiagLog("%s%s(0x%x)", in, name, place);
      break;
    case DataLocalizedString: {
      const LocalizedString &text = As<LocalizedString>(value);
      NetworkDiagLog("%s%s(0x%x) = %d:%s", in, name, place, text.kind, text.text.Data());
      break;
    }
    case DataLocalizedStringArray: {
      NetworkDiagLog("%s%s(0x%x):", in, name, place);
      const auto &array = As<AutoArray<LocalizedString>>(value);
      for (int32_t j = 0; j < array.Size(); j++)
        NetworkDiagLog("%s\tItem %d = %s", in, j, array[j].text.Data());
      break;
    }
    default:
      ReportLog("Bad data type %d", int32_t(item.defValue.GetType()));
      break;
    }
  }
}
