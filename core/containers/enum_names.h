// Static tables that map fixed enum values to their names, searched without regard to ASCII
// letter case, and the shared "ERROR" name that each enumeration's own name lookup answers for
// values it does not know. Tables are constant data; any thread may read them.
#pragma once

#include <cstdint>

class RefString;
class SharedString;

// One row of a name table; a row whose name is null or empty ends the table.
struct EnumName {
  int32_t value;
  const char *name;
};

// The value of the first row whose name equals the text (ASCII case folded), else INT32_MIN.
// A null text reads as "".
int32_t GetEnumValue(const EnumName *table, const char *text);
int32_t GetEnumValue(const EnumName *table, const RefString &text);
// The name of the first row with the value, else "".
const char *GetEnumName(const EnumName *table, int32_t value);

// "ERROR", made by `InitEnumStatics` (null outside the core's init and exit).
extern SharedString EnumErrorName;

// Core static order, second stage, and its exit.
void InitEnumStatics();
void ExitEnumStatics();
