// The vocabulary of message items: the data type of an item's value, the compression code that
// chooses its bytes on the wire, and the small value records that only messages use. Plain
// values; the main thread builds, encodes and decodes messages.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

// The data type of an item value (a 32-bit int on the wire and in format messages). Values
// outside 0..24 arrive from peers and must be handled as unknown, never as an index.
enum NetworkDataType : int32_t {
  DataNone = -1,
  DataBool = 0,
  DataInt = 1,
  DataInt64 = 2,
  DataFloat = 3,
  DataString = 4,
  DataBytes = 5,
  DataTime = 6,
  DataVector = 7,
  DataMatrix = 8,
  DataBoolArray = 9,
  DataIntArray = 10,
  DataFloatArray = 11,
  DataStringArray = 12,
  DataSentence = 13,
  DataObject = 14,
  DataObjectArray = 15,
  DataOptionalObject = 16,
  DataRef = 17,
  DataRefArray = 18,
  DataTypedValue = 19,
  DataInt64Array = 20,
  DataMatrixRaw = 21,
  DataRecord16Array = 22,
  DataLocalizedString = 23,
  DataLocalizedStringArray = 24,
};

// True for 0..24.
constexpr bool IsNetworkDataType(int32_t type) { return type >= DataBool && type <= 24; }
// The nested-message types 14, 15 and 16, whose default is the nested type id.
constexpr bool IsNestedDataType(int32_t type) {
  return type == DataObject || type == DataObjectArray || type == DataOptionalObject;
}

// The compression code of an item; one code means different bytes for different data types
// (see network_message_raw.h). Code 11 is not used.
enum NetworkCompression : int32_t {
  CompressNone = 0,
  CompressUnsigned = 1,
  CompressSigned = 2,
  CompressMoveName = 3,
  CompressUnit = 4,
  CompressUnitDouble = 5,
  CompressSignedUnit = 6,
  CompressAngle = 7,
  CompressUnitVarint = 8,
  CompressAngleVarint = 9,
  CompressPosition = 10,
  CompressOrientation = 12,
};

// One word of a sentence value: a text and the float beside it.
struct NetworkSentenceWord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString text;
  float value = 0;
};

// The value of `DataSentence`: the words travel; the text of its own stays in memory.
struct NetworkSentence {
  AutoArray<NetworkSentenceWord> words;
  RefString text;
};

// An element of `DataRecord16Array`: four 32-bit words sent as they are (little-endian).
struct NetworkRecord16 {
  uint32_t words[4] = {0, 0, 0, 0};
};
static_assert(sizeof(NetworkRecord16) == 16, "a record is 16 bytes on the wire");
