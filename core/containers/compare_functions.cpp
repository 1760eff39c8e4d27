#include "core/containers/compare_functions.h"

#include <cstring>

#include "core/containers/ref_string.h"

int CompareFirstIntRaw(const void *a, const void *b) {
  int32_t first;
  int32_t second;
  memcpy(&first, a, sizeof(first));
  memcpy(&second, b, sizeof(second));
  // The sign of first - second, computed without the overflow of a 32-bit subtraction.
  return (first > second) - (first < second);
}

int CompareRefStrings(const RefString *a, const RefString *b) {
  return strcmp(a->Data(), b->Data());
}
