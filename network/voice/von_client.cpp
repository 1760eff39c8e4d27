#include "network/voice/von_client.h"

#include <cstdio>
#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer_to_peer.h"
#include "network/voice/voice_diagnostics.h"

namespace {

constexpr int64_t ProbeBase = 100000;           // 0.1 s, doubled per attempt
constexpr int64_t KeepAliveInterval = 20000000; // 20 s
constexpr int64_t SilenceLimit = 120000000;     // 120 s
constexpr int64_t NoticeQuiet = 1800000000;     // 30 min
constexpr uint32_t PendingConnectMs = 30000;
constexpr int64_t ThrottleInterval = 20000;

// The process-wide next run of `keepAlive`; 0 until the first call.
std::atomic<int64_t> KeepAliveNextRun{0};

int64_t Now() { return MonotonicMicroseconds(); }

bool SameAddress(const sockaddr_in &a, const sockaddr_in &b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

VoNSpeaker::~VoNSpeaker() = default;

void VoNSpeaker::play(NetMessage *message, uint8_t channel) {
  (void)message;
  _lastChannel = channel;
}

void VoNSpeaker::playData(NetMessage *message) { (void)message; }

VoNRecorder::~VoNRecorder() = default;

VoNClient::VoNClient(VoNClientHost *system, bool relayAllowed)
    : _system(system), _relayAllowed(relayAllowed ? 1 : 0) {
  _voice[0].Realloc(16);
  _voice[1].Realloc(16);
  _controls.Realloc(16);
}

VoNClient::~VoNClient() {
  Ref<NetPeerToPeerChannel> channel = _peerChannel;
  _peerChannel = nullptr;
  if (channel) {
    channel->SetIdleHandler(nullptr);
    channel->SetReceiveHandler(nullptr, nullptr);
    int32_t count = channel->RefCounter();
    if (count > 1)
      DebugLog("NetPeerToPeerChannel referenced %d times", count - 1);
  }
  // Releasing the last reference ends the channel's thread before the members go.
  channel = nullptr;
  setServerChannel(nullptr);
}

void VoNClient::setPeerChannel(NetPeerToPeerChannel *channel, VoNNatFilter natFilter,
                               void *natContext) {
  Ref<NetPeerToPeerChannel> old;
  {
    ScopedLock lock(_clientLock);
    old = _peerChannel;
    _peerChannel = channel;
    _natFilter = natFilter;
    _natContext = natContext;
  }
  if (old && old.GetRef() != channel) {
    old->SetIdleHandler(nullptr);
    old->SetReceiveHandler(nullptr, nullptr);
  }
  if (channel) {
    channel->SetReceiveHandler(&VoNClient::receiveHandler, this);
    channel->SetIdleHandler(&VoNClient::idleHandler);
  }
}

Ref<NetPeerToPeerChannel> VoNClient::getPeerChannel() {
  ScopedLock lock(_clientLock);
  return _peerChannel;
}

void VoNClient::receiveHandler(const uint8_t *data, int32_t length, const sockaddr_in &sender,
                               void *context) {
  static_cast<VoNClient *>(context)->receivePacket(data, length, sender);
}

void VoNClient::idleHandler(void *context) {
  auto *client = static_cast<VoNClient *>(context);
  client->flushOutgoing();
  client->keepAlive();
}

void VoNClient::setServerChannel(NetChannel *channel) {
  FlagCallback entry;
  entry.mask = NetFlagVoice;
  entry.value = NetFlagVoice;
  entry.callback = &VoNClient::onControlMessage;
  entry.context = reinterpret_cast<uintptr_t>(this);
  Ref<NetChannel> old;
  {
    ScopedLock lock(_clientLock);
    old = _serverChannel;
    _serverChannel = channel;
  }
  // The channels' own locks are taken with no voice lock held.
  if (old)
    old->RemoveFlagCallback(entry);
  if (channel)
    channel->AddFlagCallback(entry);
}

Ref<NetChannel> VoNClient::getServerChannel() {
  ScopedLock lock(_clientLock);
  return _serverChannel;
}

void VoNClient::setOwnId(int32_t id) { _ownId.store(id, std::memory_order_relaxed); }

int32_t VoNClient::findPeerIndex(int32_t id) const {
  int32_t low = 0;
  int32_t high = _peers.Size();
  while (low < high) {
    int32_t middle = (low + high) / 2;
    if (_peers[middle].id < id)
      low = middle + 1;
    else
      high = middle;
  }
  return low < _peers.Size() && _peers[low].id == id ? low : -1;
}

void VoNClient::updatePeers(const VoNTarget *records, int32_t count) {
  AutoArray<uint8_t> report;
  {
    ScopedLock lock(_peersLock);
    int64_t now = Now();
    AutoArray<VoNPeer> merged;
    merged.Realloc(count > 0 ? count : 0);
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
      const VoNTarget &record = records[i];
      while (position < _peers.Size() && _peers[position].id < record.id) {
        ++position; // dropped: no longer listed
        _linksChanged = 1;
      }
      if (position < _peers.Size() && _peers[position].id == record.id) {
        VoNPeer entry = _peers[position++];
        entry.channel = record.channel;
        if (!entry.direct && record.address.sin_port != 0)
          entry.address = record.address;
        merged.Add(entry);
      } else {
        VoNPeer entry;
        entry.address = record.address;
        entry.id = record.id;
        entry.channel = record.channel;
        entry.lastProbeSent = now;
        entry.lastHeard = now;
        merged.Add(entry);
      }
    }
    if (position < _peers.Size())
      _linksChanged = 1;
    _peers.Move(merged);

    if (_linksChanged) {
      int32_t direct = 0;
      for (const VoNPeer &peer : _peers)
        direct += peer.direct ? 1 : 0;
      AutoArray<int32_t> ids;
      ids.Realloc(direct + 1);
      ids.Add(direct);
      for (const VoNPeer &peer : _peers) {
        if (peer.direct)
          ids.Add(peer.id);
      }
      report.Resize(4 * ids.Size());
      WriteVoiceInts(report.Data(), uint32_t(report.Size()), ids.Data(), uint32_t(ids.Size()));
      _linksChanged = 0;
    }
  }
  if (report.Size() > 0)
    sendControl(VoiceControlPeerReport, report.Data(), report.Size());
  ScopedLock lock(_clientLock);
  applyTopology();
}

void VoNClient::applyTopology() {
  AutoArray<AutoArray<int32_t>> read;
  for (Ref<NetMessage> &message : _topology) {
    VoiceControlView view;
    int32_t count = 0;
    if (!ParseVoiceControl(message->GetData(), message->GetDataLength(), view) ||
        !ReadVoiceTopology(view.payload, view.payloadLength, count, read))
      continue;
    if (count >= 0)
      _cliques.Clear();
    for (AutoArray<int32_t> &clique : read)
      _cliques[_cliques.Append()].Move(clique);
  }
  _topology.Clear();
}

void VoNClient::setSayList(const VoNTarget *records, int32_t count) {
  ScopedLock lock(_peersLock);
  if (_sayActive.load())
    _sayList.Copy(records, count);
  else
    _sayList.Clear();
}

void VoNClient::setSayChannel(uint8_t channel) {
  ScopedLock lock(_sayLock);
  _sayChannel = channel;
}

void VoNClient::setSayActive(uint8_t active) { _sayActive.store(active); }

void VoNClient::setPeerConnect(int32_t id, uint8_t flag) {
  ScopedLock lock(_peersLock);
  int32_t index = findPeerIndex(id);
  if (index >= 0) {
    _peers[index].connect = flag;
    return;
  }
  PendingConnect pending;
  pending.id = id;
  pending.flag = flag;
  pending.timeMs = uint32_t(Now() / 1000);
  _pendingConnects.Add(pending);
}

void VoNClient::takePortChanges(AutoArray<VoNPortChange> &out) {
  ScopedLock lock(_peersLock);
  out.Move(_portChanges);
}

void VoNClient::setSpeaker(int32_t id, VoNSpeaker *speaker) {
  if (RefHashMap<VoNSpeakerMapTraits>::IsReserved(id))
    return;
  ScopedLock lock(_speakers.TableLock());
  _speakers.Put(id, Ref<VoNSpeaker>(speaker));
}

Ref<VoNSpeaker> VoNClient::getSpeaker(int32_t id) {
  ScopedLock lock(_speakers.TableLock());
  Ref<VoNSpeaker> *found = _speakers.Find(id);
  return found ? *found : Ref<VoNSpeaker>();
}

int32_t VoNClient::getSpeakerLevel(int32_t id) {
  Ref<VoNSpeaker> speaker = getSpeaker(id);
  return speaker ? speaker->getLevel() : 0;
}

void VoNClient::setSpeakerEnabled(int32_t id, bool on) {
  if (Ref<VoNSpeaker> speaker = getSpeaker(id))
    speaker->setEnabled(on);
  if (_system)
    _system->onSpeakerEnabled(id, on);
}

void VoNClient::removeSpeaker(int32_t id) {
  if (_system)
    _system->onSpeakerRemoved(id, true);
  Ref<VoNSpeaker> removed;
  {
    ScopedLock lock(_speakers.TableLock());
    if (Ref<VoNSpeaker> *found = _speakers.Find(id))
      removed = *found;
    _speakers.Remove(id);
  }
  // The speaker goes, when this was its last reference, outside the map's lock.
  removed = nullptr;
}

void VoNClient::setRecorder(VoNRecorder *recorder) {
  ScopedLock lock(_clientLock);
  _recorder = recorder;
}

void VoNClient::setCaptureEnabled(bool on) {
  if (_system)
    _system->onCaptureEnabled(on);
  Ref<VoNRecorder> recorder;
  {
    ScopedLock lock(_clientLock);
    recorder = _recorder;
  }
  if (recorder)
    recorder->setCaptureEnabled(on);
}

Ref<VoNRecorder> VoNClient::getRecorder() {
  ScopedLock lock(_clientLock);
  return _recorder;
}

bool VoNClient::isCapturing() {
  Ref<VoNRecorder> recorder;
  {
    ScopedLock lock(_clientLock);
    recorder = _recorder;
  }
  return recorder && recorder->isCapturing();
}

namespace {

bool SendControlOn(NetChannel *channel, int32_t ownId, uint8_t type, const uint8_t *payload,
                   int32_t length, bool urgent) {
  NetMessagePool *pool = GetNetMessagePool();
  if (!channel || !pool || length < 0 || length > 0xFFFF)
    return false;
  uint32_t size = VoiceControlHeaderSize + uint32_t(length);
  Ref<NetMessage> message = pool->NewMessage(size, channel);
  if (!message)
    return false;
  message->SetFlags(0xFFFF, urgent ? uint16_t(NetFlagGuaranteed | NetFlagVoice) : NetFlagVoice);
  message->SetDataLength(size);
  if (WriteVoiceControl(message->GetData(), size, ownId, type, payload, uint16_t(length)) != size)
    return false;
  return message->Send(urgent);
}

} // namespace

bool VoNClient::sendControl(uint8_t type, const uint8_t *payload, int32_t length) {
  Ref<NetChannel> channel = getServerChannel();
  return SendControlOn(channel.GetRef(), getOwnId(), type, payload, length, true);
}

bool VoNClient::sendControlTo(int32_t id, uint8_t type, const uint8_t *payload, int32_t length,
                              bool urgent) {
  Ref<NetChannel> channel;
  if (!_system || !_system->hasVoiceServer() || id == 1)
    channel = getServerChannel();
  else
    channel = _system->getVoicePlayerChannel(id);
  return SendControlOn(channel.GetRef(), getOwnId(), type, payload, length, urgent);
}

void VoNClient::resetKeepAliveThrottle() { KeepAliveNextRun.store(0); }

void VoNClient::keepAlive() {
  OutgoingList out;
  {
    ScopedLock lock(_peersLock);
    int64_t now = Now();
    uint32_t nowMs = uint32_t(now / 1000);
    for (int32_t i = 0; i < _pendingConnects.Size(); ++i) {
      const PendingConnect &pending = _pendingConnects[i];
      int32_t index = findPeerIndex(pending.id);
      if (index >= 0) {
        _peers[index].connect = pending.flag;
        _pendingConnects.Delete(i);
        break;
      }
      if (int32_t(nowMs - pending.timeMs) > int32_t(PendingConnectMs)) {
        _pendingConnects.Delete(i);
        break;
      }
    }

    int64_t next = KeepAliveNextRun.load();
    if (next != 0 && now < next)
      return;
    if (!KeepAliveNextRun.compare_exchange_strong(next, now + ThrottleInterval))
      return; // another client's thread took this turn

    int32_t ownId = getOwnId();
    for (VoNPeer &peer : _peers) {
      if (now - peer.lastHeard < SilenceLimit || !peer.wasProbed) {
        if (!peer.connect)
          continue;
        int64_t due = peer.lastProbeSent + KeepAliveInterval;
        if (peer.attempts != MaxAttempts && peer.attempts >= 0 && peer.attempts < 40) {
          int64_t probeDue = peer.lastProbeSent + (ProbeBase << peer.attempts);
          if (probeDue < due)
            due = probeDue;
        }
        if (now <= due)
          continue;
        int64_t value = -1;
        if (peer.direct) {
          peer.attempts = MaxAttempts;
          value = VoiceSpecialKeepAlive;
        } else if (peer.attempts < MaxAttempts) {
          ++peer.attempts;
          value = VoiceSpecialProbe;
        }
        peer.lastProbeSent = now;
        if (value >= 0) {
          Outgoing &item = out[out.Append()];
          item.address = peer.address;
          item.id = peer.id;
          item.data.Resize(VoicePacketHeaderSize);
          WriteVoiceSpecial(item.data.Data(), VoicePacketHeaderSize, ownId, value);
        }
      } else {
        Outgoing &item = out[out.Append()];
        item.id = peer.id;
        item.control = 1;
        item.type = VoiceControlLinkLost;
        item.urgent = 1;
        item.data.Resize(8);
        const int32_t notice[2] = {peer.id, ownId};
        WriteVoiceInts(item.data.Data(), 8, notice, 2);
        peer.lastHeard = now + NoticeQuiet;
      }
    }
  }
  sendOutgoing(out);
}

void VoNClient::sendOutgoing(OutgoingList &out) {
  if (out.Size() == 0)
    return;
  Ref<NetPeerToPeerChannel> channel = getPeerChannel();
  for (Outgoing &item : out) {
    if (item.control == 1) {
      sendControlTo(item.id, item.type, item.data.Data(), item.data.Size(), item.urgent != 0);
      continue;
    }
    if (item.control == 2) {
      Ref<NetChannel> server = getServerChannel();
      NetMessagePool *pool = GetNetMessagePool();
      if (!server || !pool)
        continue;
      Ref<NetMessage> message = pool->NewMessage(uint32_t(item.data.Size()), server.GetRef());
      if (!message)
        continue;
      message->SetFlags(0xFFFF, NetFlagGuaranteed | NetFlagVoice);
      message->SetData(item.data.Data(), uint32_t(item.data.Size()));
      message->Send(true);
      continue;
    }
    if (!channel)
      continue;
    channel->SendTo(item.address, item.data.Data(), item.data.Size());
    if (item.account) {
      // Direct voice counts as the session's traffic: the player's channel in the server
      // process, else the client's own server channel.
      if (_system && _system->hasVoiceServer()) {
        _system->accountVoiceSent(item.id, uint32_t(item.data.Size()));
      } else if (Ref<NetChannel> session = getServerChannel()) {
        session->AccountSent(uint32_t(item.data.Size()));
      }
    }
  }
  out.Clear();
}

void VoNClient::handleSpecial(int64_t value, int32_t index, const sockaddr_in &source,
                              OutgoingList &out) {
  VoNPeer &peer = _peers[index];
  int64_t now = Now();
  switch (value) {
  case VoiceSpecialKeepAlive:
    ++peer.keepAlives;
    peer.lastHeard = now;
    break;
  case VoiceSpecialProbe: {
    ++peer.keepAlives;
    peer.wasProbed = 1;
    peer.lastHeard = now;
    Outgoing &item = out[out.Append()];
    item.address = peer.address;
    item.id = peer.id;
    item.data.Resize(VoicePacketHeaderSize);
    WriteVoiceSpecial(item.data.Data(), VoicePacketHeaderSize, getOwnId(), VoiceSpecialProbeAnswer);
    break;
  }
  case VoiceSpecialProbeAnswer:
    peer.attempts = MaxAttempts;
    ++peer.keepAlives;
    peer.lastHeard = now;
    peer.wasDirect = 1;
    peer.direct = 1;
    _linksChanged = 1;
    break;
  default:
    DebugLog("Bad special value");
    break;
  }
  if (peer.direct && !SameAddress(source, peer.address)) {
    ReportVoiceAddressMismatch(peer.id, ntohl(source.sin_addr.s_addr), ntohs(source.sin_port),
                               ntohl(peer.address.sin_addr.s_addr), ntohs(peer.address.sin_port));
    if (source.sin_addr.s_addr == peer.address.sin_addr.s_addr) {
      peer.address.sin_port = source.sin_port;
      VoNPortChange change;
      change.id = peer.id;
      change.port = source.sin_port;
      _portChanges.Add(change);
    }
  }
}

int32_t VoNClient::onControlMessage(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  if (message && context)
    reinterpret_cast<VoNClient *>(context)->handleControlMessage(message);
  return NetMessage::NoMoreEvents;
}

int32_t VoNClient::handleControlMessage(NetMessage *message) {
  if (!(message->GetFlags() & NetFlagVoice) || message->GetDataLength() < 8)
    return NetMessage::NoMoreEvents;
  const uint8_t *data = message->GetData();
  uint32_t size = message->GetDataLength();
  uint32_t magic = NetReadU32(data);
  if (magic == VoiceRelayedDataMagic) {
    if (size < VoicePacketHeaderSize || size < VoicePacketHeaderSize + NetReadU16(data + 15))
      return NetMessage::NoMoreEvents;
    if (Ref<VoNSpeaker> speaker = getSpeaker(int32_t(NetReadU32(data + 4))))
      speaker->playData(message);
    return NetMessage::NoMoreEvents;
  }
  VoiceControlView view;
  if (!ParseVoiceControl(data, size, view))
    return NetMessage::NoMoreEvents;
  switch (view.type) {
  case VoiceControlLeave:
    removeSpeaker(view.playerId);
    break;
  case VoiceControlTopology: {
    if (view.payloadLength < 4)
      break;
    ScopedLock lock(_clientLock);
    if (int32_t(NetReadU32(view.payload)) >= 0)
      _topology.Clear();
    _topology.Add(Ref<NetMessage>(message));
    break;
  }
  case VoiceControlPacket: {
    sockaddr_in sender{};
    message->GetAddress(sender);
    receiveControlPacket(view.playerId, view.payload, view.payloadLength, sender);
    break;
  }
  case VoiceControlLinkLost: {
    int32_t addressee = 0;
    int32_t lost = 0;
    if (!ParseVoiceLinkLost(view, addressee, lost))
      break;
    ScopedLock lock(_peersLock);
    int32_t index = findPeerIndex(lost);
    if (index >= 0) {
      _peers[index].direct = 0;
      _linksChanged = 1;
    }
    break;
  }
  default:
    break;
  }
  return NetMessage::NoMoreEvents;
}

bool VoNClient::forwardLinkLost(int32_t senderId, const uint8_t *payload, int32_t length) {
  if (!payload || length < 8)
    return false;
  int32_t addressee = int32_t(NetReadU32(payload));
  int32_t lost = int32_t(NetReadU32(payload + 4));
  // A player may only report its own lost links.
  if (lost != senderId)
    return false;
  return sendControlTo(addressee, VoiceControlLinkLost, payload, 8, true);
}

RefString VoNClient::targetInfo(int32_t id) {
  ScopedLock lock(_peersLock);
  int32_t index = findPeerIndex(id);
  if (index < 0)
    return RefString("Target not found!");
  const VoNPeer &peer = _peers[index];
  int64_t now = Now();
  char repl[64];
  if (Ref<VoNSpeaker> speaker = getSpeaker(id)) {
    uint8_t last = speaker->getLastChannel();
    snprintf(repl, sizeof(repl), " Repl(%d,%d,%d)", last & 0x3F, (last >> 7) & 1, (last >> 6) & 1);
  } else {
    snprintf(repl, sizeof(repl), " Repl(%d,%d,%d)", -5, 0, 0);
  }
  char say[64] = "";
  for (const VoNTarget &record : _sayList) {
    if (record.id == id) {
      int32_t channel;
      {
        ScopedLock sayLock(_sayLock);
        channel = _sayChannel;
      }
      snprintf(say, sizeof(say), " SAY(%d,%d,%d)", channel, (record.channel >> 7) & 1,
               (record.channel >> 6) & 1);
      break;
    }
  }
  uint32_t address = ntohl(peer.address.sin_addr.s_addr);
  char addressText[32];
  snprintf(addressText, sizeof(addressText), "%d.%d.%d.%d:%d", int(address >> 24),
           int((address >> 16) & 0xFF), int((address >> 8) & 0xFF), int(address & 0xFF),
           int(ntohs(peer.address.sin_port)));
  char text[320];
  snprintf(text, sizeof(text), "%s%d KA, snd: %d sec, rcv: %d sec, (%s) snd=%d rcv=%d(%d)%s%s",
           peer.direct      ? "P2P, "
           : peer.wasDirect ? "wasP2P, "
                            : "FAIL, ",
           peer.keepAlives, int32_t((now - peer.lastProbeSent) / 1000000),
           int32_t((now - peer.lastHeard) / 1000000), addressText, peer.voiceSent,
           peer.voiceReceived, peer.shortReceived, repl, say);
  return RefString(text);
}

void VoNClient::dumpCliques(RefString &out, const NameOfId *names, int32_t count) {
  AutoArray<char> text;
  auto append = [&text](const char *part) {
    for (; *part; ++part)
      text.Add(*part);
  };
  append("Cliques:\n");
  ScopedLock lock(_clientLock);
  for (const AutoArray<int32_t> &clique : _cliques) {
    append("  ");
    for (int32_t m = 0; m < clique.Size(); ++m) {
      if (m > 0)
        append(",");
      const char *name = "Unknown";
      for (int32_t n = 0; n < count; ++n) {
        if (names[n].id == clique[m]) {
          name = names[n].name;
          break;
        }
      }
      append(name);
    }
    append("\n");
  }
  out = RefString(text.Data(), text.Size());
}

bool VoNClient::findPeer(int32_t id, VoNPeer &out) {
  ScopedLock lock(_peersLock);
  int32_t index = findPeerIndex(id);
  if (index < 0)
    return false;
  out = _peers[index];
  return true;
}

int32_t VoNClient::peerCount() {
  ScopedLock lock(_peersLock);
  return _peers.Size();
}

void VoNClient::getCliques(AutoArray<AutoArray<int32_t>> &out) {
  ScopedLock lock(_clientLock);
  out = _cliques;
}

uint8_t VoNClient::getLinksChanged() {
  ScopedLock lock(_peersLock);
  return _linksChanged;
}

int32_t VoNClient::pendingConnectCount() {
  ScopedLock lock(_peersLock);
  return _pendingConnects.Size();
}
