#include "network/session/session_messages.h"

#include <cstring>

namespace {

void Put16(uint8_t *at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    at[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }

uint32_t Get32(const uint8_t *at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
         (uint32_t(at[3]) << 24);
}

// Writes at most field - 1 characters of `text` and pads the field with NULs.
void PutText(uint8_t *at, size_t field, const char *text) {
  std::memset(at, 0, field);
  const size_t n = strnlen(text, field - 1);
  std::memcpy(at, text, n);
}

// Reads a field up to its first NUL or its end; `out` holds field + 1 bytes.
void GetText(const uint8_t *at, size_t field, char *out) {
  const size_t n = strnlen(reinterpret_cast<const char *>(at), field);
  std::memcpy(out, at, n);
  out[n] = '\0';
}

bool Starts(const uint8_t *data, size_t length, size_t size, uint32_t magic) {
  return data != nullptr && length == size && Get32(data) == magic;
}

} // namespace

uint32_t ControlMagicOf(const uint8_t *data, size_t length) {
  return data != nullptr && length >= 4 ? Get32(data) : 0;
}

size_t WriteEnumRequest(const EnumRequest &in, uint8_t *out) {
  Put32(out, EnumRequestMagic);
  Put32(out + 4, in.applicationKey);
  return EnumRequestSize;
}

bool ReadEnumRequest(const uint8_t *data, size_t length, EnumRequest &out) {
  if (!Starts(data, length, EnumRequestSize, EnumRequestMagic))
    return false;
  out.applicationKey = Get32(data + 4);
  return true;
}

size_t WriteSessionDescription(const SessionDescription &in, uint8_t *out) {
  Put32(out, SessionDescriptionMagic);
  PutText(out + 4, 256, in.name);
  Put32(out + 260, uint32_t(in.actualVersion));
  Put32(out + 264, uint32_t(in.requiredVersion));
  PutText(out + 268, 8, in.info1);
  out[276] = in.infoNumber;
  PutText(out + 277, 39, in.info2);
  PutText(out + 316, 16, in.info3);
  Put32(out + 332, in.gameState);
  Put32(out + 336, uint32_t(in.maxPlayers));
  Put16(out + 340, in.sessionFlags);
  Put16(out + 342, in.port);
  Put32(out + 344, uint32_t(in.players));
  Put32(out + 348, in.serial);
  PutText(out + 352, 80, in.mods);
  Put16(out + 432, in.equalModRequired);
  Put32(out + 434, uint32_t(in.value1));
  Put32(out + 438, uint32_t(in.value2));
  Put32(out + 442, uint32_t(in.value4));
  return SessionDescriptionSize;
}

bool ReadSessionDescription(const uint8_t *data, size_t length, SessionDescription &out) {
  if (data == nullptr ||
      (length != SessionDescriptionSize && length != SessionDescriptionShortSize) ||
      Get32(data) != SessionDescriptionMagic)
    return false;
  std::memset(&out, 0, sizeof out);
  GetText(data + 4, 256, out.name);
  out.actualVersion = int32_t(Get32(data + 260));
  out.requiredVersion = int32_t(Get32(data + 264));
  GetText(data + 268, 8, out.info1);
  out.infoNumber = data[276];
  GetText(data + 277, 39, out.info2);
  GetText(data + 316, 16, out.info3);
  out.gameState = Get32(data + 332);
  out.maxPlayers = int32_t(Get32(data + 336));
  out.sessionFlags = Get16(data + 340);
  out.port = Get16(data + 342);
  out.players = int32_t(Get32(data + 344));
  out.serial = Get32(data + 348);
  if (length == SessionDescriptionShortSize)
    return true;
  GetText(data + 352, 80, out.mods);
  out.equalModRequired = Get16(data + 432);
  out.value1 = int32_t(Get32(data + 434));
  out.value2 = int32_t(Get32(data + 438));
  out.value4 = int32_t(Get32(data + 442));
  return true;
}

size_t WriteConnectRequest(const ConnectRequest &in, uint8_t *out) {
  Put32(out, ConnectRequestMagic);
  Put32(out + 4, in.applicationKey);
  PutText(out + 8, 40, in.name);
  PutText(out + 48, 40, in.password);
  PutText(out + 88, 80, in.mods);
  Put32(out + 168, uint32_t(in.actualVersion));
  Put32(out + 172, uint32_t(in.requiredVersion));
  Put16(out + 176, in.flags);
  Put32(out + 178, uint32_t(in.playerId));
  return ConnectRequestSize;
}

bool ReadConnectRequest(const uint8_t *data, size_t length, ConnectRequest &out) {
  if (!Starts(data, length, ConnectRequestSize, ConnectRequestMagic))
    return false;
  out.applicationKey = Get32(data + 4);
  // Each text stays inside its own field: a name without NUL never runs into the password.
  GetText(data + 8, 40, out.name);
  GetText(data + 48, 40, out.password);
  GetText(data + 88, 80, out.mods);
  out.actualVersion = int32_t(Get32(data + 168));
  out.requiredVersion = int32_t(Get32(data + 172));
  out.flags = Get16(data + 176);
  out.playerId = int32_t(Get32(data + 178));
  return true;
}

size_t WriteConnectReply(const ConnectReply &in, uint8_t *out) {
  Put32(out, ConnectReplyMagic);
  Put32(out + 4, uint32_t(in.status));
  Put32(out + 8, uint32_t(in.playerId));
  return ConnectReplySize;
}

bool ReadConnectReply(const uint8_t *data, size_t length, ConnectReply &out) {
  if (!Starts(data, length, ConnectReplySize, ConnectReplyMagic))
    return false;
  out.status = int32_t(Get32(data + 4));
  out.playerId = int32_t(Get32(data + 8));
  return true;
}

size_t WritePlayerQuery(const PlayerQuery &in, uint8_t *out) {
  Put32(out, PlayerQueryMagic);
  Put32(out + 4, uint32_t(in.playerId));
  return PlayerQuerySize;
}

bool ReadPlayerQuery(const uint8_t *data, size_t length, PlayerQuery &out) {
  if (!Starts(data, length, PlayerQuerySize, PlayerQueryMagic))
    return false;
  out.playerId = int32_t(Get32(data + 4));
  return true;
}

size_t WriteKickMessage(int32_t reason, const char *text, uint8_t *out) {
  const size_t n = text != nullptr ? strnlen(text, KickTextMax) : 0;
  Put32(out, KickMessageMagic);
  Put32(out + 4, uint32_t(reason));
  Put32(out + 8, uint32_t(n));
  if (n > 0)
    std::memcpy(out + KickMessageHeaderSize, text, n);
  return KickMessageHeaderSize + n;
}

bool ReadKickMessage(const uint8_t *data, size_t length, KickMessage &out) {
  if (data == nullptr || length < KickMessageHeaderSize || Get32(data) != KickMessageMagic)
    return false;
  const uint32_t n = Get32(data + 8);
  if (n > KickTextMax || length - KickMessageHeaderSize != n)
    return false;
  out.reason = int32_t(Get32(data + 4));
  out.length = n;
  std::memcpy(out.text, data + KickMessageHeaderSize, n);
  out.text[n] = '\0';
  return true;
}

size_t WriteDestroyPlayerMessage(uint8_t *out) {
  Put32(out, DestroyPlayerMagic);
  return DestroyPlayerMessageSize;
}

bool ReadDestroyPlayerMessage(const uint8_t *data, size_t length) {
  return Starts(data, length, DestroyPlayerMessageSize, DestroyPlayerMagic);
}
