// Shared variables and multiplayer events of the client: what the senders send (and keep
// pending), what the receivers set and run in which states, and the saved game's share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/client/client_shared_test_support.h"
#include "network/payload/families/variable_messages.h"

namespace {

using clienttest::Hex;
using clienttest::Queued;
using clienttest::SharedClient;
using clienttest::TestScriptEngine;
using clienttest::ToVector;
using testkit::LogChannel;

class VariablesTest : public clienttest::SharedTest {
protected:
  SharedClient &MakePlayingClient(int32_t state = NCSBriefingRead) {
    SharedClient &c = MakeSharedClient();
    c._clientState = state;
    return c;
  }
  std::vector<std::string> QueuedPublicNames(SharedClient &c) {
    std::vector<std::string> names;
    for (NetworkMessagePublicVariable *message : Queued<NetworkMessagePublicVariable>(c))
      names.push_back(message->name.Data());
    return names;
  }
  std::vector<std::string> Pending(SharedClient &c) {
    std::vector<std::string> names;
    for (const RefString &name : c._pendingPublicVariables)
      names.push_back(name.Data());
    return names;
  }
  void DeliverPublic(SharedClient &c, const char *name, const std::vector<uint8_t> &value) {
    PublicVariableMessage message;
    message.name = RefString(name);
    message.value.Copy(value.data(), int32_t(value.size()));
    Deliver<NetworkMessagePublicVariable>(c, message);
  }
};

TEST_F(VariablesTest, PublicVariableSendsTheEncodedValue) {
  SharedClient &c = MakePlayingClient(NCSLoggedIn);
  engine.Set("score", GameValue(5.0f));
  engine.Set("title", GameValue(RefString("abc")));
  c.PublicVariable(RefString("score"));
  c.PublicVariable(RefString("title"));
  // Undefined and nil values send nothing.
  c.PublicVariable(RefString("missing"));
  engine.Set("empty", GameValue(new GameDataNil(GameScalar)));
  c.PublicVariable(RefString("empty"));

  const std::vector<NetworkMessagePublicVariable *> sent = Queued<NetworkMessagePublicVariable>(c);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_STREQ(sent[0]->name.Data(), "score");
  EXPECT_EQ(ToVector(sent[0]->value), Hex("06000000 5343414c4152 0000a040"));
  EXPECT_EQ(ToVector(sent[1]->value), Hex("06000000 535452494e47 616263"));
  EXPECT_TRUE(c.Transport()->sent.empty());
}

TEST_F(VariablesTest, AThingWithoutNetworkIdIsPending) {
  Ref<testkit::TestWorld<Object>> vehicle = new testkit::TestWorld<Object>(0, 0);
  Ref<testkit::TestWorld<Object>> registered = new testkit::TestWorld<Object>(3, 4);
  engine.Set("car", TestScriptEngine::Reference(clienttest::TestObjectType, vehicle.GetRef()));
  engine.Set("truck", TestScriptEngine::Reference(clienttest::TestObjectType, registered.GetRef()));
  engine.Set("nothing", TestScriptEngine::Reference(clienttest::TestObjectType, nullptr));

  struct Case {
    int32_t state;
    std::vector<std::string> sent;
  } cases[] = {
      {NCSMissionReceived, {"truck", "nothing"}},
      {NCSGameLoaded, {"car", "truck", "nothing"}},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.state);
    SharedClient &c = MakePlayingClient(item.state);
    for (const char *name : {"car", "truck", "nothing"})
      c.PublicVariable(RefString(name));
    EXPECT_EQ(QueuedPublicNames(c), item.sent);
    EXPECT_EQ(Pending(c), std::vector<std::string>{"car"});
    if (item.state == NCSGameLoaded) {
      // The receivers get the null object until it is sent again.
      EXPECT_EQ(ToVector(Queued<NetworkMessagePublicVariable>(c)[0]->value),
                Hex("06000000 4f424a454354 00000000 00000000"));
    }
    delete client;
    client = nullptr;
  }
}

TEST_F(VariablesTest, FlushSendsThePendingOnceAndEmptiesTheList) {
  SharedClient &c = MakePlayingClient(NCSGameLoaded);
  Ref<testkit::TestWorld<Object>> vehicle = new testkit::TestWorld<Object>(0, 0);
  engine.Set("car", TestScriptEngine::Reference(clienttest::TestObjectType, vehicle.GetRef()));
  engine.Set("score", GameValue(1.0f));
  c._pendingPublicVariables.Add(RefString("car"));
  c._pendingPublicVariables.Add(RefString("score"));
  c.FlushPublicVariables();
  // Still without an id during the flush: sent, but not kept for another flush.
  EXPECT_EQ(QueuedPublicNames(c), (std::vector<std::string>{"car", "score"}));
  EXPECT_TRUE(Pending(c).empty());
  vehicle->networkId = NetworkId{3, 9};
  c._pendingPublicVariables.Add(RefString("car"));
  c.ClearQueues();
  c.FlushPublicVariables();
  ASSERT_EQ(QueuedPublicNames(c), std::vector<std::string>{"car"});
  EXPECT_EQ(ToVector(Queued<NetworkMessagePublicVariable>(c)[0]->value),
            Hex("06000000 4f424a454354 03000000 09000000"));
}

TEST_F(VariablesTest, ReceivedPublicVariablesAreSetInTheirStatesOnly) {
  struct Case {
    int32_t state;
    bool set;
  } cases[] = {
      {NCSRoleAssigned, false},   {NCSMissionReceived, true}, {NCSGameLoaded, true},
      {NCSBriefingShown, true},   {NCSBriefingRead, true},    {NCSGameFinished, false},
      {NCSDebriefingRead, false},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.state);
    SharedClient &c = MakePlayingClient(item.state);
    engine.Set("score", GameValue(1.0f));
    engine.Set("seen", GameValue(0.0f));
    c.AddPublicVariableEventHandler(RefString("score"), engine.Code("seen = seen + 1"));
    DeliverPublic(c, "score", Hex("06000000 5343414c4152 0000a040"));
    EXPECT_EQ(engine.Get("score").GetScalar(), item.set ? 5.0f : 1.0f);
    EXPECT_EQ(engine.Get("seen").GetScalar(), item.set ? 1.0f : 0.0f);
    delete client;
    client = nullptr;
  }
}

TEST_F(VariablesTest, TheHandlerRunsForTheNameInAnyCase) {
  SharedClient &c = MakePlayingClient();
  c.AddPublicVariableEventHandler(RefString("MyVar"), engine.Code("received = _this"));
  DeliverPublic(c, "myvar", Hex("06000000 535452494e47 616263"));
  EXPECT_STREQ(engine.Get("myvar").GetString().Data(), "abc");
  EXPECT_STREQ(engine.Get("received").GetText().Data(), "[\"myvar\",\"abc\"]");
  // A later handler of the same name replaces the earlier.
  c.AddPublicVariableEventHandler(RefString("MYVAR"), engine.Code("other = _this select 0"));
  EXPECT_EQ(c._publicVariableEvents.Size(), 1);
  engine.Set("received", GameValue(0.0f));
  DeliverPublic(c, "MyVar", Hex("06000000 5343414c4152 0000a040"));
  EXPECT_EQ(engine.Get("received").GetScalar(), 0.0f);
}

TEST_F(VariablesTest, AValueThatCannotBeDecodedChangesNothing) {
  SharedClient &c = MakePlayingClient();
  engine.Set("score", GameValue(1.0f));
  engine.Set("seen", GameValue(0.0f));
  c.AddPublicVariableEventHandler(RefString("score"), engine.Code("seen = 1"));
  DeliverPublic(c, "score", Hex("04000000 4e4f4e45 00"));
  DeliverPublic(c, "score", Hex("feffffff"));
  EXPECT_EQ(engine.Get("score").GetScalar(), 1.0f);
  EXPECT_EQ(engine.Get("seen").GetScalar(), 0.0f);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Unknown variable type NONE"});
}

TEST_F(VariablesTest, ObjectAndGroupVariables) {
  SharedClient &c = MakePlayingClient();
  Ref<testkit::TestWorld<EntityAI>> vehicle = new testkit::TestWorld<EntityAI>(3, 4);
  Ref<testkit::TestWorld<AIGroup>> group = new testkit::TestWorld<AIGroup>(3, 5);
  c.AddRemoteObject(NetworkId{3, 4}, vehicle.GetRef());
  c.AddRemoteObject(NetworkId{3, 5}, group.GetRef());

  // Sending: the value of the space, nil as no bytes, an undefined one not at all.
  vehicle->GetVars()->VarSet("fuel", GameValue(5.0f), false);
  vehicle->GetVars()->VarSet("gone", GameValue(new GameDataNil(GameAny)), false);
  c.ObjectSetVariable(vehicle.GetRef(), RefString("fuel"));
  c.ObjectSetVariable(vehicle.GetRef(), RefString("gone"));
  c.ObjectSetVariable(vehicle.GetRef(), RefString("undefined"));
  c.ObjectSetVariable(nullptr, RefString("fuel"));
  services.groupVars.VarSet("orders", GameValue(RefString("hold")), false);
  c.GroupSetVariable(group.GetRef(), RefString("orders"));
  c.GroupSetVariable(nullptr, RefString("orders"));
  const std::vector<NetworkMessageObjectSetVariable *> objects =
      Queued<NetworkMessageObjectSetVariable>(c);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->object.id, 4);
  EXPECT_EQ(ToVector(objects[0]->value), Hex("06000000 5343414c4152 0000a040"));
  EXPECT_EQ(objects[1]->value.Size(), 0);
  const std::vector<NetworkMessageGroupSetVariable *> groups =
      Queued<NetworkMessageGroupSetVariable>(c);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->group.id, 5);
  EXPECT_EQ(ToVector(groups[0]->value), Hex("06000000 535452494e47 686f6c64"));

  // Receiving: set in the thing's space; an empty value makes it nil.
  ObjectSetVariableMessage object;
  object.object = vehicle.GetRef();
  object.name = RefString("speed");
  const std::vector<uint8_t> seven = Hex("06000000 5343414c4152 0000e040");
  object.value.Copy(seven.data(), int32_t(seven.size()));
  Deliver<NetworkMessageObjectSetVariable>(c, object);
  GameValue value;
  ASSERT_TRUE(vehicle->GetVars()->VarGet("speed", value));
  EXPECT_EQ(value.GetScalar(), 7.0f);

  services.groupVars.VarSet("orders", GameValue(RefString("hold")), false);
  GroupSetVariableMessage nil;
  nil.group = group.GetRef();
  nil.name = RefString("orders");
  Deliver<NetworkMessageGroupSetVariable>(c, nil);
  ASSERT_TRUE(services.groupVars.VarGet("orders", value));
  EXPECT_TRUE(value.IsNil());
}

TEST_F(VariablesTest, TeamMemberVariables) {
  SharedClient &c = MakePlayingClient();
  Ref<testkit::TestWorld<AITeamMember>> member = new testkit::TestWorld<AITeamMember>(3, 6);
  c.AddRemoteObject(NetworkId{3, 6}, member.GetRef());
  services.memberVars.VarSet("task", GameValue(true), false);
  c.TeamMemberSetVariable(member.GetRef(), RefString("task"));
  c.TeamMemberSetVariable(member.GetRef(), RefString("undefined"));
  const std::vector<NetworkMessageTeamMemberSetVariable *> sent =
      Queued<NetworkMessageTeamMemberSetVariable>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->creator, 3);
  EXPECT_EQ(sent[0]->id, 6);
  EXPECT_EQ(ToVector(sent[0]->value), Hex("04000000 424f4f4c 01"));

  TeamMemberSetVariableMessage received;
  received.creator = 3;
  received.id = 6;
  received.name = RefString("rank");
  const std::vector<uint8_t> two = Hex("06000000 5343414c4152 00000040");
  received.value.Copy(two.data(), int32_t(two.size()));
  Deliver<NetworkMessageTeamMemberSetVariable>(c, received);
  // An unknown member drops the message.
  received.id = 7;
  received.name = RefString("lost");
  Deliver<NetworkMessageTeamMemberSetVariable>(c, received);
  GameValue value;
  ASSERT_TRUE(services.memberVars.VarGet("rank", value));
  EXPECT_EQ(value.GetScalar(), 2.0f);
  EXPECT_FALSE(services.memberVars.VarGet("lost", value));
}

TEST_F(VariablesTest, MultiplayerEvents) {
  SharedClient &c = MakePlayingClient();
  Ref<testkit::TestWorld<EntityAI>> vehicle = new testkit::TestWorld<EntityAI>(3, 4);
  c.AddRemoteObject(NetworkId{3, 4}, vehicle.GetRef());
  clienttest::TestReferenceData::Known().push_back(vehicle.GetRef());

  AutoArray<RefString> handlers;
  handlers.Add(RefString("hint 'killed'"));
  handlers.Add(RefString("hint 'again'"));
  c.VehMPEventHandlers(vehicle.GetRef(), 0, handlers);
  GameArrayType parameters;
  parameters.Add(TestScriptEngine::Reference(clienttest::TestObjectType, vehicle.GetRef()));
  parameters.Add(GameValue(2.0f));
  c.VehMPEvent(1, GameValue(parameters));
  const std::vector<NetworkMessageVehMPEventHandlers *> lists =
      Queued<NetworkMessageVehMPEventHandlers>(c);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->vehicle.id, 4);
  EXPECT_EQ(lists[0]->handlers.Size(), 2);
  const std::vector<NetworkMessageVehMPEvent *> fired = Queued<NetworkMessageVehMPEvent>(c);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0]->eventNum, 1);

  for (int32_t event : {-1, 0, 2, 3}) {
    SCOPED_TRACE(event);
    services.handlerLists.clear();
    services.events.clear();
    VehMPEventHandlersMessage list;
    list.vehicle = LockedObjectLink(vehicle.GetRef());
    list.eventNum = event;
    list.handlers = handlers;
    Deliver<NetworkMessageVehMPEventHandlers>(c, list);
    VehMPEventMessage fire;
    fire.eventNum = event;
    fire.pars = fired[0]->pars;
    Deliver<NetworkMessageVehMPEvent>(c, fire);
    const bool known = event >= 0 && event <= 2;
    ASSERT_EQ(services.handlerLists.size(), known ? 1u : 0u);
    ASSERT_EQ(services.events.size(), known ? 1u : 0u);
    if (!known)
      continue;
    EXPECT_EQ(services.handlerLists[0].vehicle, vehicle.GetRef());
    EXPECT_EQ(services.handlerLists[0].count, 2);
    EXPECT_EQ(services.events[0].vehicle, vehicle.GetRef());
    EXPECT_EQ(services.events[0].event, event);
    EXPECT_EQ(services.events[0].parameters, "[3:4,2]");
  }

  // Parameters that are no array of a vehicle run nothing.
  services.events.clear();
  for (const GameValue &bad :
       {GameValue(2.0f), GameValue(GameArrayType()), GameValue(parameters[1].GetData())}) {
    VehMPEventMessage fire;
    fire.eventNum = 0;
    ASSERT_TRUE(EncodeScriptValue(bad, fire.pars));
    Deliver<NetworkMessageVehMPEvent>(c, fire);
  }
  EXPECT_TRUE(services.events.empty());
}

TEST_F(VariablesTest, SerializeRoundTripsTheIdCounterAndTheHandlers) {
  SharedClient &saved = MakePlayingClient();
  saved._nextId = 42;
  saved.AddPublicVariableEventHandler(RefString("alpha"), engine.Code("a = 1"));
  saved.AddPublicVariableEventHandler(RefString("bravo"), engine.Code("b = 2"));
  ParamArchiveSave saving(1);
  ASSERT_EQ(saved.Serialize(saving), 0);
  QOStrStream out;
  ASSERT_TRUE(saving.Save(out, false));
  const std::string text(out.GetData(), size_t(out.GetLength()));
  EXPECT_NE(text.find("nextId=42;"), std::string::npos) << text;
  EXPECT_NE(text.find("class Item0"), std::string::npos) << text;
  EXPECT_NE(text.find("class Item1"), std::string::npos) << text;
  delete client;
  client = nullptr;

  SharedClient &loaded = MakePlayingClient();
  loaded.AddPublicVariableEventHandler(RefString("ALPHA"), engine.Code("old = 1"));
  loaded.AddPublicVariableEventHandler(RefString("charlie"), engine.Code("c = 3"));
  QIStrStream in(out.GetData(), out.GetLength());
  ParamArchiveLoad loading;
  ASSERT_TRUE(loading.Load(in, false));
  loading.SetPass(1);
  ASSERT_EQ(loaded.Serialize(loading), 0);
  // The second pass reads the counter again and nothing else.
  loading.SetPass(2);
  ASSERT_EQ(loaded.Serialize(loading), 0);
  EXPECT_EQ(loaded._nextId, 42);
  ASSERT_EQ(loaded._publicVariableEvents.Size(), 3);
  EXPECT_STREQ(loaded._publicVariableEvents[0].name.Data(), "alpha");
  EXPECT_STREQ(loaded._publicVariableEvents[0].code.GetString().Data(), "a = 1");
  EXPECT_STREQ(loaded._publicVariableEvents[1].name.Data(), "charlie");
  EXPECT_STREQ(loaded._publicVariableEvents[2].name.Data(), "bravo");
  EXPECT_STREQ(loaded._publicVariableEvents[2].code.GetString().Data(), "b = 2");
}

} // namespace
