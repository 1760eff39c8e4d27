// Test support of the session server: a free loopback port, crafted channel datagrams (the
// 24-byte header with its CRC-32 and a control payload), raw loopback clients that send them
// and read the server's answers, and payload builders written from the wire layouts.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/log/net_log.h"
#include "network/session/net_transp.h"
#include "network/transport/net_datagram.h"
#include "network/transport/net_message.h"
#include "network/transport/net_message_pool.h"
#include "settings/command_line.h"
#include "settings/options.h"

namespace sessiontest {

constexpr uint32_t ApplicationKey = 0x25252525;

// The network log and message pool a session test runs with: a fresh log that writes, and the
// pool made when no earlier test made it; `End` (after the session layer is shut down) gives
// the pool back and leaves a fresh, silent log.
class SessionTestEnvironment {
public:
  void Begin() {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
  }

  void End() {
    if (_ownPool)
      ExitNetMessagePool();
    _ownPool = false;
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }

private:
  bool _ownPool = false;
};

// The start-up options of a test: the defaults, then the given command line.
inline void SetOptions(const char *line) {
  InitStartupOptions();
  ForEachArgument(line, &ParseOptionsPass3);
}

// The version record of the test servers and clients: version 159 both ways, mods "base".
inline NetVersionRecord Version() {
  NetVersionRecord version;
  version.actualVersion = 159;
  version.requiredVersion = 159;
  std::strcpy(version.mods, "base");
  return version;
}

inline sockaddr_in Loopback(uint16_t port, const char *ip = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip, &address.sin_addr);
  return address;
}

// A port the system just handed out on 127.0.0.1 (free again when this returns).
inline uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

inline void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

inline uint32_t Get32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A channel datagram: length, flags, CRC-32, serial, acknowledgement base 1, no bits, then the
// payload.
inline std::vector<uint8_t> Datagram(const std::vector<uint8_t> &payload, uint16_t flags,
                                     uint32_t serial) {
  std::vector<uint8_t> out(NetHeaderSize + payload.size(), 0);
  const uint16_t length = uint16_t(out.size());
  out[0] = uint8_t(length);
  out[1] = uint8_t(length >> 8);
  out[2] = uint8_t(flags);
  out[3] = uint8_t(flags >> 8);
  Put32(out, 8, serial);
  Put32(out, 12, 1);
  std::memcpy(out.data() + NetHeaderSize, payload.data(), payload.size());
  SealNetDatagram(out.data(), length);
  return out;
}

// "%u.%u.%u.%u:%u" of an address, as the network log writes it.
struct AddressLine {
  explicit AddressLine(const sockaddr_in &address) {
    uint8_t b[4];
    std::memcpy(b, &address.sin_addr.s_addr, 4);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3],
                  unsigned(ntohs(address.sin_port)));
  }
  char text[32];
};

// A `ConnectRequest` payload of 182 bytes; the texts are copied up to their field's length, so
// a 40-character name fills its field without a NUL.
struct Request {
  uint32_t key = ApplicationKey;
  std::string name = "Player";
  std::string password;
  std::string mods = "base";
  int32_t actualVersion = 159;
  int32_t requiredVersion = 159;
  uint16_t flags = 0;
  uint32_t id = 20;
};

inline std::vector<uint8_t> ConnectPayload(const Request &r) {
  std::vector<uint8_t> out(182, 0);
  Put32(out, 0, 0xCCCA1E12);
  Put32(out, 4, r.key);
  std::memcpy(out.data() + 8, r.name.data(), std::min<size_t>(r.name.size(), 40));
  std::memcpy(out.data() + 48, r.password.data(), std::min<size_t>(r.password.size(), 40));
  std::memcpy(out.data() + 88, r.mods.data(), std::min<size_t>(r.mods.size(), 80));
  Put32(out, 168, uint32_t(r.actualVersion));
  Put32(out, 172, uint32_t(r.requiredVersion));
  out[176] = uint8_t(r.flags);
  out[177] = uint8_t(r.flags >> 8);
  Put32(out, 178, r.id);
  return out;
}

inline std::vector<uint8_t> WordsPayload(uint32_t magic, uint32_t value) {
  std::vector<uint8_t> out(8, 0);
  Put32(out, 0, magic);
  Put32(out, 4, value);
  return out;
}

inline std::vector<uint8_t> DestroyPayload() { return {0x72, 0x50, 0xD1, 0xDD}; }

// One datagram the server sent: flags, serial and the payload.
struct Received {
  uint16_t flags = 0;
  uint32_t serial = 0;
  std::vector<uint8_t> payload;
  uint32_t Magic() const { return payload.size() >= 4 ? Get32(payload.data()) : 0; }
  uint32_t Word(size_t at) const { return payload.size() >= at + 4 ? Get32(&payload[at]) : 0; }
};

// A UDP socket on a loopback address that talks to the server with crafted datagrams.
class RawClient {
public:
  explicit RawClient(const char *ip = "127.0.0.1") {
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    _self = Loopback(0, ip);
    bind(_fd, reinterpret_cast<sockaddr *>(&_self), sizeof _self);
    socklen_t size = sizeof _self;
    getsockname(_fd, reinterpret_cast<sockaddr *>(&_self), &size);
  }
  ~RawClient() { close(_fd); }
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;

  const sockaddr_in &Address() const { return _self; }

  void Send(const sockaddr_in &to, const std::vector<uint8_t> &payload, uint16_t flags) {
    const std::vector<uint8_t> datagram = Datagram(payload, flags, ++_serial);
    sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
  }

  // A datagram with the given serial (user messages whose order a test chooses).
  void SendSerial(const sockaddr_in &to, const std::vector<uint8_t> &payload, uint16_t flags,
                  uint32_t serial) {
    const std::vector<uint8_t> datagram = Datagram(payload, flags, serial);
    sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
    if (serial > _serial)
      _serial = serial;
  }

  // The next datagram within `ms`; false when none came.
  bool Receive(Received &out, int ms) {
    pollfd wait{_fd, POLLIN, 0};
    if (poll(&wait, 1, ms) <= 0)
      return false;
    uint8_t buffer[4096];
    const ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
    if (n < int(NetHeaderSize))
      return false;
    out.flags = uint16_t(buffer[2] | buffer[3] << 8);
    out.serial = Get32(buffer + 8);
    out.payload.assign(buffer + NetHeaderSize, buffer + n);
    return true;
  }

  // The next datagram whose payload starts with `magic` within `ms`, skipping the others (and,
  // when `skipSerial` is given, repeats of that serial); false when none came.
  bool ReceiveMagic(uint32_t magic, Received &out, int ms, uint32_t skipSerial = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Received r;
      if (!Receive(r, 20))
        continue;
      if (r.Magic() == magic && (skipSerial == 0 || r.serial != skipSerial)) {
        out = r;
        return true;
      }
    }
    return false;
  }

  // Every datagram with a payload until none came for `ms` (bounded by `limit` ms in all);
  // repeats of a serial already seen are skipped, and so are control messages.
  // With `fill`, only payloads starting with that byte count.
  std::vector<Received> Drain(int ms, int limit = 3000, int fill = -1) {
    std::vector<Received> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    Received r;
    while (std::chrono::steady_clock::now() < end && Receive(r, ms)) {
      if (r.payload.empty() || (r.flags & 0x0001) || (fill >= 0 && r.payload[0] != fill))
        continue;
      bool seen = false;
      for (const Received &s : out)
        seen = seen || s.serial == r.serial;
      if (!seen)
        out.push_back(r);
    }
    return out;
  }

private:
  int _fd = -1;
  sockaddr_in _self{};
  uint32_t _serial = 0;
};

} // namespace sessiontest
