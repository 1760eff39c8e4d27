#include "network/transport/net_datagram.h"

#include "core/platform/crc32.h"

uint32_t NetDatagramChecksum(const uint8_t *datagram, uint32_t length) {
  static constexpr uint8_t Zero[4] = {0, 0, 0, 0};
  uint32_t crc = CRC32Update(0, datagram, NetHeaderChecksumOffset);
  crc = CRC32Update(crc, Zero, sizeof(Zero));
  const uint32_t rest = NetHeaderChecksumOffset + sizeof(Zero);
  return CRC32Update(crc, datagram + rest, length - rest);
}

void SealNetDatagram(uint8_t *datagram, uint32_t length) {
  NetWriteU32(datagram + NetHeaderChecksumOffset, NetDatagramChecksum(datagram, length));
}

NetDatagramCheck CheckNetDatagram(const uint8_t *datagram, uint32_t size) {
  if (size < NetDatagramMinSize || size > NetDatagramMaxSize ||
      NetReadU16(datagram + NetHeaderLengthOffset) != size)
    return NetDatagramCheck::BadLength;
  if (NetReadU32(datagram + NetHeaderChecksumOffset) != NetDatagramChecksum(datagram, size))
    return NetDatagramCheck::BadChecksum;
  return NetDatagramCheck::Valid;
}
