// The payloads of what players say and hear: chat (12), radio chat (13), radio chat with a
// recorded wave (14), localized chat (191), the speaker switch (15, which nothing sends), sounds
// played in the world and their state (62, 63), mute lists (151, 188), voice on (152) and the
// set-up of direct voice connections (209, 210, 211, 243). Each payload moves its members to
// or from its message in item order; the speaking unit and the receiving units travel as
// network ids. Channel numbers, sound operations and the words of a sentence are passed on as
// they are. Payloads live on the stack of a sender or a handler; main thread.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/radio_sentence.h"

// The voice protocol number a client announces in its voice connection request.
constexpr int32_t VoiceProtocolVersion = 79548;

// The members the four chat payloads share: the channel (the chat code's numbering), the unit
// that speaks (none for lines of the server or of a player without a unit) and the units that
// are to receive the line (empty: the channel decides).
class ChatPayloadBase : public NetworkSimpleObject {
public:
  int32_t channel = 0;
  SoftLink<AIBrain> sender;
  AutoArray<SoftLink<AIUnit>> units;

protected:
  // "channel", "sender" and "units" of the message.
  int32_t TransferHead(const NetworkMessageContext &context, int32_t &messageChannel,
                       NetworkId &messageSender, AutoArray<NetworkId> &messageUnits);
};

class ChatMessage : public ChatPayloadBase {
public:
  static constexpr int32_t TypeId = 12;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // Shown as the speaker when there is no sender unit.
  RefString name;
  RefString text;
};

class RadioChatMessage : public ChatPayloadBase {
public:
  static constexpr int32_t TypeId = 13;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The written form of the sentence.
  RefString text;
  RadioSentence sentence;
  // The configuration class whose words the sentence uses.
  RefString wordsClass;
};

class RadioChatWaveMessage : public ChatPayloadBase {
public:
  static constexpr int32_t TypeId = 14;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString senderName;
  RefString wave;
};

class LocalizedChatMessage : public ChatPayloadBase {
public:
  static constexpr int32_t TypeId = 191;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString name;
  // The format first, then its arguments.
  LocalizedStringList args;
};

class SetSpeakerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 15;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t player = 0;
  bool on = false;
  int32_t creator = 0;
  int32_t id = 0;
};

class PlaySoundMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 62;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString name;
  Vector3 position;
  Vector3 speed;
  float volume = 0;
  float frequency = 0;
  // The sound across the session: the player that created it and its number there.
  int32_t creator = 0;
  int32_t soundId = 0;
};

class SoundStateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 63;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // One of the sound system's operations on the sound, 0 to 3.
  int32_t state = 0;
  int32_t creator = 0;
  int32_t soundId = 0;
};

class MuteListMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 151;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The numeric ids of the players the sender has muted.
  AutoArray<int64_t> list;
};

class VoiceOnMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 152;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  bool voiceOn = false;
};

class RemoteMuteListMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 188;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The player ids of every other player that has muted the receiver.
  AutoArray<int32_t> list;
};

class AskConnectVoiceMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 209;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t publicAddr = 0;
  int32_t privateAddr = 0;
  int32_t voicePort = 0;
  // Set when the client reached the server at a plain address.
  bool serverAcc = false;
  int32_t verNo = VoiceProtocolVersion;
};

class ConnectVoiceDirectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 210;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  int32_t addr = 0;
  int32_t port = 0;
};

class ConnectVoiceNatNegMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 211;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  int32_t cookie = 0;
  // The receiver's side of the negotiation, 0 or 1.
  int32_t clientIndex = 0;
};

class NatNegResultMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 243;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  bool result = false;
};
