// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), the checksum of every UDP
// datagram. Pure function; any thread.
#pragma once

#include <cstdint>

// Continues `crc` (0 to start) over `length` bytes at `data`; chaining the results over
// consecutive pieces gives the CRC of their concatenation. 0 when `data` is null.
uint32_t CRC32Update(uint32_t crc, const void *data, uint64_t length);
