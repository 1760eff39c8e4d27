#include "network/voice/von_routing.h"

#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message.h"
#include "network/transport/net_message_pool.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/von_client.h"

int32_t VoNMaxRecords(int32_t packetLength, bool throughServer, uint32_t maxPayload) {
  int64_t room = throughServer ? int64_t(maxPayload) - VoiceControlHeaderSize : 2048;
  room -= int64_t(packetLength) + 1;
  if (room < int64_t(VoiceRelayRecordSize))
    return 0;
  int64_t records = room / VoiceRelayRecordSize;
  return records > 255 ? 255 : int32_t(records);
}

int32_t VoNRunLength(int32_t count) {
  if (count <= 0)
    return 1;
  int32_t f = count <= 36 ? 6 : int32_t(std::lround(std::sqrt(double(count))));
  int32_t h = (count + f - 1) / f;
  return h < 1 ? 1 : h;
}

namespace {

constexpr int32_t MaxTargets = VoNVoiceItem::MaxTargets;

bool IsEmptyVoice(uint8_t channel) { return (channel & 0xC0) == 0; }

} // namespace

bool VoNClient::queueVoice(const uint8_t *packet, int32_t length, int32_t headerLength,
                           const VoNTarget *targets, int32_t count, bool toServer) {
  if (count > MaxTargets || count < 0 || length < 0 || (length > 0 && !packet))
    return false;
  ScopedLock lock(_queueLock);
  VoNVoiceItem &item = _voice[_fillIndex][_voice[_fillIndex].Append()];
  item.packet.Copy(packet, length);
  item.headerLength = headerLength;
  item.targets.Copy(targets, count);
  item.toServer = toServer ? 1 : 0;
  return true;
}

void VoNClient::queueControl(int32_t id, uint8_t type, const uint8_t *payload, int32_t length,
                             bool urgent) {
  if (length < 0 || (length > 0 && !payload))
    return;
  ScopedLock lock(_queueLock);
  VoNControlItem &item = _controls[_controls.Append()];
  item.type = type;
  item.payload.Copy(payload, length);
  item.id = id;
  item.urgent = urgent ? 1 : 0;
}

void VoNClient::flushOutgoing() {
  AutoArray<VoNVoiceItem> items;
  {
    ScopedLock lock(_queueLock);
    int32_t index = _fillIndex;
    _fillIndex = 1 - index;
    items.Move(_voice[index]);
  }
  OutgoingList out;
  if (items.Size() > 0) {
    ScopedLock lock(_peersLock);
    for (VoNVoiceItem &item : items) {
      if (item.toServer) {
        Outgoing &message = out[out.Append()];
        message.control = 2;
        message.data.Move(item.packet);
        continue;
      }
      for (const VoNTarget &target : item.targets) {
        int32_t peer = findPeerIndex(target.id);
        if (peer >= 0)
          ++_peers[peer].voiceSent;
      }
      routeVoice(item.packet.Data(), item.packet.Size(), item.headerLength, item.targets.Data(),
                 item.targets.Size(), out);
    }
  }
  AutoArray<VoNControlItem> controls;
  {
    ScopedLock lock(_queueLock);
    controls.Move(_controls);
  }
  sendOutgoing(out);
  for (VoNControlItem &control : controls)
    sendControlTo(control.id, control.type, control.payload.Data(), control.payload.Size(),
                  control.urgent != 0);
}

void VoNClient::routeVoice(const uint8_t *packet, int32_t length, int32_t headerLength,
                           const VoNTarget *targets, int32_t count, OutgoingList &out) {
  if (count > MaxTargets || count <= 0 || length < 5)
    return;
  for (int32_t i = 0; i < count; ++i) {
    if (IsEmptyVoice(targets[i].channel)) {
      SetVoiceDiagSlot(7, VoiceDiagSendingEmptyVoice);
      break;
    }
  }
  bool pending[MaxTargets];
  int32_t pendingCount = count;
  for (int32_t i = 0; i < count; ++i)
    pending[i] = true;
  VoiceRelayRecord records[MaxTargets];
  int32_t runTargets[MaxTargets];
  const int32_t ownId = getOwnId();
  const uint8_t packetChannel = packet[4];

  ScopedLock lock(_clientLock);
  while (pendingCount > 0 && _cliques.Size() > 0) {
    int32_t best = -1;
    int32_t bestScore = 0;
    int32_t bestRelay = -1; // peer index of the relay; -1 for the own player
    bool bestOwn = false;
    for (int32_t c = 0; c < _cliques.Size(); ++c) {
      const AutoArray<int32_t> &clique = _cliques[c];
      int32_t score = 0;
      bool own = false;
      for (int32_t member : clique) {
        if (member == ownId)
          own = true;
        for (int32_t t = 0; t < count; ++t) {
          if (pending[t] && targets[t].id == member) {
            ++score;
            break;
          }
        }
      }
      if (score == 0)
        continue;
      int32_t relay = -1;
      if (own) {
        score += 1000;
      } else {
        for (int32_t member : clique) {
          int32_t peer = findPeerIndex(member);
          if (peer >= 0 && (_peers[peer].direct || member == 2 || _relayAllowed)) {
            relay = peer;
            break;
          }
        }
        if (relay < 0)
          continue;
      }
      if (score > bestScore) {
        best = c;
        bestScore = score;
        bestRelay = relay;
        bestOwn = own;
      }
    }
    if (best < 0)
      break;

    const AutoArray<int32_t> &clique = _cliques[best];
    int32_t taken = 0;
    for (int32_t t = 0; t < count; ++t) {
      if (!pending[t])
        continue;
      bool member = false;
      for (int32_t id : clique) {
        if (id == targets[t].id) {
          member = true;
          break;
        }
      }
      if (!member)
        continue;
      pending[t] = false;
      --pendingCount;
      records[taken].playerId = targets[t].id;
      records[taken].channel = uint8_t(packetChannel | targets[t].channel);
      runTargets[taken] = t;
      ++taken;
    }
    if (bestOwn) {
      int32_t run = VoNRunLength(taken);
      for (int32_t first = 0; first < taken; first += run) {
        int32_t n = taken - first < run ? taken - first : run;
        const VoNTarget &target = targets[runTargets[first]];
        sendToPeer(target.id, target.address, packet, length, headerLength, records + first, n,
                   out);
      }
    } else {
      const VoNPeer &relay = _peers[bestRelay];
      sendToPeer(relay.id, relay.address, packet, length, headerLength, records, taken, out);
    }
  }

  if (pendingCount == 0)
    return;
  int32_t taken = 0;
  for (int32_t t = 0; t < count; ++t) {
    if (!pending[t])
      continue;
    records[taken].playerId = targets[t].id;
    records[taken].channel = uint8_t(packetChannel | targets[t].channel);
    ++taken;
  }
  int32_t server = findPeerIndex(2);
  if (server >= 0) {
    sockaddr_in address = _peers[server].address;
    sendToPeer(2, address, packet, length, headerLength, records, taken, out);
  }
}

namespace {

// The packet, the records and their count; one record naming the addressee is folded into
// byte 4. The caller checked that it fits.
void BuildDatagram(AutoArray<uint8_t> &out, int32_t addressee, const uint8_t *packet,
                   int32_t length, const VoiceRelayRecord *records, int32_t recordCount) {
  bool fold = recordCount == 1 && records[0].playerId == addressee && length > 4;
  int32_t attached = fold ? 0 : recordCount;
  out.Resize(length + attached * int32_t(VoiceRelayRecordSize) + 1);
  uint8_t *at = out.Data();
  memcpy(at, packet, size_t(length));
  if (fold)
    at[4] = records[0].channel;
  at += length;
  for (int32_t r = 0; r < attached; ++r) {
    NetWriteU32(at, uint32_t(records[r].playerId));
    at[4] = records[r].channel;
    at[5] = at[6] = at[7] = 0;
    at += VoiceRelayRecordSize;
  }
  *at = uint8_t(attached);
}

} // namespace

void VoNClient::sendToPeer(int32_t id, const sockaddr_in &address, const uint8_t *packet,
                           int32_t length, int32_t headerLength, const VoiceRelayRecord *records,
                           int32_t recordCount, OutgoingList &out) {
  // Never back to this player itself (a relay loop through the server's loopback).
  if (id == getOwnId())
    return;
  int32_t peer = findPeerIndex(id);
  if (peer >= 0 && _peers[peer].direct && address.sin_addr.s_addr != 0) {
    sendDirect(id, address, packet, length, headerLength, records, recordCount, out);
    return;
  }
  if (id != 2 && !_relayAllowed)
    return;
  uint32_t maxPayload = 1438;
  {
    ScopedLock lock(_clientLock);
    if (_serverChannel)
      maxPayload = _serverChannel->GetMaxPayload();
  }
  int32_t perDatagram = VoNMaxRecords(length, true, maxPayload);
  if (int64_t(VoiceControlHeaderSize) + length + 1 > int64_t(maxPayload))
    return; // the packet alone does not fit a control message
  AutoArray<uint8_t> datagram;
  int32_t first = 0;
  do {
    int32_t n = recordCount - first;
    if (n > perDatagram)
      n = perDatagram;
    BuildDatagram(datagram, id, packet, length, records + first, n);
    queueControl(id, VoiceControlPacket, datagram.Data(), datagram.Size(), false);
    first += n;
  } while (first < recordCount && perDatagram > 0);
}

void VoNClient::sendDirect(int32_t id, const sockaddr_in &address, const uint8_t *packet,
                           int32_t length, int32_t headerLength, const VoiceRelayRecord *records,
                           int32_t recordCount, OutgoingList &out) {
  (void)headerLength;
  if (int64_t(length) + 1 > MaxDatagram)
    return;
  int32_t perDatagram = VoNMaxRecords(length, false, 0);
  int32_t first = 0;
  do {
    int32_t n = recordCount - first;
    if (n > perDatagram)
      n = perDatagram;
    Outgoing &item = out[out.Append()];
    item.address = address;
    item.id = id;
    item.account = 1;
    BuildDatagram(item.data, id, packet, length, records + first, n);
    first += n;
  } while (first < recordCount && perDatagram > 0);
}

void VoNClient::receivePacket(const uint8_t *packet, int32_t length, const sockaddr_in &source) {
  receive(packet, length, source, false, 0);
}

void VoNClient::receiveControlPacket(int32_t senderId, const uint8_t *packet, int32_t length,
                                     const sockaddr_in &source) {
  receive(packet, length, source, true, senderId);
}

void VoNClient::receive(const uint8_t *packet, int32_t length, const sockaddr_in &source,
                        bool viaServer, int32_t senderId) {
  (void)senderId;
  if (!packet || length < 0)
    return;
  VoNNatFilter filter;
  void *filterContext;
  {
    ScopedLock lock(_clientLock);
    filter = _natFilter;
    filterContext = _natContext;
  }
  if (!viaServer && filter && filter(packet, length, source, filterContext))
    return;
  if (length < int32_t(VoicePacketHeaderSize)) {
    DebugLog("Too short peer to peer packet");
    return;
  }
  const int32_t speakerId = int32_t(NetReadU32(packet));
  OutgoingList out;

  if (NetReadU16(packet + 13) == 0) {
    // Special packets only come straight from the peer they name, never through a relay.
    if (viaServer)
      return;
    int64_t value =
        int64_t(uint64_t(NetReadU32(packet + 5)) | (uint64_t(NetReadU32(packet + 9)) << 32));
    {
      ScopedLock lock(_peersLock);
      int32_t index = findPeerIndex(speakerId);
      if (index < 0 || _peers[index].address.sin_addr.s_addr != source.sin_addr.s_addr)
        return;
      handleSpecial(value, index, source, out);
    }
    sendOutgoing(out);
    return;
  }

  int32_t recordCount = packet[length - 1];
  int32_t proper = length - 1 - recordCount * int32_t(VoiceRelayRecordSize);
  if (proper < 0)
    return;

  // In the server process records are followed only towards the speaker's replication set.
  AutoArray<int32_t> allowed;
  bool checkTargets = recordCount > 0 && _system && _system->getSpeakerTargets(speakerId, allowed);

  AutoArray<uint8_t> copy;
  copy.Copy(packet, proper);
  bool forMe = recordCount == 0;
  uint8_t myChannel = proper > 4 ? packet[4] : 0;
  const int32_t ownId = getOwnId();
  {
    ScopedLock lock(_peersLock);
    if (!viaServer) {
      // A datagram is taken only from the address of a known peer.
      bool known = false;
      for (const VoNPeer &peer : _peers) {
        if (peer.address.sin_addr.s_addr == source.sin_addr.s_addr) {
          known = true;
          break;
        }
      }
      if (!known)
        return;
    }
    const uint8_t *recordAt = packet + proper;
    for (int32_t r = 0; r < recordCount; ++r, recordAt += VoiceRelayRecordSize) {
      VoiceRelayRecord record;
      record.playerId = int32_t(NetReadU32(recordAt));
      record.channel = recordAt[4];
      if (IsEmptyVoice(record.channel))
        ReportVoiceEmptyRelayRequest(speakerId, record.playerId);
      if (record.playerId == ownId) {
        forMe = true;
        myChannel = record.channel;
        continue;
      }
      if (checkTargets) {
        bool inSet = false;
        for (int32_t id : allowed) {
          if (id == record.playerId) {
            inSet = true;
            break;
          }
        }
        if (!inSet)
          continue;
      }
      int32_t index = findPeerIndex(record.playerId);
      if (index < 0)
        continue;
      if (proper < int32_t(VoicePacketHeaderSize))
        continue;
      const VoNPeer &target = _peers[index];
      if (target.direct || target.id == 2 || _relayAllowed) {
        copy[4] = record.channel;
        sockaddr_in address = target.address;
        sendToPeer(record.playerId, address, copy.Data(), proper, VoicePacketHeaderSize, nullptr, 0,
                   out);
      } else {
        ReportVoiceForwardRefused(speakerId, record.playerId);
        int32_t server = findPeerIndex(2);
        if (server >= 0) {
          sockaddr_in address = _peers[server].address;
          sendToPeer(2, address, packet, proper, VoicePacketHeaderSize, &record, 1, out);
        }
      }
    }
  }
  sendOutgoing(out);
  if (!forMe)
    return;

  Ref<NetMessage> message;
  if (NetMessagePool *pool = GetNetMessagePool())
    message = pool->NewMessage(uint32_t(proper), nullptr);
  if (message) {
    message->SetData(packet, uint32_t(proper));
    if (proper > 4)
      message->GetData()[4] = myChannel;
  }
  if (IsEmptyVoice(myChannel))
    SetVoiceDiagSlot(8, VoiceDiagGotEmptyVoice);
  {
    ScopedLock lock(_peersLock);
    int32_t index = findPeerIndex(speakerId);
    if (index >= 0)
      ++_peers[index].voiceReceived;
    if (proper < int32_t(VoicePacketHeaderSize) + NetReadU16(packet + 15)) {
      if (index >= 0)
        ++_peers[index].shortReceived;
      return;
    }
  }
  if (!message)
    return;
  if (Ref<VoNSpeaker> speaker = getSpeaker(speakerId))
    speaker->play(message.GetRef(), myChannel);
}
