// Voice announcements (direct connections, negotiation pairs, the observed public address), the
// scheduling of NAT negotiations so that no router takes part in two at once, the negotiation
// cookie, and the server's debug command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/payload/chat_messages.h"
#include "network/payload/network_command_content.h"
#include "network/payload/signature_messages.h"
#include "network/server/server_dispatch_test_support.h"
#include "network/server/server_tables.h"

namespace {

constexpr uint32_t RouterA = 0x0A00000Bu, RouterB = 0x0B00000Bu;

std::vector<std::string> ChatListLines;
void RecordChatList(const char *sender, const char *text) {
  ChatListLines.push_back(std::string(sender) + "|" + text);
}

// A random source that counts up.
class CountingRandom final : public ServerRandom {
public:
  float RandomValue() override { return 0.5f; }
  int32_t RandomInt() override { return next++; }
  int32_t next = 1;
};

class ServerVoice : public dispatchtest::DispatchTest {
protected:
  void SetUp() override {
    DispatchTest::SetUp();
    server->SetRandom(&random);
    ChatListLines.clear();
    SetServerChatListSink(RecordChatList);
  }
  void TearDown() override {
    SetServerChatListSink(nullptr);
    server->SetRandom(nullptr);
    DispatchTest::TearDown();
  }
  // A logged-in player the transport saw at the address.
  void Join(int32_t player, uint32_t observed) {
    server->OnNewPlayer(player, 0, RefString("p"), observed);
    server->FindPlayerInfo(player)->clientState = NCSLoggedIn;
    PlayerIdentity identity;
    identity.dpnid = player;
    server->GetIdentities().Add(identity);
  }
  void Announce(int32_t from, uint32_t publicAddr, uint32_t privateAddr, int32_t port = 2303,
                bool serverAcc = false) {
    AskConnectVoiceMessage ask;
    ask.publicAddr = int32_t(publicAddr);
    ask.privateAddr = int32_t(privateAddr);
    ask.voicePort = port;
    ask.serverAcc = serverAcc;
    Ref<NetworkMessage> message = CreateNetworkMessage(AskConnectVoiceMessage::TypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(ask.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), AskConnectVoiceMessage::TypeId);
  }
  void Result(int32_t from) {
    NatNegResultMessage result;
    Ref<NetworkMessage> message = CreateNetworkMessage(NatNegResultMessage::TypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(result.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), NatNegResultMessage::TypeId);
  }
  template <class Payload> std::vector<Payload> Queued(int32_t player) {
    std::vector<Payload> found;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; info != nullptr && i < info->guaranteedQueue.Size(); ++i) {
      if (info->guaranteedQueue[i].type != Payload::TypeId)
        continue;
      Payload payload;
      NetworkMessageContext context(info->guaranteedQueue[i].message.GetRef(), server, false);
      EXPECT_EQ(payload.TransferMsg(context), TransferResult::Ok);
      found.push_back(payload);
    }
    return found;
  }
  // The negotiations started since the last call: (player, peer, client index, cookie).
  std::vector<std::vector<int32_t>> Negotiations() {
    std::vector<std::vector<int32_t>> found;
    for (const NetworkPlayerInfo &info : server->GetPlayerRecords())
      for (const ConnectVoiceNatNegMessage &m : Queued<ConnectVoiceNatNegMessage>(info.dpnid))
        found.push_back({info.dpnid, m.dpnid, m.clientIndex, m.cookie});
    ClearQueues();
    return found;
  }
  std::vector<std::string> DebugTexts(int32_t admin) {
    std::vector<std::string> texts;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(admin);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i) {
      if (info->guaranteedQueue[i].type != NetworkCommandMessage::TypeId)
        continue;
      NetworkCommandMessage command;
      NetworkMessageContext context(info->guaranteedQueue[i].message.GetRef(), server, false);
      EXPECT_EQ(command.TransferMsg(context), TransferResult::Ok);
      if (command.type != NetCmdDebugAnswer)
        continue;
      NetworkCommandContent::Reader in(command.content);
      texts.emplace_back(in.ReadString().Data());
    }
    return texts;
  }

  CountingRandom random;
};

TEST_F(ServerVoice, AnnouncementsConnectDirectlyOrQueueAPair) {
  // 3 and 4 behind router A, 5 behind router B, 6 and 7 without NAT.
  Join(3, RouterA);
  Join(4, RouterA);
  Join(5, RouterB);
  Join(6, 0x0600000Bu);
  Join(7, 0x0700000Bu);
  Announce(3, RouterA, 0x0300A8C0u);
  Announce(4, RouterA, 0x0400A8C0u, 2310);
  // Same observed public address: direct, each with the other's private address.
  ASSERT_EQ(Queued<ConnectVoiceDirectMessage>(4).size(), 1u);
  EXPECT_EQ(Queued<ConnectVoiceDirectMessage>(4)[0].dpnid, 3);
  EXPECT_EQ(uint32_t(Queued<ConnectVoiceDirectMessage>(4)[0].addr), 0x0300A8C0u);
  EXPECT_EQ(Queued<ConnectVoiceDirectMessage>(4)[0].port, 2303);
  ASSERT_EQ(Queued<ConnectVoiceDirectMessage>(3).size(), 1u);
  EXPECT_EQ(uint32_t(Queued<ConnectVoiceDirectMessage>(3)[0].addr), 0x0400A8C0u);
  EXPECT_EQ(Queued<ConnectVoiceDirectMessage>(3)[0].port, 2310);
  // Different publics: a pair for each, nothing direct.
  ClearQueues();
  Announce(5, RouterB, 0x0500A8C0u);
  EXPECT_TRUE(Queued<ConnectVoiceDirectMessage>(5).empty());
  EXPECT_EQ(server->GetPeerToPeer().GetWaitingPairCount(), 2);
  // Both without NAT: direct, with the private (equal to the public) address.
  Announce(6, 0x0600000Bu, 0x0600000Bu);
  ClearQueues();
  Announce(7, 0x0700000Bu, 0x0700000Bu);
  ASSERT_EQ(Queued<ConnectVoiceDirectMessage>(7).size(), 1u);
  EXPECT_EQ(Queued<ConnectVoiceDirectMessage>(7)[0].dpnid, 6);
  EXPECT_EQ(uint32_t(Queued<ConnectVoiceDirectMessage>(7)[0].addr), 0x0600000Bu);
  // An unknown sender is ignored.
  Announce(9, RouterA, RouterA);
  EXPECT_EQ(server->FindPlayerInfo(9), nullptr);
}

TEST_F(ServerVoice, AnAnnouncedThirdPartyAddressIsNeverRelayed) {
  const uint32_t victim = 0x09090909u;
  Join(3, RouterA);
  Join(4, RouterB);
  Announce(4, RouterB, 0x0400A8C0u);
  ClearQueues();
  // Player 3 claims the victim's address as both public and private: the server keeps the
  // address it saw, so he is behind router A and only a negotiation is queued.
  Announce(3, victim, victim);
  EXPECT_EQ(server->FindPlayerInfo(3)->publicAddr, RouterA);
  for (int32_t player : {3, 4})
    for (const ConnectVoiceDirectMessage &direct : Queued<ConnectVoiceDirectMessage>(player))
      EXPECT_NE(uint32_t(direct.addr), victim);
  EXPECT_EQ(server->GetPeerToPeer().GetWaitingPairCount(), 1);
  // The bot client keeps its addresses; "serverAcc" gives its public one.
  Join(LocalClientPlayerId, 0x0100007Fu);
  server->FindPlayerInfo(LocalClientPlayerId)->publicAddr = RouterB;
  server->FindPlayerInfo(LocalClientPlayerId)->privateAddr = RouterB;
  Announce(LocalClientPlayerId, victim, victim);
  EXPECT_EQ(server->FindPlayerInfo(LocalClientPlayerId)->privateAddr, RouterB);
  ClearQueues();
  Join(5, RouterB);
  Announce(5, RouterB, 0x0500A8C0u, 2303, true);
  bool toBot = false;
  for (const ConnectVoiceDirectMessage &direct : Queued<ConnectVoiceDirectMessage>(5))
    if (direct.dpnid == LocalClientPlayerId) {
      toBot = true;
      EXPECT_EQ(uint32_t(direct.addr), RouterB);
    }
  EXPECT_TRUE(toBot);
}

TEST_F(ServerVoice, NegotiationsNeverShareARouter) {
  Join(3, RouterA);
  Join(4, RouterA);
  Join(5, RouterA);
  Join(6, RouterB);
  // Players behind A do not announce a voice port, so only the pairs with B are made.
  server->GetPeerToPeer().AddPair(3, 6);
  server->GetPeerToPeer().AddPair(4, 6);
  server->GetPeerToPeer().AddPair(5, 6);
  server->GetPeerToPeer().AddPair(3, 99); // no record: not added
  EXPECT_EQ(server->GetPeerToPeer().GetWaitingPairCount(), 3);
  EXPECT_EQ(server->GetPeerToPeer().GetRouterCount(), 2);
  ClearQueues();
  server->GetPeerToPeer().Simulate();
  const int32_t cookie = MakeRandomCookie(1, 2, 3);
  EXPECT_EQ(Negotiations(),
            (std::vector<std::vector<int32_t>>{{3, 6, 0, cookie}, {6, 3, 1, cookie}}));
  server->GetPeerToPeer().Simulate();
  EXPECT_TRUE(Negotiations().empty());
  // A result frees the reporter's router; once both sides reported, the last pair (which took
  // the first one's place) starts.
  Result(3);
  server->GetPeerToPeer().Simulate();
  EXPECT_TRUE(Negotiations().empty());
  Result(6);
  server->GetPeerToPeer().Simulate();
  EXPECT_EQ(Negotiations(),
            (std::vector<std::vector<int32_t>>{{5, 6, 0, MakeRandomCookie(4, 5, 6)},
                                               {6, 5, 1, MakeRandomCookie(4, 5, 6)}}));
  // Without a result the routers are freed after 20 s.
  clock.Advance(19000 * 1000);
  server->GetPeerToPeer().Simulate();
  EXPECT_TRUE(Negotiations().empty());
  clock.Advance(1500 * 1000);
  server->GetPeerToPeer().Simulate();
  EXPECT_EQ(Negotiations().size(), 2u);
  EXPECT_EQ(server->GetPeerToPeer().GetWaitingPairCount(), 0);
  // A leaving player frees his router at once.
  server->DeletePlayer(4);
  server->GetPeerToPeer().Simulate();
  EXPECT_EQ(server->GetPeerToPeer().GetActiveCount(), 1);
  EXPECT_EQ(MakeRandomCookie(0x12345, 0x7FFF0001, 7), int32_t(0x2345u | 1u << 15 | 3u << 30));
}

TEST_F(ServerVoice, DebugCommandsSetTheOutput) {
  Join(3, RouterA);
  server->SetAdminPlayer(3, false);
  struct Case {
    const char *command;
    const char *sent;
  };
  const Case cases[] = {
      {"5000", "Debug: Interval 3600"},
      {"0.01", "Debug: Interval 0.1"},
      {"usersent", "Debug: usersent"},
      {"UserSent  off", "Debug: UserSent off"},
      {"nosuch", nullptr},
      {"off", "Debug: All off"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    ClearQueues();
    server->DebugCommand(RefString(c.command));
    std::vector<std::string> expected;
    if (c.sent != nullptr)
      expected.push_back(c.sent);
    EXPECT_EQ(DebugTexts(3), expected);
  }
  // A category without an interval starts the output 10 s later.
  server->SetDebugInterval(0);
  server->SetNextDebugTime(int32_t(GlobalTickCount()) + 50000);
  server->DebugCommand(RefString("TotalSent"));
  EXPECT_FLOAT_EQ(server->GetDebugInterval(), 10.0f);
  EXPECT_EQ(server->GetNextDebugTime(), int32_t(GlobalTickCount()) + 10000);
  EXPECT_EQ(server->GetDebugCategories().Size(), 1);
  server->DebugCommand(RefString("UserInfo"));
  server->DebugCommand(RefString("usersent"));
  ASSERT_EQ(server->GetDebugCategories().Size(), 3);
  EXPECT_EQ(server->GetDebugCategories()[1], DebugUserSent);
  server->DebugCommand(RefString("off"));
  EXPECT_EQ(server->GetNextDebugTime(), 0x7FFFFFFF);
}

TEST_F(ServerVoice, CheckFileAndTheVoiceCollection) {
  Join(3, RouterA);
  Join(4, RouterB);
  ClearQueues();
  for (const char *path : {"/etc/passwd", "\\x", "a/../b", "c:x"}) {
    SCOPED_TRACE(path);
    ChatListLines.clear();
    server->DebugCommand(RefString((std::string("checkfile ") + path).c_str()));
    EXPECT_EQ(ChatListLines,
              std::vector<std::string>{std::string("|Only relative path check allowed: ") + path});
  }
  EXPECT_TRUE(Guaranteed(IntegrityQuestionMessage::TypeId).empty());
  EXPECT_TRUE(SentAtOnce(IntegrityQuestionMessage::TypeId).empty());
  server->DebugCommand(RefString("checkfile dta\\bin.pbo"));
  std::set<int32_t> asked = Guaranteed(IntegrityQuestionMessage::TypeId);
  for (int32_t player : SentAtOnce(IntegrityQuestionMessage::TypeId))
    asked.insert(player);
  EXPECT_EQ(asked, (std::set<int32_t>{3, 4}));

  ClearQueues();
  server->DebugCommand(RefString("von"));
  EXPECT_TRUE(server->IsVoiceDiagnosticsPending());
  EXPECT_EQ(std::string(server->GetVoiceStatusText().Data()),
            "P2PManager: waiting edges: 0, active negotiations: 0");
  EXPECT_EQ(Guaranteed(NetworkCommandMessage::TypeId), (std::set<int32_t>{3, 4}));
  // A second one while collecting is ignored.
  ClearQueues();
  server->DebugCommand(RefString("von"));
  EXPECT_TRUE(Guaranteed(NetworkCommandMessage::TypeId).empty());
}

} // namespace
