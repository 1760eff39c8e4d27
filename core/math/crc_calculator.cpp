#include "core/math/crc_calculator.h"

CRCCalculator::CRCCalculator() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    _table[i] = c;
  }
}

void CRCCalculator::Add(const void *data, int length) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint32_t value = _value;
  for (int i = 0; i < length; ++i)
    value = (value << 8) ^ _table[(value >> 24) ^ p[i]];
  _value = value;
}
