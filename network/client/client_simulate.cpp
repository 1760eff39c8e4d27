// The client's frame: the connection watched for lag, desync and loss, the messages received
// since the last frame dispatched, then the respawns, the frame's sending and the ageing of
// unanswered updates. The connection diagnostics text lives here too.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/stringtable/stringtable.h"
#include "core/containers/format_check.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "files/streams/output_stream.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/session/net_transp.h"
#include "network/voice/voice_forwarders.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_system.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// Silence (seconds) above which the connection counts as lagging, and as lost.
constexpr float LagSeconds = 5.0f;
constexpr float SilenceSeconds = 10.0f;
// The "no message" chat line repeats at most this often (seconds).
constexpr float NoMessageRepeatSeconds = 5.0f;

// Appends the voice relay's topology (`relay`: of the voice server of this process, if any) or
// the voice client's cliques, the players named by their id texts.
void WriteVoiceTopology(std::string &out, const AutoArray<PlayerIdentity> &identities, bool relay) {
  // The players by id and id text, as the voice texts name them.
  AutoArray<VoNClient::NameOfId> names;
  for (const PlayerIdentity &identity : identities)
    names.Add(VoNClient::NameOfId{identity.dpnid, Text(identity.id)});
  QOStrStream text;
  if (relay) {
    if (Ref<VoNSystem> system = GetVoiceSystem())
      if (Ref<VoNServer> server = system->getServer())
        server->dumpTopology(text, names.Data(), names.Size());
  } else {
    WriteVoiceDiagnostics(text, names.Data(), names.Size());
  }
  if (text.GetData() != nullptr && text.GetLength() > 0)
    out.append(text.GetData(), size_t(text.GetLength()));
}

} // namespace

RefString NetworkClientImpl::GetSessionLostText(int32_t reason, const RefString &text) {
  switch (reason) {
  case 0:
    return LocalizeString("STR_MP_TIMEOUT_CLIENT");
  case 2: {
    RefString kicked = LocalizeString("STR_MP_KICKED_CLIENT");
    if (text.GetLength() > 0)
      return FormatString("%s (%s)", Text(kicked), Text(text));
    return kicked;
  }
  case 3:
    return LocalizeString("STR_MP_BANNED_CLIENT");
  case 7:
    return LocalizeString("STR_MP_SESSION_LOCKED");
  default:
    return LocalizeString("STR_MP_SESSION_LOST");
  }
}

void NetworkClientImpl::CheckSessionLost() {
  if (_client == nullptr)
    return;
  if (_client->IsSessionTerminated() && _player != LocalClientPlayerId && _serverState != 0) {
    _serverState = 0;
    _serverTimeout = INT32_MAX;
    _clientState = NCSNone;
    const RefString text =
        GetSessionLostText(_client->GetTerminationReason(), _client->GetTerminationText());
    GetClientGameServices().AddChatLine(0, RefString(), text);
    WarningMessage("%s", Text(text));
    Close();
    return;
  }
  _client->ProcessSendComplete(&NetworkClientImpl::SendCompleteCallback, this);
}

void NetworkClientImpl::UpdateLagLevels() {
  _lagLevel = 0;
  _desyncLevel = 0;
  const bool hosting = _manager != nullptr && _manager->GetServerComponent() != nullptr;
  if (_remoteObjects.Size() > 0 && !hosting && _client != nullptr) {
    const float silence = _client->GetLastArrivalAge();
    if (silence > SilenceSeconds) {
      if (_lagLevel <= 1)
        _lagLevel = 2;
      if (_client->GetLastMsgAge() >= NoMessageRepeatSeconds) {
        const RefString format = LocalizeString("STR_MP_NO_MESSAGE");
        const RefString line = FormatTakesExactly(Text(format), "f")
                                   ? FormatString(Text(format), double(silence))
                                   : format;
        GetClientGameServices().AddChatLine(0, RefString(), line);
        _client->ResetLastMsgAge();
      }
    } else if (silence > LagSeconds) {
      if (_lagLevel <= 0)
        _lagLevel = 1;
    }
    if (PlayerIdentity *identity = FindIdentity(_player))
      if (identity->desync > 2000)
        _desyncLevel = identity->desync >= 20001 ? 2 : 1;
  }
  _serverSilent = _client != nullptr && _client->GetLastArrivalAge() > SilenceSeconds;
}

bool NetworkClientImpl::GetFreeCameraPosition(Vector3 &position) {
  (void)position;
  return false;
}

void NetworkClientImpl::OnSimulate() {
  NetworkTime();
  // The camera the server sees from: a free camera's position, else unset.
  if (ClientCameraPositionObject *camera = _cameraPosition.GetRef()) {
    Vector3 position;
    if (GetFreeCameraPosition(position))
      camera->position = position;
    else
      camera->position =
          Vector3(ClientCameraPositionObject::NoPosition, ClientCameraPositionObject::NoPosition,
                  ClientCameraPositionObject::NoPosition);
  }
  // Who may hear the player, then a slice of the queued level-2 answers, then the voice lists.
  const OwnPersonVoice own = GetOwnPersonVoice();
  const bool restricted = UpdateVoiceRestriction(own);
  ProcessIntegrityQuestions();
  UpdateVoiceTargets(restricted, own);
  UpdateLagLevels();
  CheckSessionLost();
  ReceiveMessages();
  if (_closePending) {
    // Asked for by a handler: done now that no handler runs.
    _closePending = false;
    Close();
    return;
  }
  if (_client == nullptr)
    return;
  // NAT negotiation results the kit recorded go out now, outside the kit's lock.
  FlushNatNegotiationResults();
  ProcessRespawns();
  PrepareNextUpdate();
  _serverTime =
      int32_t(uint32_t(uint64_t(TimeMicroseconds() / 1000)) - uint32_t(_serverTimeOffset));
  ExpirePendingUpdates();
  RearmNetworkDiagLog();
}

const char *NetworkClientImpl::GetVoiceConnectionKindName(int32_t kind) {
  switch (kind) {
  case 1:
    return "Direct";
  case 2:
    return "NAT";
  default:
    return "* BAD VALUE *";
  }
}

RefString NetworkClientImpl::GetVoiceConnectionText(int32_t player) {
  return GetVoiceClientText(player);
}

RefString NetworkClientImpl::GetConnectionDiagnostics() {
  std::string out;
  auto line = [&out](const RefString &text) { out += Text(text); };
  auto address = [&line](const char *label, uint32_t ip) {
    // The bytes in memory order: the first octet first.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&ip);
    line(FormatString("%s: %d.%d.%d.%d\n", label, b[0], b[1], b[2], b[3]));
  };
  WriteVoiceTopology(out, _identities, true);
  line(FormatString("Version: %s.%d\n", NetworkUsageVersion, VoiceProtocolVersion));
  uint32_t privateAddress = 0;
  if (_client != nullptr && _client->GetLocalAddress(privateAddress))
    address("Private", privateAddress);
  if (_publicAddress != 0)
    address("Public", _publicAddress);
  if (_client != nullptr && _client->IsVoiceCapturing())
    line(RefString("Note: I am speaking!\n"));
  line(RefString("Connections:\n"));
  bool serverListed = false;
  for (int32_t i = 0; i < _identities.Size(); ++i) {
    const PlayerIdentity &identity = _identities[i];
    if (identity.dpnid == _player)
      continue;
    if (identity.dpnid == LocalClientPlayerId)
      serverListed = true;
    const RefString label =
        identity.id.GetLength() > 0 ? identity.id : FormatString("#%d", identity.dpnid);
    line(FormatString("  %s: %s %s\n", Text(label),
                      GetVoiceConnectionKindName(identity.voiceConnection),
                      Text(GetVoiceConnectionText(identity.dpnid))));
  }
  if (!serverListed && _player != LocalClientPlayerId)
    line(FormatString("  #%d: %s %s\n", LocalClientPlayerId,
                      GetVoiceConnectionKindName(_serverVoiceConnection),
                      Text(GetVoiceConnectionText(LocalClientPlayerId))));
  WriteVoiceTopology(out, _identities, false);
  return RefString(out.c_str());
}
