// The global set of interned strings behind `SharedString`: `RefString` items keyed by their
// own text, byte-wise hash and exact comparison. The bank holds one reference of every block
// in it. No lock: used only on the thread that initialised it.
#pragma once

#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

// Every configuration name passes through the bank: short chains keep interning cheap.
struct SharedStringBankTraits : RefStringMapTraits<MapKeyExact> {
  static constexpr int32_t ItemsPerBucket = 2;
};

class SharedStringBank
    : public MapStringToClass<RefString, AutoArray<RefString>, SharedStringBankTraits> {};
