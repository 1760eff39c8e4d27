#include "core/containers/enum_name_lookup.h"

#include "core/containers/shared_string.h"

const char *GetEnumNameOrError(const EnumName *table, int32_t value) {
  if (table != nullptr) {
    for (const EnumName *row = table; row->name != nullptr && row->name[0] != 0; ++row) {
      if (row->value == value)
        return row->name;
    }
  }
  // Outside the core's init the shared name is null; the text stays the same.
  return EnumErrorName.IsNull() ? "ERROR" : EnumErrorName.Data();
}
