// The client's dispatcher: which part owns each type, the types no client handles, the drop
// while the server state is "NONE", the refusal of types without a format, and the AI structure
// watch in "BRIEFING READ".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "network/client/client_message_test_support.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/payload/session_messages.h"

namespace {

using clienttest::DispatchClient;
using clienttest::MessageTest;
using testkit::LogChannel;
using Part = NetworkClientImpl::MessagePart;

class ClientDispatch : public MessageTest {};

// The routing of the types to the parts of the client, by part.
const std::map<Part, std::vector<int32_t>> &Routing() {
  static const std::map<Part, std::vector<int32_t>> routing = {
      {Part::Component, {127, 244}},
      {Part::Formats, {1}},
      {Part::Session,
       {4, 5, 6, 7, 8, 15, 17, 18, 136, 153, 180, 188, 195, 212, 219, 240, 245, 252}},
      {Part::Administration, {118, 194}},
      {Part::Creation, {66, 68, 71,  74,  76,  77,  78,  79,  81,  84, 88,
                        90, 92, 126, 148, 181, 186, 187, 192, 201, 267}},
      {Part::Replication,
       {67,  69,  72,  73,  75,  80,  82,  85,  87,  89,  91,  93,  94,  95,  96,  97,  98,  100,
        101, 103, 104, 106, 108, 110, 111, 115, 121, 124, 125, 137, 140, 149, 202, 225, 246, 268,
        70,  99,  102, 105, 107, 109, 112, 116, 122, 203, 247, 61,  64,  65,  123, 146}},
      {Part::ObjectEvents, {46, 47, 63, 204, 139, 152, 190}},
      {Part::GroupRequests, {35, 36, 117, 131, 132, 133, 261, 269}},
      {Part::DamageRequests, {24, 25, 30, 31, 37, 38, 39, 189, 220, 257}},
      {Part::TargetRequests, {62, 128, 130, 138, 141, 142, 143, 144, 145, 185, 258, 259, 260}},
      {Part::VehicleCommands, {52, 53, 54, 55, 56, 57, 58, 59, 60, 182, 183, 184}},
      {Part::Cargo, {40, 41, 42, 43, 44, 45, 264, 265, 266}},
      {Part::Gear, {154, 155, 156, 157, 158, 159, 160, 161, 162, 251, 253, 254, 255}},
      {Part::EquipmentPool, {167, 168, 169, 173, 174, 175, 176}},
      {Part::Conversation, {230}},
      {Part::Chat, {12, 13, 14, 191}},
      {Part::Variables, {10, 11, 231, 235, 262, 263}},
      {Part::Planning, {48, 49, 129, 213, 214, 215, 216, 217, 218, 232, 248, 249, 256}},
      {Part::Respawn, {134, 135}},
      {Part::TeamSwitch, {227, 228, 229}},
      {Part::GetInOut, {26, 27, 28, 29, 221, 222}},
      {Part::JoinUnit, {147}},
      {Part::Identities, {2, 9, 16, 20, 22}},
      {Part::CustomFiles, {237, 239}},
      {Part::Signatures, {119, 196, 197, 198, 271}},
      {Part::Voice, {210, 211}},
      {Part::Attach, {32, 33, 34, 50, 51, 163, 233, 234}},
      // Sent by the client, nested in other messages, or read by the server only.
      {Part::None,
       {0,   3,   19,  21,  23,  83,  86,  113, 114, 120, 150, 151, 164, 165, 166, 170, 171, 172,
        177, 178, 179, 193, 199, 200, 209, 223, 224, 236, 238, 241, 242, 243, 250, 270, 272}},
  };
  return routing;
}

TEST_F(ClientDispatch, EveryTypeBelongsToItsPart) {
  std::map<int32_t, Part> expected;
  for (const auto &[part, types] : Routing())
    for (int32_t type : types) {
      EXPECT_EQ(expected.count(type), 0u) << "listed twice: " << type;
      expected[type] = part;
    }
  // Ids 205-208 and 226 are reserved: no message has them.
  for (int32_t type : {205, 206, 207, 208, 226})
    expected[type] = Part::None;
  ASSERT_EQ(expected.size(), 273u);
  for (int32_t type = 0; type <= 272; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(NetworkClientImpl::GetMessagePart(type), expected.at(type));
  }
  EXPECT_EQ(NetworkClientImpl::GetMessagePart(-1), Part::None);
  EXPECT_EQ(NetworkClientImpl::GetMessagePart(273), Part::None);
}

TEST_F(ClientDispatch, TypesWithoutHandlerAreReportedAndOthersReachTheirPart) {
  DispatchClient &c = MakeDispatchClient();
  for (const auto &[part, types] : Routing()) {
    // The parts built here act on their messages; their own tests show what they do.
    if (part == Part::Component || part == Part::Formats || part == Part::Session ||
        part == Part::Voice)
      continue;
    for (int32_t type : types) {
      SCOPED_TRACE(type);
      log.Clear();
      c.parts.clear();
      Ref<NetworkMessage> message = CreateNetworkMessage(type);
      ASSERT_TRUE(message.NotNull());
      c.OnMessage(ServerPlayerId, message.GetRef(), type);
      if (part == Part::None) {
        EXPECT_EQ(log.Lines(LogChannel::Report),
                  std::vector<std::string>{"Client: Unhandled user message Type_" +
                                           std::to_string(type)});
        EXPECT_TRUE(c.parts.empty());
      } else {
        EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
        EXPECT_EQ(c.parts, (std::vector<std::pair<Part, int32_t>>{{part, type}}));
      }
    }
  }
}

TEST_F(ClientDispatch, AFormatMessageIsTakenBeforeAnyFormatAndTypeFiveIsNot) {
  DispatchClient &c = MakeDispatchClient(false);
  Ref<NetworkMessage> state = clienttest::NewMessage<NetworkMessageClientState>();
  clienttest::As<NetworkMessageClientState>(state).clientState = NCSLoggedIn;
  Deliver(c, state);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Client: Bad message 5(Type_5) format"});
  EXPECT_EQ(c._clientState, NCSConnected);

  log.Clear();
  Deliver(c, clienttest::OwnFormatMessage(c, 5));
  EXPECT_EQ(c.GetFormatCount(), 2);
  Deliver(c, state);
  EXPECT_EQ(c._clientState, NCSLoggedIn);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ClientDispatch, WhileTheServerStateIsNoneEvenAFormatIsDroppedSilently) {
  DispatchClient &c = MakeDispatchClient(false);
  c._serverState = NGSNone;
  log.Clear();
  Deliver(c, clienttest::OwnFormatMessage(c, 10));
  Ref<NetworkMessage> last = CreateNetworkMessage(272);
  c.OnMessage(ServerPlayerId, last.GetRef(), 272);
  EXPECT_EQ(c.GetFormatCount(), 0);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ClientDispatch, ClientInfoOfAnotherPlayerPlacesHisVoiceAndTheOwnKindIsUnexpected) {
  DispatchClient &c = MakeDispatchClient();
  manager.Attach(nullptr, &c);
  SetNetworkManager(&manager);
  Ref<NetworkMessage> info = CreateNetworkMessage(NetworkMessageUpdateClientInfoDpid::TypeId);
  auto &fields = static_cast<NetworkMessageUpdateClientInfoDpid &>(*info);
  fields.dpnid = 14;
  fields.cameraPosition = Vector3(1, 2, 3);
  c.OnMessage(ServerPlayerId, info.GetRef(), NetworkMessageUpdateClientInfoDpid::TypeId);
  ASSERT_EQ(c.speakers.size(), 1u);
  EXPECT_EQ(c.speakers[0].player, 14);
  EXPECT_EQ(c.speakers[0].position.y, 2.0f);
  EXPECT_EQ(c.speakers[0].speed, 0.0f);

  Ref<NetworkMessage> own = CreateNetworkMessage(127);
  c.OnMessage(ServerPlayerId, own.GetRef(), 127);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Unexpected on client"});
  EXPECT_EQ(c.speakers.size(), 1u);
  SetNetworkManager(nullptr);
}

// Centers for every side whose structure checks answer from a list, counting the checks.
class StructureServices : public clienttest::RecordingServices {
public:
  bool GetCenter(int32_t side, ClientCenterObjects &out) override {
    (void)out;
    return side == 0;
  }
  bool CheckCenterStructure(int32_t side) override {
    (void)side;
    const bool answer = checks < int32_t(answers.size()) ? answers[size_t(checks)] : true;
    ++checks;
    return answer;
  }
  std::vector<bool> answers;
  int32_t checks = 0;
};

std::vector<std::string> DiagLines;

TEST_F(ClientDispatch, TheStructureIsWatchedOnlyInBriefingRead) {
  StructureServices services;
  SetNetworkDiagLogObserver([](const char *line) { DiagLines.push_back(line); });
  DiagLines.clear();
  DispatchClient &c = MakeDispatchClient();

  Ref<NetworkMessage> chat = CreateNetworkMessage(12);
  c._clientState = NCSMissionReceived;
  c.OnMessage(ServerPlayerId, chat.GetRef(), 12);
  EXPECT_EQ(services.checks, 0);

  // Consistent before, broken after the message: reported once with a dump.
  c._clientState = NCSBriefingRead;
  services.answers = {true, false};
  c.OnMessage(ServerPlayerId, chat.GetRef(), 12);
  EXPECT_EQ(services.checks, 2);
  ASSERT_FALSE(DiagLines.empty());
  EXPECT_EQ(DiagLines[0], "Client: error in structure after message Type_12");

  // Already broken before: nothing new to report.
  DiagLines.clear();
  services.checks = 0;
  services.answers = {false, false};
  c.OnMessage(ServerPlayerId, chat.GetRef(), 12);
  EXPECT_EQ(services.checks, 1);
  EXPECT_TRUE(DiagLines.empty());
  SetNetworkDiagLogObserver(nullptr);
}

} // namespace
