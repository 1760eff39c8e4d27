#include "network/voice/voice_forwarders.h"

#include <cstring>

#include "files/streams/output_stream.h"
#include "network/session/session_state.h"
#include "network/voice/voice_system.h"

namespace {

Ref<VoNClient> VoiceClient() {
  Ref<VoNSystem> system = GetVoiceSystem();
  return system ? system->getClient() : nullptr;
}

} // namespace

void SetVoiceChannel(uint8_t channel) {
  if (Ref<VoNClient> client = VoiceClient())
    client->setSayChannel(channel);
}

void SetPlayerVoiceFlag(uint8_t flag, int32_t playerId) {
  if (Ref<VoNClient> client = VoiceClient())
    client->setPeerConnect(playerId, flag);
}

void UpdateVoiceRecipients(const VoNTarget *records, int32_t count) {
  if (Ref<VoNClient> client = VoiceClient())
    client->setSayList(records, count);
}

void WriteVoiceDiagnostics(QOStream &out, const VoNClient::NameOfId *names, int32_t count) {
  Ref<VoNClient> client = VoiceClient();
  if (!client)
    return;
  RefString text;
  client->dumpCliques(text, names, count);
  out.Write(text.Data(), int(text.GetLength()));
}

RefString GetVoiceClientText(int32_t playerId) {
  Ref<VoNClient> client = VoiceClient();
  return client ? client->targetInfo(playerId) : RefString();
}

void ProcessVoiceEvents(VoiceEventFunction callback, void *context) {
  Ref<VoNClient> client = VoiceClient();
  if (!client || !callback)
    return;
  AutoArray<VoNPortChange> events;
  client->takePortChanges(events);
  for (int32_t i = 0; i < events.Size(); ++i)
    callback(events[i].id, events[i].port, context);
}

void UpdateVoicePlayers(const VoNTarget *records, int32_t count) {
  if (Ref<VoNClient> client = VoiceClient())
    client->updatePeers(records, count);
}

void ReleaseVoiceSystem() {
  // The system ends here, after the session lock is given back.
  Ref<SessionVoiceSystem> old = GetSessionVoiceSystem();
  SetSessionVoiceSystem(nullptr);
  old = nullptr;
}

void GetVoicePlayersInRange(AutoArray<int32_t> &out, const float position[3], float range) {
  (void)position;
  (void)range;
  out.Clear();
}
