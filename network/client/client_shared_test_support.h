// Test support of the client's chat, shared variables and administration: a script engine
// with stand-in reference types ("OBJECT", "GROUP", "TEAM_MEMBER") installed as the client's,
// game services that record chat lines, radio traffic and events and resolve references, a
// client that publishes the members these parts use, and helpers that deliver a payload as a
// server message and read what the client queued. Test-only; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "network/client/client_message_test_support.h"
#include "network/client/client_script_values.h"
#include "network/payload/families/world_test_objects.h"
#include "network/payload/payload_test_objects.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"
#include "script/vm/vm_init.h"

namespace clienttest {

// A value of one of the reference types: the thing it names (null: the null thing).
class TestReferenceData : public GameData {
public:
  TestReferenceData(const GameTypeType *type, NetworkObject *object)
      : _type(type), object(object) {}
  GameType GetType() const override { return GameType(_type); }
  const GameTypeType *GetSingleType() const override { return _type; }
  GameData *Clone() const override { return new TestReferenceData(_type, object.GetRef()); }
  RefString GetText() const override {
    if (object.IsNull())
      return RefString("<null>");
    const NetworkId id = object->GetNetworkId();
    return FormatString("%d:%d", id.creator, id.id);
  }
  bool IsEqualTo(const GameData *other) const override {
    auto *same = dynamic_cast<const TestReferenceData *>(other);
    return same != nullptr && same->object.GetRef() == object.GetRef();
  }
  const char *GetTypeName() const override { return _type->name; }
  // "type", then the thing's "creator" and "id"; a load finds the thing among `Known()`.
  int32_t Serialize(ParamArchive &archive) override {
    if (int32_t error = GameData::Serialize(archive))
      return error;
    NetworkId id = object.IsNull() ? NetworkId() : object->GetNetworkId();
    if (int32_t error = archive.Serialize("creator", id.creator, 1))
      return error;
    if (int32_t error = archive.Serialize("id", id.id, 1))
      return error;
    if (!archive.IsSaving() && archive.GetPass() == 1) {
      object = nullptr;
      for (NetworkObject *known : Known())
        if (known->GetNetworkId().creator == id.creator && known->GetNetworkId().id == id.id)
          object = known;
    }
    return 0;
  }
  // The things loaded values may name (not owned).
  static std::vector<NetworkObject *> &Known() {
    static std::vector<NetworkObject *> known;
    return known;
  }

  const GameTypeType *_type;
  Ref<NetworkObject> object;
};

inline GameData *CreateTestObject(ParamArchive *archive);
inline GameData *CreateTestGroup(ParamArchive *archive);
inline GameData *CreateTestTeamMember(ParamArchive *archive);
inline const GameTypeType TestObjectType = {"OBJECT", &CreateTestObject, "Object", 100};
inline const GameTypeType TestGroupType = {"GROUP", &CreateTestGroup, "Group", 101};
inline const GameTypeType TestTeamMemberType = {"TEAM_MEMBER", &CreateTestTeamMember, "Team member",
                                                102};
inline GameData *CreateTestObject(ParamArchive *) {
  return new TestReferenceData(&TestObjectType, nullptr);
}
inline GameData *CreateTestGroup(ParamArchive *) {
  return new TestReferenceData(&TestGroupType, nullptr);
}
inline GameData *CreateTestTeamMember(ParamArchive *) {
  return new TestReferenceData(&TestTeamMemberType, nullptr);
}

// The script engine of the tests, installed as the client's while it lives, with the script
// machine, the binary archive hooks and the mission namespace.
class TestScriptEngine {
public:
  TestScriptEngine() {
    InitConfigStatics();
    InstallParamClassDbHook();
    InitScriptMachine(state);
    state.AddType(&TestObjectType);
    state.AddType(&TestGroupType);
    state.AddType(&TestTeamMemberType);
    mission = new GameDataNamespace(&state, RefString("mission"), false, false);
    SetClientScriptState(&state);
  }
  ~TestScriptEngine() {
    SetClientScriptState(nullptr);
    TestReferenceData::Known().clear();
  }
  TestScriptEngine(const TestScriptEngine &) = delete;
  TestScriptEngine &operator=(const TestScriptEngine &) = delete;

  GameValue Get(const char *name) { return state.VarGet(name, mission.GetRef()); }
  void Set(const char *name, const GameValue &value) {
    state.VarSet(name, value, false, false, mission.GetRef());
  }
  // Compiled code of the text, in the mission namespace.
  GameValue Code(const char *text) {
    return GameValue(new GameDataCode(state, RefString(text), mission.GetRef()));
  }
  static GameValue Reference(const GameTypeType &type, NetworkObject *object) {
    return GameValue(new TestReferenceData(&type, object));
  }

  GameState state;
  Ref<GameDataNamespace> mission;
};

// Game services that record what the chat, radio, variables and events reach.
class SharedServices : public ChatServices {
public:
  struct Line {
    int32_t channel;
    std::string label;
    std::string text;
    // `ChatList::Add` with a sender unit (else `ChatList::AddLine` or a plain line).
    NetworkObject *sender;
    bool highlighted;
    bool alwaysShown;
  };

  void AddChatLine(int32_t channel, const RefString &name, const RefString &text) override {
    ChatServices::AddChatLine(channel, name, text);
    chat.push_back({channel, name.Data(), text.Data(), nullptr, false, false});
  }
  void ChatListAdd(int32_t channel, AIBrain *sender, const RefString &text, bool highlighted,
                   bool alwaysShown) override {
    chat.push_back({channel, "", text.Data(), sender, highlighted, alwaysShown});
  }
  void ChatListAddLine(int32_t channel, const RefString &label, const RefString &text,
                       bool highlighted, bool alwaysShown) override {
    chat.push_back({channel, label.Data(), text.Data(), nullptr, highlighted, alwaysShown});
  }
  void PlayChatSound(const SoundPars &sound) override { sounds.push_back(sound.name.Data()); }
  Person *GetRealPlayer() override { return player; }
  AIBrain *GetPersonBrain(Person *person) override {
    return person != nullptr && person == player ? playerBrain : nullptr;
  }
  Person *GetBrainPerson(AIBrain *brain) override {
    return brain != nullptr ? senderPerson : nullptr;
  }
  RefString GetPersonName(Person *person) override {
    return person != nullptr ? RefString("Speaker") : RefString();
  }
  RadioChannel *GetRadioChannel(AIBrain *brain, int32_t channel) override {
    radioChannelsAsked.push_back(channel);
    return brain != nullptr && hasRadio ? reinterpret_cast<RadioChannel *>(&radioToken) : nullptr;
  }
  void SayRadioSentence(RadioChannel *channel, AIBrain *sender,
                        const RadioSentence &sentence) override {
    (void)channel;
    spoken.push_back({sender, sentence.text.Data(), sentence.words.Size()});
  }
  void SayRadioWave(RadioChannel *channel, const RefString &wave, AIBrain *sender,
                    const RefString &senderName, const RefString &speakerName,
                    float duration) override {
    (void)channel, (void)sender;
    waves.push_back(std::string(wave.Data()) + "|" + senderName.Data() + "|" + speakerName.Data() +
                    "|" + std::to_string(duration));
  }
  GameDataNamespace *MissionNamespace() override {
    return engine != nullptr ? engine->mission.GetRef() : nullptr;
  }
  NetworkObject *ValueToNetworkObject(const GameValue &value) override {
    auto *data = dynamic_cast<TestReferenceData *>(value.GetHeldData());
    return data != nullptr ? data->object.GetRef() : nullptr;
  }
  GameValue NetworkObjectToValue(const GameTypeType *type, NetworkObject *object) override {
    return GameValue(new TestReferenceData(type, object));
  }
  GameVarSpace *GetGroupVars(AIGroup *group) override {
    return group != nullptr ? &groupVars : nullptr;
  }
  GameVarSpace *GetTeamMemberVars(AITeamMember *member) override {
    return member != nullptr ? &memberVars : nullptr;
  }
  void SetMPEventHandlers(EntityAI *vehicle, int32_t event,
                          const AutoArray<RefString> &handlers) override {
    handlerLists.push_back({vehicle, event, handlers.Size()});
  }
  void RunMPEventHandlers(EntityAI *vehicle, int32_t event, const GameValue &parameters) override {
    events.push_back({vehicle, event, parameters.GetText().Data()});
  }
  RefString DifficultyName(int32_t index) override {
    static const char *const Names[] = {"Recruit", "Regular", "Veteran"};
    return index >= 0 && index < 3 ? RefString(Names[index]) : RefString();
  }
  int32_t CurrentDifficulty() override { return difficulty; }
  void SetGameClock(const uint8_t *content, int32_t size) override {
    clocks.push_back(std::vector<uint8_t>(content, content + size));
  }

  struct Spoken {
    AIBrain *sender;
    std::string wordsClass;
    int32_t words;
  };
  struct HandlerList {
    EntityAI *vehicle;
    int32_t event;
    int32_t count;
  };
  struct Event {
    EntityAI *vehicle;
    int32_t event;
    std::string parameters;
  };
  TestScriptEngine *engine = nullptr;
  std::vector<Line> chat;
  std::vector<std::string> sounds;
  Person *player = nullptr;
  AIBrain *playerBrain = nullptr;
  Person *senderPerson = nullptr;
  bool hasRadio = true;
  int32_t radioToken = 0;
  std::vector<int32_t> radioChannelsAsked;
  std::vector<Spoken> spoken;
  std::vector<std::string> waves;
  GameVarSpace groupVars{false};
  GameVarSpace memberVars{false};
  std::vector<HandlerList> handlerLists;
  std::vector<Event> events;
  int32_t difficulty = 1;
  std::vector<std::vector<uint8_t>> clocks;
};

// The client with the members of chat, variables and administration published.
class SharedClient : public TestClient {
public:
  using NetworkClientImpl::_admin;
  using NetworkClientImpl::_adminVoted;
  using NetworkClientImpl::_chatSound;
  using NetworkClientImpl::_gameMaster;
  using NetworkClientImpl::_gameTimeOffset;
  using NetworkClientImpl::_identities;
  using NetworkClientImpl::_missionList;
  using NetworkClientImpl::_missionListShown;
  using NetworkClientImpl::_nextId;
  using NetworkClientImpl::_pendingPublicVariables;
  using NetworkClientImpl::_timeOrigin;
  using NetworkClientImpl::_transferPacing;
  using TestClient::TestClient;
};

// The fixture: the script engine, the services and a client with the server's formats and a
// transport, in "SELECTING MISSION" / "CONNECTED".
class SharedTest : public MessageTest {
protected:
  void SetUp() override {
    MessageTest::SetUp();
    services.engine = &engine;
  }
  SharedClient &MakeSharedClient() {
    auto *made = new SharedClient(&manager);
    client = made;
    made->UseTransport();
    GiveAllFormats(*made);
    made->_serverState = NGSSelectingMission;
    made->_clientState = NCSConnected;
    return *made;
  }
  // The payload written into a new message of its type, handed to the client as from the
  // server.
  template <class Message, class Payload> void Deliver(NetworkClientImpl &c, Payload &payload) {
    Ref<NetworkMessage> message = NewMessage<Message>();
    NetworkMessageContext context(message.GetRef(), &c, true);
    ASSERT_FALSE(TransferResult::Stops(payload.TransferMsg(context)));
    c.OnMessage(ServerPlayerId, message.GetRef(), Message::TypeId);
  }

  TestScriptEngine engine;
  SharedServices services;
};

inline std::vector<uint8_t> ToVector(const AutoArray<uint8_t> &bytes) {
  return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
}

// Bytes from a text of hexadecimal digits (blanks ignored).
inline std::vector<uint8_t> Hex(const char *text) {
  std::vector<uint8_t> bytes;
  int32_t high = -1;
  for (const char *p = text; *p != 0; ++p) {
    int32_t digit = -1;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    if (digit < 0)
      continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(uint8_t(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

} // namespace clienttest
