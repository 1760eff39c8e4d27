#include "network/messages/network_typed_value.h"

#include <utility>

#include "core/log/frame_functions.h"

namespace {

// Calls `action.template operator()<Value>()` with the storage type of the data type; false for
// 19 and types outside 0..24, which have no storage.
template <class Action> bool WithStorageType(NetworkDataType type, Action &&action) {
  switch (type) {
  case DataBool:
    action.template operator()<bool>();
    return true;
  case DataInt:
  case DataTime:
  case DataObject:
  case DataObjectArray:
  case DataOptionalObject:
    action.template operator()<int32_t>();
    return true;
  case DataInt64:
    action.template operator()<int64_t>();
    return true;
  case DataFloat:
    action.template operator()<float>();
    return true;
  case DataString:
    action.template operator()<RefString>();
    return true;
  case DataBytes:
    action.template operator()<AutoArray<uint8_t>>();
    return true;
  case DataVector:
    action.template operator()<Vector3>();
    return true;
  case DataMatrix:
  case DataMatrixRaw:
    action.template operator()<Matrix3>();
    return true;
  case DataBoolArray:
    action.template operator()<AutoArray<bool>>();
    return true;
  case DataIntArray:
    action.template operator()<AutoArray<int32_t>>();
    return true;
  case DataFloatArray:
    action.template operator()<AutoArray<float>>();
    return true;
  case DataStringArray:
    action.template operator()<AutoArray<RefString>>();
    return true;
  case DataSentence:
    action.template operator()<NetworkSentence>();
    return true;
  case DataRef:
    action.template operator()<NetworkId>();
    return true;
  case DataRefArray:
    action.template operator()<AutoArray<NetworkId>>();
    return true;
  case DataInt64Array:
    action.template operator()<AutoArray<int64_t>>();
    return true;
  case DataRecord16Array:
    action.template operator()<AutoArray<NetworkRecord16>>();
    return true;
  case DataLocalizedString:
    action.template operator()<LocalizedString>();
    return true;
  case DataLocalizedStringArray:
    action.template operator()<AutoArray<LocalizedString>>();
    return true;
  default:
    return false;
  }
}

} // namespace

NetworkTypedValue::NetworkTypedValue(NetworkTypedValue &&other) noexcept
    : _type(other._type), _compression(other._compression), _value(other._value) {
  other._value = nullptr;
}

NetworkTypedValue &NetworkTypedValue::operator=(NetworkTypedValue &&other) noexcept {
  if (this != &other) {
    Free();
    _type = other._type;
    _compression = other._compression;
    _value = std::exchange(other._value, nullptr);
  }
  return *this;
}

void NetworkTypedValue::Allocate() {
  // Values the caller sets (bool, int, float, vector, matrix, nested type id) start as zero
  // rather than undefined.
  void *storage = nullptr;
  if (!WithStorageType(_type, [&]<class Value>() { storage = new Value(); })) {
    DebugLog("Unsupported type");
    return;
  }
  _value = storage;
}

void NetworkTypedValue::Free() {
  if (!_value)
    return;
  void *storage = std::exchange(_value, nullptr);
  WithStorageType(_type, [&]<class Value>() { delete static_cast<Value *>(storage); });
}

void NetworkTypedValue::Copy(const NetworkTypedValue &source) {
  _type = source._type;
  _compression = source._compression;
  const void *from = source._value;
  void *storage = nullptr;
  const bool known = WithStorageType(_type, [&]<class Value>() {
    storage = from ? new Value(*static_cast<const Value *>(from)) : new Value();
  });
  if (!known) {
    DebugLog("Unsupported type");
    return;
  }
  _value = storage;
}

int32_t *NetworkTypedValue::GetNested() {
  if (!IsNestedDataType(_type)) {
    DebugLog("Unexpected type");
    return nullptr;
  }
  return static_cast<int32_t *>(_value);
}

const int32_t *NetworkTypedValue::GetNested() const {
  return const_cast<NetworkTypedValue *>(this)->GetNested();
}

void *NetworkTypedValue::Checked(NetworkDataType type) const {
  if (_type != type) {
    DebugLog("Unexpected type");
    return nullptr;
  }
  return _value;
}
