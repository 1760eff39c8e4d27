// CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first) over whole files: custom
// files exchanged with clients, mission files, start-up checks. Not the datagram CRC of
// core/platform/crc32.h. One calculator per user and thread.
#pragma once

#include <cstdint>

class CRCCalculator {
public:
  // Fills the table.
  CRCCalculator();

  // Starts a new checksum (running value 0xFFFFFFFF).
  void Reset() { _value = 0xFFFFFFFFu; }
  // Adds the bytes; a length of 0 or less adds nothing.
  void Add(const void *data, int length);
  // The running value; the checksum is its complement, which callers take themselves.
  uint32_t GetValue() const { return _value; }

private:
  uint32_t _table[256];
  uint32_t _value = 0xFFFFFFFFu;
};
