#include "network/payload/chat_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/network_transfer.h"

namespace {

// The context's message as the class of the type; null when there is none of that type.
template <class Message> Message *MessageOf(const NetworkMessageContext &context) {
  if (context.message == nullptr || context.message->GetNMType() != Message::TypeId)
    return nullptr;
  return static_cast<Message *>(context.message);
}

constexpr int32_t NoMessage = -1;

} // namespace

int32_t ChatPayloadBase::TransferHead(const NetworkMessageContext &context, int32_t &messageChannel,
                                      NetworkId &messageSender,
                                      AutoArray<NetworkId> &messageUnits) {
  context.TransferValue(messageChannel, channel);
  TransferRef(context, messageSender, sender);
  TransferSoftRefArray(context, messageUnits, units);
  return TransferResult::Ok;
}

int32_t ChatMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ChatMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageChat>(context);
  if (message == nullptr)
    return NoMessage;
  TransferHead(context, message->channel, message->sender, message->units);
  context.TransferString(message->name, name);
  context.TransferString(message->text, text);
  return TransferResult::Ok;
}

int32_t RadioChatMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RadioChatMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageRadioChat>(context);
  if (message == nullptr)
    return NoMessage;
  TransferHead(context, message->channel, message->sender, message->units);
  context.TransferString(message->text, text);
  TransferSentence(context, message->sentence, sentence);
  context.TransferString(message->wordsClass, wordsClass);
  return TransferResult::Ok;
}

int32_t RadioChatWaveMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RadioChatWaveMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageRadioChatWave>(context);
  if (message == nullptr)
    return NoMessage;
  TransferHead(context, message->channel, message->sender, message->units);
  context.TransferString(message->senderName, senderName);
  context.TransferString(message->wave, wave);
  return TransferResult::Ok;
}

int32_t LocalizedChatMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t LocalizedChatMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageLocalizedChat>(context);
  if (message == nullptr)
    return NoMessage;
  TransferHead(context, message->channel, message->sender, message->units);
  context.TransferString(message->name, name);
  context.TransferArray(message->args, args);
  return TransferResult::Ok;
}

int32_t SetSpeakerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t SetSpeakerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageSetSpeaker>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->player, player);
  context.TransferValue(message->on, on);
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  return TransferResult::Ok;
}

int32_t PlaySoundMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PlaySoundMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessagePlaySound>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferString(message->name, name);
  context.TransferValue(message->position, position);
  context.TransferValue(message->speed, speed);
  context.TransferValue(message->volume, volume);
  context.TransferValue(message->frequency, frequency);
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->soundId, soundId);
  return TransferResult::Ok;
}

int32_t SoundStateMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t SoundStateMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageSoundState>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->state, state);
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->soundId, soundId);
  return TransferResult::Ok;
}

int32_t MuteListMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t MuteListMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageMuteList>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferArray(message->list, list);
  return TransferResult::Ok;
}

int32_t VoiceOnMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VoiceOnMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageVoiceOn>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->dpnid, dpnid);
  context.TransferValue(message->voiceOn, voiceOn);
  return TransferResult::Ok;
}

int32_t RemoteMuteListMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RemoteMuteListMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageRemoteMuteList>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferArray(message->list, list);
  return TransferResult::Ok;
}

int32_t AskConnectVoiceMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskConnectVoiceMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageAskConnectVoice>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->publicAddr, publicAddr);
  context.TransferValue(message->privateAddr, privateAddr);
  context.TransferValue(message->voicePort, voicePort);
  context.TransferValue(message->serverAcc, serverAcc);
  context.TransferValue(message->verNo, verNo);
  return TransferResult::Ok;
}

int32_t ConnectVoiceDirectMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ConnectVoiceDirectMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageConnectVoiceDirect>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->dpnid, dpnid);
  context.TransferValue(message->addr, addr);
  context.TransferValue(message->port, port);
  return TransferResult::Ok;
}

int32_t ConnectVoiceNatNegMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ConnectVoiceNatNegMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageConnectVoiceNatNeg>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->dpnid, dpnid);
  context.TransferValue(message->cookie, cookie);
  context.TransferValue(message->clientIndex, clientIndex);
  return TransferResult::Ok;
}

int32_t NatNegResultMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t NatNegResultMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageNatNegResult>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->dpnid, dpnid);
  context.TransferValue(message->result, result);
  return TransferResult::Ok;
}
