// A value of every item storage shape, empty or zero, for items without a member: the value an
// unbound item writes when it has no default of its own, and the place an unbound item of a
// received format is read into and dropped. Lives for one call on the main thread.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/messages/network_typed_value.h"

struct NetworkItemScratch {
  bool boolValue = false;
  int32_t intValue = 0;
  int64_t int64Value = 0;
  float floatValue = 0;
  RefString stringValue;
  AutoArray<uint8_t> bytes;
  Vector3 vector;
  Matrix3 matrix;
  AutoArray<bool> bools;
  AutoArray<int32_t> ints;
  AutoArray<float> floats;
  AutoArray<RefString> strings;
  NetworkSentence sentence;
  Ref<NetworkMessage> object;
  AutoArray<Ref<NetworkMessage>> objects;
  NetworkId ref;
  AutoArray<NetworkId> refs;
  NetworkTypedValue typed;
  AutoArray<int64_t> int64s;
  AutoArray<NetworkRecord16> records;
  LocalizedString localized;
  AutoArray<LocalizedString> localizedArray;

  // The value of the data type's shape; null outside 0..24.
  void *For(NetworkDataType type) {
    switch (type) {
    case DataBool:
      return &boolValue;
    case DataInt:
    case DataTime:
      return &intValue;
    case DataInt64:
      return &int64Value;
    case DataFloat:
      return &floatValue;
    case DataString:
      return &stringValue;
    case DataBytes:
      return &bytes;
    case DataVector:
      return &vector;
    case DataMatrix:
    case DataMatrixRaw:
      return &matrix;
    case DataBoolArray:
      return &bools;
    case DataIntArray:
      return &ints;
    case DataFloatArray:
      return &floats;
    case DataStringArray:
      return &strings;
    case DataSentence:
      return &sentence;
    case DataObject:
    case DataOptionalObject:
      return &object;
    case DataObjectArray:
      return &objects;
    case DataRef:
      return &ref;
    case DataRefArray:
      return &refs;
    case DataTypedValue:
      return &typed;
    case DataInt64Array:
      return &int64s;
    case DataRecord16Array:
      return &records;
    case DataLocalizedString:
      return &localized;
    case DataLocalizedStringArray:
      return &localizedArray;
    default:
      return nullptr;
    }
  }
};
