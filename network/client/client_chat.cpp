// Chat and radio of the client: typed, localized and radio chat to the server, and the four
// handlers that put received lines into the chat list, play the chat sound and make the
// sender's voice speak on the listener's radio channel. None of it looks at the client state.
#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/payload/chat_messages.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/session_messages.h"

namespace {

// The units as the payload holds them: a brain that is not a unit travels as none.
void CopyUnits(AutoArray<SoftLink<AIUnit>> &to, const AutoArray<AIBrain *> &units) {
  to.Resize(units.Size());
  for (int32_t i = 0; i < units.Size(); ++i)
    to[i] = DynCast<AIUnit>(units[i]);
}

bool IsCommandLine(const RefString &text) { return text.Data()[0] == '#'; }

// A received chat line into the chat list, under its sender's unit when this machine knows it,
// else under the name the message carries; then the chat sound, if one is set.
void ShowChatLine(int32_t channel, AIBrain *sender, const RefString &name, const RefString &text,
                  const SoundPars &chatSound) {
  IClientGameServices &services = GetClientGameServices();
  if (sender != nullptr)
    services.ChatListAdd(channel, sender, text, false, true);
  else
    services.ChatListAddLine(channel, name, text, false, true);
  if (chatSound.name.GetLength() > 0)
    services.PlayChatSound(chatSound);
}

} // namespace

RefString NetworkClientImpl::CutChatText(const RefString &text) {
  const int32_t length = text.GetLength();
  if (length <= MaxChatTextBytes)
    return text;
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.Data());
  // The first byte left out must not continue a sequence: else the cut moves back to the
  // sequence's first byte, which goes too.
  int32_t cut = MaxChatTextBytes;
  while (cut > 0 && (bytes[cut] & 0xC0) == 0x80)
    --cut;
  return RefString(text.Data(), cut);
}

int32_t NetworkClientImpl::GetChatSendFlags() const {
  return _serverState == NGSPlaying ? MsgGuaranteed : MsgGuaranteed | MsgUrgent;
}

void NetworkClientImpl::Chat(int32_t channel, const RefString &text) {
  Chat(channel, _playerName, AutoArray<AIBrain *>(), text);
}

void NetworkClientImpl::Chat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                             const RefString &text) {
  if (IsCommandLine(text)) {
    ProcessChatCommand(text);
    return;
  }
  ChatMessage payload;
  payload.channel = channel;
  payload.sender = sender;
  CopyUnits(payload.units, units);
  payload.name = _playerName;
  payload.text = CutChatText(text);
  SendToServer(&payload, GetChatSendFlags());
}

void NetworkClientImpl::Chat(int32_t channel, const RefString &name,
                             const AutoArray<AIBrain *> &units, const RefString &text) {
  if (IsCommandLine(text)) {
    ProcessChatCommand(text);
    return;
  }
  ChatMessage payload;
  payload.channel = channel;
  CopyUnits(payload.units, units);
  payload.name = name;
  payload.text = CutChatText(text);
  SendToServer(&payload, GetChatSendFlags());
}

void NetworkClientImpl::LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args) {
  LocalizedChat(channel, _playerName, AutoArray<AIBrain *>(), args);
}

void NetworkClientImpl::LocalizedChat(int32_t channel, AIBrain *sender,
                                      const AutoArray<AIBrain *> &units,
                                      const AutoArray<LocalizedString> &args) {
  LocalizedChatMessage payload;
  payload.channel = channel;
  payload.sender = sender;
  CopyUnits(payload.units, units);
  payload.name = _playerName;
  payload.args = args;
  SendToServer(&payload, GetChatSendFlags());
}

void NetworkClientImpl::LocalizedChat(int32_t channel, const RefString &name,
                                      const AutoArray<AIBrain *> &units,
                                      const AutoArray<LocalizedString> &args) {
  LocalizedChatMessage payload;
  payload.channel = channel;
  CopyUnits(payload.units, units);
  payload.name = name;
  payload.args = args;
  SendToServer(&payload, GetChatSendFlags());
}

void NetworkClientImpl::RadioChat(int32_t channel, AIBrain *sender,
                                  const AutoArray<AIBrain *> &units, const RefString &text,
                                  const RadioSentence &sentence) {
  RadioChatMessage payload;
  payload.channel = channel;
  payload.sender = sender;
  CopyUnits(payload.units, units);
  payload.text = text;
  payload.sentence.words = sentence.words;
  payload.sentence.text = sentence.text;
  payload.wordsClass = sentence.text;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::RadioChatWave(int32_t channel, const AutoArray<AIBrain *> &units,
                                      const RefString &wave, AIBrain *sender,
                                      const RefString &senderName) {
  RadioChatWaveMessage payload;
  payload.channel = channel;
  payload.sender = sender;
  CopyUnits(payload.units, units);
  payload.wave = wave;
  payload.senderName = senderName;
  SendToServer(&payload, MsgGuaranteed);
}

RadioChannel *NetworkClientImpl::GetUnitRadioChannel(AIBrain *brain, int32_t channel) {
  if (channel < 0 || channel > 5) {
    ReportLog("Client: Bad radio channel %d", channel);
    return nullptr;
  }
  return GetClientGameServices().GetRadioChannel(brain, channel);
}

void NetworkClientImpl::OnChatMessage(NetworkMessageContext &context, int32_t type) {
  switch (type) {
  case ChatMessage::TypeId:
    OnChat(context);
    break;
  case RadioChatMessage::TypeId:
    OnRadioChat(context);
    break;
  case RadioChatWaveMessage::TypeId:
    OnRadioChatWave(context);
    break;
  case LocalizedChatMessage::TypeId:
    OnLocalizedChat(context);
    break;
  default:
    break;
  }
}

void NetworkClientImpl::OnChat(NetworkMessageContext &context) {
  ChatMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  const RefString text = CutChatText(payload.text);
  ShowChatLine(payload.channel, payload.sender.GetLink(), payload.name, text, _chatSound);
}

void NetworkClientImpl::OnLocalizedChat(NetworkMessageContext &context) {
  LocalizedChatMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  const RefString text = LocalizeFormat(payload.args);
  ShowChatLine(payload.channel, payload.sender.GetLink(), payload.name, text, _chatSound);
}

Person *NetworkClientImpl::FindRadioListener(int32_t channel,
                                             const AutoArray<SoftLink<AIUnit>> &units) {
  IClientGameServices &services = GetClientGameServices();
  Person *listener = services.GetRealPlayer();
  if (listener == nullptr || channel == 0)
    return listener;
  // Addressed as the person or as its unit.
  const NetworkObject *person = listener;
  const NetworkObject *brain = services.GetPersonBrain(listener);
  for (const SoftLink<AIUnit> &unit : units) {
    const NetworkObject *addressed = unit.GetLink();
    if (addressed != nullptr && (addressed == person || addressed == brain))
      return listener;
  }
  return nullptr;
}

void NetworkClientImpl::OnRadioChat(NetworkMessageContext &context) {
  RadioChatMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  Person *listener = FindRadioListener(payload.channel, payload.units);
  if (listener == nullptr)
    return;
  IClientGameServices &services = GetClientGameServices();
  AIBrain *sender = payload.sender.GetLink();
  services.ChatListAdd(payload.channel, sender, payload.text, false, false);
  if (sender == nullptr || payload.sentence.words.Size() == 0)
    return;
  AIBrain *brain = services.GetPersonBrain(listener);
  if (brain == nullptr)
    return;
  RadioChannel *channel = GetUnitRadioChannel(brain, payload.channel);
  if (channel == nullptr)
    return;
  payload.sentence.text = payload.wordsClass;
  services.SayRadioSentence(channel, sender, payload.sentence);
}

void NetworkClientImpl::OnRadioChatWave(NetworkMessageContext &context) {
  RadioChatWaveMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  Person *listener = FindRadioListener(payload.channel, payload.units);
  if (listener == nullptr || payload.wave.GetLength() == 0)
    return;
  IClientGameServices &services = GetClientGameServices();
  AIBrain *brain = services.GetPersonBrain(listener);
  if (brain == nullptr)
    return;
  RadioChannel *channel = GetUnitRadioChannel(brain, payload.channel);
  if (channel == nullptr)
    return;
  AIBrain *sender = payload.sender.GetLink();
  RefString speaker;
  if (payload.wave.Data()[0] == '#' && sender != nullptr)
    speaker = services.GetPersonName(services.GetBrainPerson(sender));
  services.SayRadioWave(channel, payload.wave, sender, payload.senderName, speaker, 2.0f);
}
