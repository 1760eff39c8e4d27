#include "network/session/net_session_enum.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"
#include "network/session/session_state.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_peer.h"
#include "network/transport/socket_handle.h"

namespace {

std::atomic<uint32_t> BroadcastAddress{INADDR_BROADCAST};

// Milliseconds of the program's clock as 32 bits; ages are their wrap-safe differences.
uint32_t NowMs() { return uint32_t(uint64_t(TimeMicrosecondsNow()) / 1000); }

// Cuts a text of the description to what its wire field may hold.
void CutText(char *text, size_t characters) { text[characters] = 0; }

} // namespace

NetSessionEnum::NetSessionEnum() { RegisterEnumerator(this); }

NetSessionEnum::~NetSessionEnum() {
  RegisterEnumerator(nullptr);
  RemoveSessions();
}

bool NetSessionEnum::Init(uint32_t applicationKey) {
  _applicationKey = applicationKey;
  RegisterEnumerator(this);
  return true;
}

void NetSessionEnum::SetBroadcastAddress(uint32_t address) { BroadcastAddress.store(address); }

RefString NetSessionEnum::FormatAddressText(const RefString &host, int32_t port) {
  char text[300];
  std::snprintf(text, sizeof text, "%s:%d", host.Data(), port);
  return RefString(text);
}

bool NetSessionEnum::MayAsk(const sockaddr_in &target) {
  const uint16_t port = ntohs(target.sin_port);
  const uint32_t now = NowMs();
  ScopedLock lock(_lock);
  for (int32_t i = 0; i < _count; ++i) {
    const Entry &entry = _sessions[i];
    if (entry.address != target.sin_addr.s_addr)
      continue;
    // Candidate ports in 16 bits: port <= p < port + 180, a multiple of 12 above it.
    const uint16_t offset = uint16_t(entry.description.port - port);
    if (offset >= PortsPerTarget * PortStep || offset % PortStep != 0)
      continue;
    return uint32_t(now - entry.lastAnswer) >= AskAgainMs;
  }
  return true;
}

bool NetSessionEnum::AskTarget(NetChannel *control, const sockaddr_in &target) {
  if (!MayAsk(target))
    return false;
  const uint16_t port = ntohs(target.sin_port);
  uint8_t payload[EnumRequestSize];
  WriteEnumRequest(EnumRequest{_applicationKey}, payload);
  for (uint32_t k = 0; k < PortsPerTarget; ++k) {
    Ref<NetMessage> request = NewSessionMessage(control, uint32_t(EnumRequestSize), RequestFlags);
    if (!request)
      continue;
    sockaddr_in to = target;
    to.sin_port = htons(uint16_t(port + PortStep * k));
    request->SetAddress(to);
    std::memcpy(request->GetData(), payload, sizeof payload);
    control->Send(request, false);
  }
  return true;
}

bool NetSessionEnum::StartEnumHosts(const RefString &address, int32_t port,
                                    const AutoArray<EnumExtraHost> *extraHosts) {
  _searching.store(true);
  RegisterEnumerator(this);
  Ref<NetPeer> peer = GetClientPeer();
  NetChannel *control = peer ? peer->GetControlChannel() : nullptr;
  if (!control) {
    ReportLog("Error: createPeer failed");
    return false;
  }
  // A host with a port in 16 bits resolves into a target; anything else is skipped.
  auto resolve = [](const RefString &host, int32_t hostPort, sockaddr_in &out) {
    return host.GetLength() > 0 && hostPort >= 0 && hostPort <= 0xFFFF &&
           ResolveAddress(out, host.Data(), uint16_t(hostPort));
  };
  bool result = false;
  if (address.GetLength() > 0) {
    RefString host;
    int32_t hostPort = port;
    SplitHostPort(address, host, hostPort);
    sockaddr_in target{};
    if (resolve(host, hostPort, target))
      result = AskTarget(control, target);
  } else if (port >= 0 && port <= 0xFFFF) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(port));
    target.sin_addr.s_addr = BroadcastAddress.load();
    if (AskTarget(control, target))
      result = true;
    if (GetLocalHostAddress(target, uint16_t(port)) && AskTarget(control, target))
      result = true;
  }
  if (extraHosts) {
    for (int32_t i = 0; i < extraHosts->Size() && _searching.load(); ++i) {
      const EnumExtraHost &extra = (*extraHosts)[i];
      RefString host;
      int32_t hostPort = extra.port;
      SplitHostPort(extra.host, host, hostPort);
      sockaddr_in target{};
      if (resolve(host, hostPort, target) && AskTarget(control, target))
        result = true;
    }
  }
  return result;
}

int32_t NetSessionEnum::NSessions() {
  ScopedLock lock(_lock);
  return _count;
}

void NetSessionEnum::RemoveSessions() {
  ScopedLock lock(_lock);
  StopEnumHosts();
  _count = 0;
}

void NetSessionEnum::GetSessions(AutoArray<SessionInfo> &out) {
  ScopedLock lock(_lock);
  const uint32_t now = NowMs();
  for (int32_t i = 0; i < _count;) {
    if (uint32_t(now - _sessions[i].lastAnswer) > ExpiryMs) {
      for (int32_t j = i + 1; j < _count; ++j)
        _sessions[j - 1] = _sessions[j];
      --_count;
    } else {
      ++i;
    }
  }
  out.Resize(_count);
  for (int32_t i = 0; i < _count; ++i) {
    const Entry &entry = _sessions[i];
    const SessionDescription &d = entry.description;
    SessionInfo &info = out[i];
    info = SessionInfo();
    info.address = RefString(entry.addressText);
    info.name = RefString(d.name);
    info.lastAnswer = now - uint32_t(now - entry.lastAnswer);
    info.actualVersion = d.actualVersion;
    info.requiredVersion = d.requiredVersion;
    info.password = uint8_t((d.sessionFlags >> 1) & 1);
    info.locked = uint8_t(d.sessionFlags & 1);
    info.info1 = RefString(d.info1);
    LocalizedString second;
    second.text = RefString(d.info2);
    second.kind = d.infoNumber >= 33 ? LocalizedString::Stringtable : LocalizedString::PlainText;
    info.info2 = second.GetLocalizedValue();
    info.info3 = RefString(d.info3);
    info.gameState = d.gameState;
    info.ping = entry.ping;
    info.players = d.players;
    info.maxPlayers = d.maxPlayers;
    info.value4 = d.value4;
    info.separator = RefString(" ");
    info.mods = RefString(d.mods);
    info.equalModRequired = uint8_t(d.equalModRequired);
    info.value1 = d.value1;
    info.value2 = d.value2;
  }
}

int32_t NetSessionEnum::OnAnswer(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  (void)context;
  if (!message)
    return NetMessage::NoMoreEvents;
  CurrentEnumeratorUse use;
  NetSessionEnum *enumerator = use.Get();
  if (!enumerator)
    return NetMessage::NoMoreEvents;
  bool wanted = enumerator->IsSearching();
  if (!wanted) {
    CurrentClientUse client;
    wanted = client.Get() != nullptr;
  }
  if (wanted)
    enumerator->TakeAnswer(message);
  // Not recycled here: the channel still writes the delivered state into the message after this
  // returns, so it goes back with the pool's collection of unreturned messages.
  return NetMessage::NoMoreEvents;
}

void NetSessionEnum::TakeAnswer(NetMessage *message) {
  const uint32_t length = message->GetDataLength();
  const uint8_t *data = message->GetData();
  if (length <= 3 || !(message->GetFlags() & SessionFlagControl))
    return;
  SessionDescription answer;
  if (!ReadSessionDescription(data, length, answer))
    return;
  // Texts within what their fields may hold; a short answer has no mods and no caller values.
  CutText(answer.name, 255);
  CutText(answer.info1, 7);
  CutText(answer.info2, 38);
  CutText(answer.info3, 15);
  CutText(answer.mods, 79);
  answer.equalModRequired &= 1;

  sockaddr_in from{};
  message->GetAddress(from);
  const uint16_t port = ntohs(from.sin_port);
  // The round trip of the request the answer names, when the channel still knows it.
  uint32_t roundTrip = 0;
  if (NetChannel *channel = message->GetChannel()) {
    const int64_t sent = channel->GetSendTime(answer.serial);
    const int64_t arrived = message->GetTime();
    if (sent != 0 && arrived > sent)
      roundTrip = uint32_t(uint64_t(arrived - sent) / 1000);
  }

  ScopedLock lock(_lock);
  Entry *entry = nullptr;
  for (int32_t i = 0; i < _count && !entry; ++i) {
    if (_sessions[i].address == from.sin_addr.s_addr && _sessions[i].description.port == port)
      entry = &_sessions[i];
  }
  if (!entry) {
    // The table's bound is what a flood of forged answers can take.
    if (_count >= MaxSessions)
      return;
    entry = &_sessions[_count++];
    std::memset(entry, 0, sizeof *entry);
    entry->address = from.sin_addr.s_addr;
    entry->description.port = port;
    entry->ping = roundTrip;
    uint8_t b[4];
    std::memcpy(b, &from.sin_addr.s_addr, 4);
    std::snprintf(entry->addressText, sizeof entry->addressText, "%u.%u.%u.%u:%u", b[0], b[1], b[2],
                  b[3], unsigned(port));
  }
  SessionDescription &d = entry->description;
  std::memcpy(d.name, answer.name, sizeof d.name);
  d.actualVersion = answer.actualVersion;
  d.requiredVersion = answer.requiredVersion;
  std::memcpy(d.info1, answer.info1, sizeof d.info1);
  d.infoNumber = answer.infoNumber;
  std::memcpy(d.info2, answer.info2, sizeof d.info2);
  std::memcpy(d.info3, answer.info3, sizeof d.info3);
  d.gameState = answer.gameState;
  d.maxPlayers = answer.maxPlayers;
  d.sessionFlags = answer.sessionFlags;
  d.players = answer.players;
  std::memcpy(d.mods, answer.mods, sizeof d.mods);
  d.equalModRequired = answer.equalModRequired;
  d.value1 = answer.value1;
  d.value2 = answer.value2;
  d.value4 = answer.value4;
  entry->lastAnswer = NowMs();
  entry->ping = uint32_t((3ull * entry->ping + roundTrip + 2) / 4);
}
