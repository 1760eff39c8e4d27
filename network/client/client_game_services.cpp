#include "network/client/client_game_services.h"

#include "script/game_value.h"
#include "world/world.h"

namespace {

IClientGameServices *Installed = nullptr;

} // namespace

void SetClientGameServices(IClientGameServices *services) { Installed = services; }

IClientGameServices &GetClientGameServices() {
  static IClientGameServices neutral;
  return Installed != nullptr ? *Installed : neutral;
}

void IClientGameServices::ChatListAdd(int32_t channel, AIBrain *sender, const RefString &text,
                                      bool highlighted, bool alwaysShown) {
  (void)sender, (void)highlighted, (void)alwaysShown;
  AddChatLine(channel, RefString(), text);
}

void IClientGameServices::ChatListAddLine(int32_t channel, const RefString &label,
                                          const RefString &text, bool highlighted,
                                          bool alwaysShown) {
  (void)highlighted, (void)alwaysShown;
  AddChatLine(channel, label, text);
}

void IClientGameServices::SayRadioSentence(RadioChannel *channel, AIBrain *sender,
                                           const RadioSentence &sentence) {
  (void)channel, (void)sender, (void)sentence;
}

void IClientGameServices::SayRadioWave(RadioChannel *channel, const RefString &wave,
                                       AIBrain *sender, const RefString &senderName,
                                       const RefString &speakerName, float duration) {
  (void)channel, (void)wave, (void)sender, (void)senderName, (void)speakerName, (void)duration;
}

GameDataNamespace *IClientGameServices::MissionNamespace() {
  return GWorld != nullptr ? GWorld->MissionNamespace() : nullptr;
}

NetworkObject *IClientGameServices::ValueToNetworkObject(const GameValue &value) {
  (void)value;
  return nullptr;
}

GameValue IClientGameServices::NetworkObjectToValue(const GameTypeType *type,
                                                    NetworkObject *object) {
  (void)type, (void)object;
  return GameValue();
}

void IClientGameServices::SetMPEventHandlers(EntityAI *vehicle, int32_t event,
                                             const AutoArray<RefString> &handlers) {
  (void)vehicle, (void)event, (void)handlers;
}

void IClientGameServices::RunMPEventHandlers(EntityAI *vehicle, int32_t event,
                                             const GameValue &parameters) {
  (void)vehicle, (void)event, (void)parameters;
}
