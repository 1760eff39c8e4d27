#include "core/containers/enum_names.h"

#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

constinit SharedString EnumErrorName;

int32_t GetEnumValue(const EnumName *table, const char *text) {
  if (!text)
    text = "";
  for (const EnumName *row = table; row->name && row->name[0]; ++row)
    if (StrCmpI(row->name, text) == 0)
      return row->value;
  return INT32_MIN;
}

int32_t GetEnumValue(const EnumName *table, const RefString &text) {
  return GetEnumValue(table, text.Data());
}

const char *GetEnumName(const EnumName *table, int32_t value) {
  for (const EnumName *row = table; row->name && row->name[0]; ++row)
    if (row->value == value)
      return row->name;
  return "";
}

void InitEnumStatics() { EnumErrorName = "ERROR"; }

void ExitEnumStatics() { EnumErrorName.Release(); }
