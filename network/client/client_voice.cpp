// Voice on the client: the voice system is started with the user's mask and a filter that
// passes NAT negotiation packets of the voice socket to the matchmaking kit; the server's
// answers to the client's voice connection request give each other player's endpoint, directly
// or through a NAT negotiation of the kit. Every kit call is made under the kit lock, the last
// lock of the session layer: nothing is sent and no other lock is taken while it is held.
#include "network/client/client_voice.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "config/param_file.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/kit/net_kit.h"
#include "network/manager/network_manager.h"
#include "network/payload/chat_messages.h"
#include "network/session/net_transp.h"
#include "network/session/session_state.h"
#include "network/voice/voice_forwarders.h"
#include "settings/global_config.h"

namespace {

// The client the kit's completions reach: the one whose voice was started last, while it lives.
// Main thread.
NetworkClientImpl *NatTarget = nullptr;

// The voice connection kinds of `PlayerIdentity::voiceConnection`.
constexpr int32_t VoiceDirect = 1;
constexpr int32_t VoiceNat = 2;

// {family 2 (16 bits, host order), port (16 bits, network order), IPv4 address (network order),
// 8 zero bytes}
void MakeVoiceAddress(uint8_t address[16], uint16_t portNetworkOrder, uint32_t ip) {
  std::memset(address, 0, 16);
  address[0] = 2;
  std::memcpy(address + 2, &portNetworkOrder, 2);
  std::memcpy(address + 4, &ip, 4);
}

uint16_t ToNetworkOrder(int32_t port) {
  const uint8_t bytes[2] = {uint8_t(uint32_t(port) >> 8), uint8_t(port)};
  uint16_t value;
  std::memcpy(&value, bytes, 2);
  return value;
}

void NoProgress(int32_t state, void *user) { (void)state, (void)user; }

} // namespace

bool FilterNatNegotiationPacket(const uint8_t *data, int32_t length, const sockaddr_in &from,
                                void *context) {
  (void)context;
  if (data == nullptr || length <= 5 ||
      std::memcmp(data, NatNegotiationMagic, sizeof NatNegotiationMagic) != 0)
    return false;
  LockKit();
  NNProcessData(data, uint32_t(length), from);
  UnlockKit();
  return true;
}

void OnNatNegotiationCompleted(int32_t result, int socket, const sockaddr_in *remote, void *user) {
  (void)socket;
  NetworkClient *client = GetNetworkManager().GetClient();
  if (client == nullptr || client != NatTarget)
    return;
  const int32_t player = int32_t(reinterpret_cast<intptr_t>(user));
  uint8_t address[16] = {};
  const bool success = result == NegotiateNoError && remote != nullptr;
  if (success)
    MakeVoiceAddress(address, remote->sin_port, remote->sin_addr.s_addr);
  NatTarget->RecordNatNegotiationResult(player, success, address);
}

bool ReadVoiceMask(const RefString &name, float values[4]) {
  ParamEntryRef masks = GlobalConfig() >> "CfgVoiceMask";
  if (masks.IsNull() || !masks->IsClass() || name.GetLength() == 0)
    return false;
  ParamEntryRef mask = masks->FindEntry(name.Data());
  if (mask.IsNull() || !mask->IsClass())
    return false;
  static const char *const Names[4] = {"specEnergyWeight", "pitchScale", "whisperValue",
                                       "roboticValue"};
  for (int32_t i = 0; i < 4; ++i)
    values[i] = (mask >> Names[i])->GetFloat();
  return true;
}

NetworkClientImpl::NatCompletionTarget::~NatCompletionTarget() {
  if (client != nullptr && NatTarget == client)
    NatTarget = nullptr;
}

void NetworkClientImpl::InitVoice(bool localClient) {
  if (_client == nullptr)
    return;
  float mask[4];
  const bool hasMask = ReadVoiceMask(GetClientGameServices().CurrentVoiceMask(), mask);
  _natTarget.client = this;
  NatTarget = this;
  _client->InitVoice(hasMask ? mask : nullptr, localClient, FilterNatNegotiationPacket, nullptr);
}

void NetworkClientImpl::SetVoiceMask(const RefString &mask) {
  if (_client == nullptr)
    return;
  // The transport's voice mask operation keeps no values in this build: the mask is only
  // looked up, so that a missing class is reported as the game expects.
  float values[4];
  ReadVoiceMask(mask, values);
}

void NetworkClientImpl::SetVoicePeerAddress(int32_t player, const uint8_t address[16]) {
  if (player == LocalClientPlayerId)
    std::memcpy(_voiceAddress, address, sizeof _voiceAddress);
  if (PlayerIdentity *identity = FindIdentity(player))
    std::memcpy(identity->voiceAddress, address, sizeof identity->voiceAddress);
  SetPlayerVoiceFlag(1, player);
}

void NetworkClientImpl::OnConnectVoiceDirect(NetworkMessageContext &context) {
  ConnectVoiceDirectMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (PlayerIdentity *identity = FindIdentity(payload.dpnid))
    identity->voiceConnection = VoiceDirect;
  if (payload.dpnid == LocalClientPlayerId)
    _serverVoiceConnection = VoiceDirect;
  uint8_t address[16];
  MakeVoiceAddress(address, ToNetworkOrder(payload.port), uint32_t(payload.addr));
  SetVoicePeerAddress(payload.dpnid, address);
}

void NetworkClientImpl::OnConnectVoiceNatNeg(NetworkMessageContext &context) {
  ConnectVoiceNatNegMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (PlayerIdentity *identity = FindIdentity(payload.dpnid))
    identity->voiceConnection = VoiceNat;
  if (payload.dpnid == LocalClientPlayerId)
    _serverVoiceConnection = VoiceNat;
  if (_client == nullptr)
    return;
  const int socket = _client->GetVoiceSocket();
  if (socket == -1)
    return;
  LockKit();
  const NegotiateError error = NNBeginNegotiationWithSocket(
      socket, payload.cookie, payload.clientIndex, NoProgress, OnNatNegotiationCompleted,
      reinterpret_cast<void *>(intptr_t(payload.dpnid)));
  UnlockKit();
  if (error == NegotiateNoError)
    return;
  // A negotiation that could not start has failed: the server hears it once, outside the lock.
  NatNegResultMessage failed;
  failed.dpnid = payload.dpnid;
  failed.result = false;
  SendToServer(&failed, MsgGuaranteed);
}

void NetworkClientImpl::RecordNatNegotiationResult(int32_t player, bool success,
                                                   const uint8_t address[16]) {
  NatNegotiationRecord &record = _natResults[_natResults.Append()];
  record.player = player;
  record.success = success;
  std::memcpy(record.address, address, sizeof record.address);
}

void NetworkClientImpl::FlushNatNegotiationResults() {
  LockKit();
  AutoArray<NatNegotiationRecord> results = std::move(_natResults);
  _natResults.Clear();
  UnlockKit();
  for (int32_t i = 0; i < results.Size(); ++i) {
    const NatNegotiationRecord &record = results[i];
    if (record.success)
      SetVoicePeerAddress(record.player, record.address);
    NatNegResultMessage message;
    message.dpnid = record.player;
    message.result = record.success;
    SendToServer(&message, MsgGuaranteed);
  }
}
