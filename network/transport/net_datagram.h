// The outer format of every datagram the UDP peer reads and writes: the total length at 0
// (uint16, header included), the flags at 2 (the peer reads only the control-channel bit
// 0x0800) and the checksum at 4 (uint32, CRC-32 of the first total-length bytes computed while
// these four bytes are zero), all little-endian; the rest of the 24-byte header belongs to the
// channels. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "network/transport/net_message.h"

// The smallest datagram the peer accepts: the header alone.
constexpr uint32_t NetDatagramMinSize = NetHeaderSize;
// The most one read takes, hence the largest datagram the peer accepts.
constexpr uint32_t NetDatagramMaxSize = 2047;
// The peer's receive buffer.
constexpr uint32_t NetDatagramBufferSize = 2048;
// IP and UDP headers counted in "maxPacketSize" beside the datagram.
constexpr uint32_t NetPacketOverhead = 28;
// "maxPacketSize" minus this is the data size a channel plans with per datagram.
constexpr uint32_t NetPacketDataReserve = 52;
// "maxPacketSize" is kept within these: the least packet every IPv4 host takes, and the
// largest whose datagram every peer reads whole.
constexpr uint32_t NetMinPacketSize = 576;
constexpr uint32_t NetMaxPacketSize = NetDatagramMaxSize + NetPacketOverhead;

// CRC-32 of the first `length` bytes with the checksum field counted as zero; the datagram is
// not changed. `length` must be at least the header's size.
uint32_t NetDatagramChecksum(const uint8_t *datagram, uint32_t length);
// Writes the checksum of the first `length` bytes into the field.
void SealNetDatagram(uint8_t *datagram, uint32_t length);

enum class NetDatagramCheck {
  Valid,       // length and checksum agree: deliver it
  BadLength,   // the length field is not the size read, or the size is out of range
  BadChecksum, // drop it silently
};

// Checks `size` bytes as read from the socket.
NetDatagramCheck CheckNetDatagram(const uint8_t *datagram, uint32_t size);
