// `NetworkTypedValue`: one value of any item data type with its compression code. It is the
// default of every format item, the specs of an item in a format message and the value of a
// `DataTypedValue` item. It owns its storage, shaped by the data type (strings and array
// elements inside count their references as usual). Main thread only.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_id.h"

class NetworkTypedValue {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkTypedValue() = default;
  NetworkTypedValue(NetworkDataType type, NetworkCompression compression)
      : _type(type), _compression(compression) {}
  NetworkTypedValue(const NetworkTypedValue &) = delete;
  NetworkTypedValue &operator=(const NetworkTypedValue &) = delete;
  NetworkTypedValue(NetworkTypedValue &&other) noexcept;
  NetworkTypedValue &operator=(NetworkTypedValue &&other) noexcept;
  ~NetworkTypedValue() { Free(); }

  NetworkDataType GetType() const { return _type; }
  NetworkCompression GetCompression() const { return _compression; }
  // Changes the type only; callers free the storage of the old type first.
  void SetType(NetworkDataType type, NetworkCompression compression) {
    _type = type;
    _compression = compression;
  }
  bool HasStorage() const { return _value != nullptr; }

  // Fresh storage for the current data type: strings null, arrays empty, time 0, ids {0, 0},
  // localized strings null with kind 0; scalars, vectors, matrices and the nested type id
  // are left for the caller. 19 and types outside 0..24 log "Unsupported type" (debug) and
  // get none. Existing storage is not freed: allocate only a value that has none.
  void Allocate();
  // Destroys the storage by data type; afterwards there is none.
  void Free();
  // Takes the source's type, compression and value (strings by reference, arrays element by
  // element). 19 and types outside 0..24 log "Unsupported type" and leave no storage. The
  // target must have no storage.
  void Copy(const NetworkTypedValue &source);

  // Checked accessors: the storage when the data type matches, else "Unexpected type" (debug)
  // and null. `GetNested` answers the nested type id of 14, 15 and 16.
  bool *GetBool() { return As<bool>(DataBool); }
  const bool *GetBool() const { return As<bool>(DataBool); }
  int32_t *GetInt() { return As<int32_t>(DataInt); }
  const int32_t *GetInt() const { return As<int32_t>(DataInt); }
  int64_t *GetInt64() { return As<int64_t>(DataInt64); }
  const int64_t *GetInt64() const { return As<int64_t>(DataInt64); }
  float *GetFloat() { return As<float>(DataFloat); }
  const float *GetFloat() const { return As<float>(DataFloat); }
  RefString *GetString() { return As<RefString>(DataString); }
  const RefString *GetString() const { return As<RefString>(DataString); }
  AutoArray<uint8_t> *GetBytes() { return As<AutoArray<uint8_t>>(DataBytes); }
  const AutoArray<uint8_t> *GetBytes() const { return As<AutoArray<uint8_t>>(DataBytes); }
  int32_t *GetTime() { return As<int32_t>(DataTime); }
  const int32_t *GetTime() const { return As<int32_t>(DataTime); }
  Vector3 *GetVector() { return As<Vector3>(DataVector); }
  const Vector3 *GetVector() const { return As<Vector3>(DataVector); }
  Matrix3 *GetMatrix() { return As<Matrix3>(DataMatrix); }
  const Matrix3 *GetMatrix() const { return As<Matrix3>(DataMatrix); }
  AutoArray<bool> *GetBoolArray() { return As<AutoArray<bool>>(DataBoolArray); }
  const AutoArray<bool> *GetBoolArray() const { return As<AutoArray<bool>>(DataBoolArray); }
  AutoArray<int32_t> *GetIntArray() { return As<AutoArray<int32_t>>(DataIntArray); }
  const AutoArray<int32_t> *GetIntArray() const { return As<AutoArray<int32_t>>(DataIntArray); }
  AutoArray<float> *GetFloatArray() { return As<AutoArray<float>>(DataFloatArray); }
  const AutoArray<float> *GetFloatArray() const { return As<AutoArray<float>>(DataFloatArray); }
  AutoArray<RefString> *GetStringArray() { return As<AutoArray<RefString>>(DataStringArray); }
  const AutoArray<RefString> *GetStringArray() const {
    return As<AutoArray<RefString>>(DataStringArray);
  }
  NetworkSentence *GetSentence() { return As<NetworkSentence>(DataSentence); }
  const NetworkSentence *GetSentence() const { return As<NetworkSentence>(DataSentence); }
  int32_t *GetNested();
  const int32_t *GetNested() const;
  NetworkId *GetRef() { return As<NetworkId>(DataRef); }
  const NetworkId *GetRef() const { return As<NetworkId>(DataRef); }
  AutoArray<NetworkId> *GetRefArray() { return As<AutoArray<NetworkId>>(DataRefArray); }
  const AutoArray<NetworkId> *GetRefArray() const { return As<AutoArray<NetworkId>>(DataRefArray); }
  AutoArray<int64_t> *GetInt64Array() { return As<AutoArray<int64_t>>(DataInt64Array); }
  const AutoArray<int64_t> *GetInt64Array() const { return As<AutoArray<int64_t>>(DataInt64Array); }
  Matrix3 *GetMatrixRaw() { return As<Matrix3>(DataMatrixRaw); }
  const Matrix3 *GetMatrixRaw() const { return As<Matrix3>(DataMatrixRaw); }
  AutoArray<NetworkRecord16> *GetRecord16Array() {
    return As<AutoArray<NetworkRecord16>>(DataRecord16Array);
  }
  const AutoArray<NetworkRecord16> *GetRecord16Array() const {
    return As<AutoArray<NetworkRecord16>>(DataRecord16Array);
  }
  LocalizedString *GetLocalizedString() { return As<LocalizedString>(DataLocalizedString); }
  const LocalizedString *GetLocalizedString() const {
    return As<LocalizedString>(DataLocalizedString);
  }
  AutoArray<LocalizedString> *GetLocalizedStringArray() {
    return As<AutoArray<LocalizedString>>(DataLocalizedStringArray);
  }
  const AutoArray<LocalizedString> *GetLocalizedStringArray() const {
    return As<AutoArray<LocalizedString>>(DataLocalizedStringArray);
  }

  // The raw storage (null when none), for code that has already switched on the data type.
  void *GetStorage() { return _value; }
  const void *GetStorage() const { return _value; }

private:
  // The storage when the type matches, else null after "Unexpected type".
  void *Checked(NetworkDataType type) const;
  template <class Value> Value *As(NetworkDataType type) {
    return static_cast<Value *>(Checked(type));
  }
  template <class Value> const Value *As(NetworkDataType type) const {
    return static_cast<const Value *>(Checked(type));
  }

  NetworkDataType _type = DataNone;
  NetworkCompression _compression = CompressNone;
  void *_value = nullptr;
};
