// Feeds arbitrary payloads to every control-message reader, as the session layer hands over what
// arrives on a channel. Whatever a reader accepts must write back within the message's size and
// keep each text terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/session/session_messages.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t out[KickMessageHeaderSize + KickTextMax];
  EnumRequest e{};
  if (ReadEnumRequest(data, size, e))
    Require(WriteEnumRequest(e, out) == size);
  SessionDescription d{};
  if (ReadSessionDescription(data, size, d)) {
    Require(strlen(d.name) <= 256 && strlen(d.mods) <= 80 && strlen(d.info2) <= 39);
    WriteSessionDescription(d, out);
  }
  ConnectRequest c{};
  if (ReadConnectRequest(data, size, c)) {
    Require(strlen(c.name) <= 40 && strlen(c.password) <= 40 && strlen(c.mods) <= 80);
    Require(WriteConnectRequest(c, out) == size);
  }
  ConnectReply r{};
  if (ReadConnectReply(data, size, r))
    Require(WriteConnectReply(r, out) == size);
  PlayerQuery q{};
  if (ReadPlayerQuery(data, size, q))
    Require(WritePlayerQuery(q, out) == size);
  KickMessage k{};
  if (ReadKickMessage(data, size, k)) {
    Require(k.length <= KickTextMax && k.text[k.length] == '\0');
    WriteKickMessage(k.reason, k.text, out);
  }
  ReadDestroyPlayerMessage(data, size);
  ControlMagicOf(data, size);
  return 0;
}
