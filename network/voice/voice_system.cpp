#include "network/voice/voice_system.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "files/streams/output_stream.h"
#include "network/session/net_client.h"
#include "network/transport/net_peer_to_peer.h"
#include "settings/options.h"

void *VoNSystem::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void VoNSystem::operator delete(void *block) { SafeAllocator->Free(block); }

VoNSystem::VoNSystem() = default;

VoNSystem::~VoNSystem() {
  Ref<DirectChannel> clientLoopback;
  {
    ScopedLock lock(_membersLock);
    clientLoopback = _clientLoopback;
  }
  if (clientLoopback)
    clientLoopback->Close();
  Ref<VoNServer> server;
  Ref<VoNClient> client;
  Ref<DirectChannel> serverLoopback;
  {
    ScopedLock lock(_membersLock);
    server = std::move(_server);
    client = std::move(_client);
    serverLoopback = std::move(_serverLoopback);
    clientLoopback = std::move(_clientLoopback);
  }
}

void VoNSystem::setServer(VoNServer *server) {
  Ref<VoNServer> keep(server);
  Ref<VoNServer> old;
  Ref<DirectChannel> loopback;
  {
    ScopedLock lock(_membersLock);
    if (_server && _serverLoopback)
      loopback = std::move(_serverLoopback);
    old = std::move(_server);
    _server = std::move(keep);
  }
  // Closing one end closes the other; the channels are called with no voice lock held.
  if (loopback)
    loopback->Close();
}

void VoNSystem::setClient(VoNClient *client) {
  Ref<VoNClient> keep(client);
  Ref<VoNClient> old = getClient();
  if (old) {
    beforeClientChange();
    old->setServerChannel(nullptr);
    Ref<DirectChannel> serverLoopback;
    Ref<DirectChannel> clientLoopback;
    {
      ScopedLock lock(_membersLock);
      if (_clientLoopback) {
        serverLoopback = _serverLoopback;
        clientLoopback = std::move(_clientLoopback);
      }
    }
    if (serverLoopback)
      serverLoopback->Close();
    if (clientLoopback)
      clientLoopback->Close();
  }
  Ref<DirectChannel> clientLoopback;
  {
    ScopedLock lock(_membersLock);
    _client = keep;
    clientLoopback = _clientLoopback;
  }
  if (keep && clientLoopback)
    keep->setServerChannel(clientLoopback);
}

void VoNSystem::connectLocal() {
  Ref<VoNServer> server;
  Ref<VoNClient> client;
  Ref<DirectChannel> serverLoopback;
  Ref<DirectChannel> clientLoopback;
  {
    ScopedLock lock(_membersLock);
    if (!_server || !_client)
      return;
    if (!_serverLoopback)
      _serverLoopback = new DirectChannel;
    else if (_clientLoopback)
      return;
    if (!_clientLoopback)
      _clientLoopback = new DirectChannel;
    server = _server;
    client = _client;
    serverLoopback = _serverLoopback;
    clientLoopback = _clientLoopback;
  }
  clientLoopback->Connect(serverLoopback);
  serverLoopback->Connect(clientLoopback);
  client->setServerChannel(clientLoopback);
  server->attachPlayer(2);
}

Ref<VoNServer> VoNSystem::getServer() {
  ScopedLock lock(_membersLock);
  return _server;
}

Ref<VoNClient> VoNSystem::getClient() {
  ScopedLock lock(_membersLock);
  return _client;
}

Ref<DirectChannel> VoNSystem::getServerLoopback() {
  ScopedLock lock(_membersLock);
  return _serverLoopback;
}

Ref<DirectChannel> VoNSystem::getClientLoopback() {
  ScopedLock lock(_membersLock);
  return _clientLoopback;
}

bool VoNSystem::onSpeakerRemoved(int32_t id, bool flag) {
  (void)id;
  (void)flag;
  return true;
}

bool VoNSystem::onSpeakerEnabled(int32_t id, bool on) {
  (void)id;
  (void)on;
  return true;
}

bool VoNSystem::onCaptureEnabled(bool on) {
  (void)on;
  return true;
}

void VoNSystem::setVoiceParams(float specEnergyWeight, float pitchScale, float whisperValue,
                               float roboticValue) {
  ScopedLock lock(_soundLock);
  _voiceParams[0] = specEnergyWeight;
  _voiceParams[1] = pitchScale;
  _voiceParams[2] = whisperValue;
  _voiceParams[3] = roboticValue;
}

float VoNSystem::getVoiceParam(int32_t index) const {
  if (index < 0 || index >= VoiceParamCount)
    return 0.0f;
  ScopedLock lock(const_cast<CriticalSection &>(_soundLock));
  return _voiceParams[index];
}

int32_t VoNSystem::getSoundSetting(int32_t index) const {
  return index >= 0 && index < SoundSettingCount ? _soundSettings[index] : 0;
}

void VoNSystem::setSoundRecord(const uint32_t record[3]) {
  if (!record)
    return;
  ScopedLock lock(_soundLock);
  for (int32_t i = 0; i < 3; ++i)
    _soundRecord[i] = record[i];
  _soundRecordTimeMs = uint32_t(MonotonicMicroseconds() / 1000);
}

void VoNSystem::getSoundRecord(uint32_t record[3], uint32_t &timeMs) {
  ScopedLock lock(_soundLock);
  for (int32_t i = 0; i < 3; ++i)
    record[i] = _soundRecord[i];
  timeMs = _soundRecordTimeMs;
}

bool VoNSystem::querySound(int32_t value, uint8_t &first, uint8_t &second) {
  (void)value;
  first = 0;
  second = 0;
  return false;
}

void VoNSystem::readSound(int32_t value, uint8_t &first, uint8_t &second) {
  (void)value;
  first = 0;
  second = 0;
}

bool VoNSystem::hasVoiceServer() { return getServer() != nullptr; }

Ref<NetChannel> VoNSystem::getVoicePlayerChannel(int32_t id) {
  Ref<VoNServer> server = getServer();
  return server ? server->getPlayerChannel(id) : nullptr;
}

bool VoNSystem::getSpeakerTargets(int32_t speakerId, AutoArray<int32_t> &out) {
  out.Resize(0);
  Ref<VoNServer> server = getServer();
  if (!server)
    return false;
  server->getTargets(speakerId, out);
  return true;
}

void VoNSystem::accountVoiceSent(int32_t id, uint32_t bytes) {
  if (Ref<VoNServer> server = getServer())
    server->accountSent(id, bytes);
}

void VoNSystem::StartVoiceServer(NetServer *server) {
  setServer(new VoiceServer(this, server));
  if (getClient())
    connectLocal();
}

bool VoNSystem::StartVoiceClient(NetClient *client, const float *voiceParams, bool relayAllowed,
                                 NetRawPacketFilter filter, void *filterContext) {
  if (voiceParams)
    setVoiceParams(voiceParams[0], voiceParams[1], voiceParams[2], voiceParams[3]);
  Ref<VoNClient> voice = new VoNClient(this, relayAllowed);
  Ref<PcPeerToPeerChannel> peer = new PcPeerToPeerChannel;
  if (peer->Init(GetNetworkPort() + 3))
    voice->setPeerChannel(peer, filter, filterContext);
  else
    ReportLog("Peer to peer channel init failed");
  if (client)
    voice->setOwnId(client->GetPlayerId());
  setClient(voice);
  if (hasVoiceServer())
    connectLocal();
  else if (client)
    voice->setServerChannel(client->GetServerChannel());
  return true;
}

int32_t VoNSystem::GetVoiceClientPort() {
  Ref<VoNClient> client = getClient();
  Ref<NetPeerToPeerChannel> peer = client ? client->getPeerChannel() : nullptr;
  return peer ? peer->GetPort() : 0;
}

int VoNSystem::GetVoiceClientSocket() {
  Ref<VoNClient> client = getClient();
  Ref<NetPeerToPeerChannel> peer = client ? client->getPeerChannel() : nullptr;
  return peer ? peer->GetSocket() : -1;
}

void VoNSystem::SetVoiceSayActive(uint8_t value) {
  if (Ref<VoNClient> client = getClient())
    client->setSayActive(value);
}

void VoNSystem::SetVoiceSessionFlag(uint8_t value) {
  if (Ref<VoNClient> client = getClient())
    client->setSessionFlag(value);
}

void VoNSystem::SetVoiceCaptureTarget(void *target) {
  Ref<VoNClient> client = getClient();
  if (Ref<VoNRecorder> recorder = client ? client->getRecorder() : nullptr)
    recorder->setCaptureTarget(target);
}

bool VoNSystem::IsVoicePlayerSpeaking(uint32_t playerId) {
  Ref<VoNClient> client = getClient();
  return client && client->getSpeakerLevel(int32_t(playerId)) > 0;
}

bool VoNSystem::IsVoiceCapturing() {
  Ref<VoNClient> client = getClient();
  return client && client->isCapturing();
}

void VoNSystem::SetVoiceCapture(uint8_t on) {
  if (Ref<VoNClient> client = getClient())
    client->setCaptureEnabled(on != 0);
}

uint32_t VoNSystem::GetVoiceSoundValue(uint32_t playerId) {
  // A buffer would be asked for its value; no voice system of this program gives one.
  (void)getSoundBuffer(int32_t(playerId));
  return 0;
}

void VoNSystem::RemoveVoiceServer() { setServer(nullptr); }

void VoNSystem::AddVoicePlayer(uint32_t playerId) {
  if (Ref<VoNServer> server = getServer())
    server->attachPlayer(int32_t(playerId));
}

void VoNSystem::RemoveVoicePlayer(uint32_t playerId) {
  if (Ref<VoNServer> server = getServer())
    server->removePlayer(int32_t(playerId));
}

VoNSoundBuffer *VoNSystemRetranslate::getSoundBuffer(int32_t id) {
  (void)id;
  DiagLog("VoNSystemRetranslate::getSoundBuffer called, which should be avoided");
  return nullptr;
}

namespace {
SessionVoiceSystem *MakeRetranslate() { return new VoNSystemRetranslate; }
} // namespace

void InstallVoiceSystemFactory() { SetSessionVoiceFactory(&MakeRetranslate); }

Ref<VoNSystem> CreateVoiceSystem() {
  InstallVoiceSystemFactory();
  Ref<SessionVoiceSystem> voice = EnsureSessionVoiceSystem();
  return Ref<VoNSystem>(dynamic_cast<VoNSystem *>(voice.GetRef()));
}

Ref<VoNSystem> GetVoiceSystem() {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return Ref<VoNSystem>(dynamic_cast<VoNSystem *>(voice.GetRef()));
}

namespace {

const char *NameOf(int32_t id, const VoicePlayerName *names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (names[i].id == id)
      return names[i].name ? names[i].name : "";
  }
  return "Unknown";
}

void WriteText(QOStream &out, const char *text) {
  if (text)
    out.Write(text, int(strlen(text)));
}

// An address held in host order, printed most significant byte first (network order).
void WriteAddressLine(QOStream &out, const char *name, const VoiceDiagRecord &record) {
  const uint32_t r = record.mismatchReceivedAddress;
  const uint32_t t = record.mismatchStoredAddress;
  char line[512];
  std::snprintf(line, sizeof line,
                "BAD: IPs do not match: id=%s, recv=%d.%d.%d.%d:%d, tgt=%d.%d.%d.%d:%d\n", name,
                int(r >> 24), int((r >> 16) & 0xFF), int((r >> 8) & 0xFF), int(r & 0xFF),
                int(record.mismatchReceivedPort), int(t >> 24), int((t >> 16) & 0xFF),
                int((t >> 8) & 0xFF), int(t & 0xFF), int(record.mismatchStoredPort));
  WriteText(out, line);
}

void WritePairLine(QOStream &out, const char *format, const char *from, const char *to) {
  char line[512];
  std::snprintf(line, sizeof line, format, from, to);
  WriteText(out, line);
}

} // namespace

RefString FormatVoiceDiagnostics(const VoiceDiagRecord &record, const VoicePlayerName *names,
                                 int32_t count) {
  QOStrStream out;
  if (record.pairs.Size() == 0) {
    for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot) {
      RefString text = GetVoiceDiagSlot(slot);
      if (text.GetLength() > 0) {
        WriteText(out, text.Data());
        WriteText(out, "\n");
      }
    }
    if (record.mismatchSenderId != -1)
      WriteAddressLine(out, NameOf(record.mismatchSenderId, names, count), record);
    if (record.forwardRequesterId != -1) {
      WritePairLine(out,
                    "BAD: Retranslate request (from: %s to: %s) is out of my peerToPeer set!\n",
                    NameOf(record.forwardRequesterId, names, count),
                    NameOf(record.forwardPlayerId, names, count));
    }
    if (record.emptyRelaySeen) {
      WritePairLine(out, "BAD: Empty voice (from: %s to: %s)\n",
                    NameOf(record.emptyRelaySenderId, names, count),
                    NameOf(record.emptyRelayRecordId, names, count));
    }
    if (record.text.GetLength() > 0) {
      WriteText(out, record.text.Data());
      WriteText(out, "\n");
    }
  } else {
    for (int32_t i = 0; i < record.pairs.Size(); ++i) {
      WriteText(out, "=Player=: ");
      WriteText(out, record.pairs[i].first.Data());
      WriteText(out, "\n");
      WriteText(out, record.pairs[i].second.Data());
    }
  }
  return RefString(out.GetData() ? out.GetData() : "", out.GetLength());
}

RefString FormatVoiceDiagnostics(const VoicePlayerName *names, int32_t count) {
  return FormatVoiceDiagnostics(ReadVoiceDiagnostics(), names, count);
}
