// The server's event handlers (their `_this`, which of them replace a kick), the double-id
// notice, the announcement to everyone (the console line, the chat list, the players) and the
// server's script functions "users", "checkFile" and "numberOfFiles".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/payload/signature_messages.h"
#include "network/server/server_dispatch_test_support.h"
#include "network/server/server_tables.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/game_variable.h"

namespace {

constexpr int32_t A = 3, B = 4;

std::vector<std::string> ChatListLines;
void RecordChatList(const char *sender, const char *text) {
  ChatListLines.push_back(std::string(sender) + "|" + text);
}

class ServerEvents : public dispatchtest::DispatchTest {
protected:
  void SetUp() override {
    DispatchTest::SetUp();
    SetNetworkManager(&manager);
    manager.Attach(server, nullptr);
    ChatListLines.clear();
    SetServerChatListSink(RecordChatList);
  }
  void TearDown() override {
    SetServerChatListSink(nullptr);
    manager.Attach(nullptr, nullptr);
    SetNetworkManager(nullptr);
    DispatchTest::TearDown();
  }
  // The configuration with the handlers; every handler appends [its name, _this] to "events".
  void Configure(const std::string &entries) {
    ASSERT_TRUE(work.Dir().Write("server.cfg", entries));
    // The file server keeps what it read: the new text is read afresh.
    GFileServer->Clear();
    ASSERT_TRUE(server->LoadConfig(RefString("server.cfg")));
    Run("events = []");
  }
  static std::string Recorder(const char *event) {
    return std::string(event) + " = \"events = events + [['" + event + "', _this]]\";\n";
  }
  GameValue Run(const char *code) {
    GameVarSpace local(false);
    server->GetScriptState()->BeginContext(&local);
    GameValue result = server->GetScriptState()->EvaluateMultiple(code, DefaultEvalFlags,
                                                                  server->GetScriptNamespace());
    lastError = server->GetScriptState()->GetLastError();
    server->GetScriptState()->EndContext();
    return result;
  }
  int32_t lastError = 0;
  std::string Events() { return Run("events").GetText().Data(); }
  // A logged-in player with the identity's number and id text.
  void Identity(int32_t player, const char *name, int32_t number, const char *id = "",
                int32_t files = 0) {
    AddPlayer(player, name, NCSLoggedIn, false);
    PlayerIdentity identity;
    identity.dpnid = player;
    identity.playerid = number;
    identity.name = RefString(name);
    identity.id = RefString(id);
    identity.filesCount = files;
    server->GetIdentities().Add(identity);
  }
  std::vector<std::string> ChatTo(int32_t player) {
    std::vector<std::string> lines;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i) {
      if (info->guaranteedQueue[i].type != ChatMessage::TypeId)
        continue;
      ChatMessage chat;
      NetworkMessageContext context(info->guaranteedQueue[i].message.GetRef(), server, false);
      EXPECT_EQ(chat.TransferMsg(context), TransferResult::Ok);
      lines.push_back(std::string(chat.name.Data() != nullptr ? chat.name.Data() : "") + "|" +
                      (chat.text.Data() != nullptr ? chat.text.Data() : ""));
    }
    return lines;
  }
};

TEST_F(ServerEvents, HandlersSeeTheirArgumentsInThis) {
  Configure(Recorder("DoubleIdDetected") + Recorder("OnUserConnected") +
            Recorder("OnDifferentData") + Recorder("RegularCheck"));
  Identity(A, "Anna", 7, "123");
  Identity(B, "Ben", 9, "123");
  EXPECT_TRUE(server->RunEventHandler(FindServerEventByName("OnUserConnected"), 7));
  server->OnDoubleIdDetected(*server->FindIdentity(B), *server->FindIdentity(A));
  server->RaiseDataEvent(NetworkServerImpl::DataDifferent, A, "addons\\x.pbo");
  EXPECT_TRUE(server->RunEventHandler(FindServerEventByName("RegularCheck"), 9, 4));
  EXPECT_EQ(Events(), "[[\"OnUserConnected\",[7]],[\"DoubleIdDetected\",[9,7]],"
                      "[\"OnDifferentData\",[7,\"addons\\x.pbo\"]],[\"RegularCheck\",[9,4]]]");
  // A handler's local variables go with its run; an event without handler runs nothing.
  EXPECT_EQ(std::string(Run("isNil \"_this\"").GetText().Data()), "true");
  EXPECT_FALSE(server->RunEventHandler(FindServerEventByName("OnUserDisconnected"), 7));
  EXPECT_FALSE(server->RunEventHandler(-1, 7));
  EXPECT_FALSE(server->RunEventHandler(NetworkServerImpl::EventHandlerCount, 7));
  // The double id sent its notice to the players and the chat list; no handler kicked nobody.
  EXPECT_EQ(ChatListLines.size(), 1u);
  EXPECT_TRUE(session.kicks.empty());
}

TEST_F(ServerEvents, DataEventsKickUnlessAHandlerTakesThem) {
  struct Case {
    const char *config;
    int32_t kind;
    bool kicked;
  };
  const Case cases[] = {
      {"", NetworkServerImpl::DataHacked, true},
      {"OnHackedData = \"// only a comment\";\n", NetworkServerImpl::DataHacked, false},
      {"", NetworkServerImpl::DataUnsigned, true},
      {"OnUnsignedData = \"x = 1\";\n", NetworkServerImpl::DataUnsigned, false},
      {"OnHackedData = \"x = 1\";\n", NetworkServerImpl::DataUnsigned, true},
      {"", NetworkServerImpl::DataDifferent, false},
      {"OnDifferentData = \"x = 1\";\n", NetworkServerImpl::DataDifferent, false},
  };
  Identity(A, "Anna", 7);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.config) + " kind " + std::to_string(c.kind));
    Configure(c.config);
    session.kicks.clear();
    server->FindIdentity(A)->kickPending = false;
    server->FindPlayerInfo(A)->kicked = false;
    server->RaiseDataEvent(c.kind, A, "a.pbo");
    EXPECT_EQ(session.kicks.size(), c.kicked ? 1u : 0u);
    if (c.kicked && !session.kicks.empty()) {
      EXPECT_EQ(session.kicks[0].second, NetworkServerImpl::TransportKickReason(2));
    }
  }
  // A player without identity raises nothing.
  session.kicks.clear();
  Configure("");
  server->RaiseDataEvent(NetworkServerImpl::DataHacked, 55, "a.pbo");
  EXPECT_TRUE(session.kicks.empty());
}

TEST_F(ServerEvents, ADoubleIdWithoutHandlerKicksOnlyWhenConfigured) {
  Identity(A, "Anna", 7, "123");
  Identity(B, "Ben", 9, "123");
  Configure("kickDuplicate = 0;\n");
  ClearQueues();
  server->OnDoubleIdDetected(*server->FindIdentity(B), *server->FindIdentity(A));
  EXPECT_TRUE(session.kicks.empty());
  EXPECT_EQ(ChatTo(A).size(), 1u);
  EXPECT_EQ(ChatListLines.size(), 1u);
  Configure("kickDuplicate = 1;\n");
  server->OnDoubleIdDetected(*server->FindIdentity(B), *server->FindIdentity(A));
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].first, uint32_t(B));
  // A handler replaces the kick.
  session.kicks.clear();
  server->FindIdentity(B)->kickPending = false;
  server->FindPlayerInfo(B)->kicked = false;
  Configure("kickDuplicate = 1;\nDoubleIdDetected = \"x = 1\";\n");
  server->OnDoubleIdDetected(*server->FindIdentity(B), *server->FindIdentity(A));
  EXPECT_TRUE(session.kicks.empty());
}

TEST_F(ServerEvents, AnAnnouncementGoesToTheLogTheChatListAndEveryPlayer) {
  Identity(A, "Anna", 7);
  Identity(B, "Ben %s%n", 9);
  Configure("");
  ClearQueues();
  const std::string text = "Ben %s%n was kicked";
  ::testing::internal::CaptureStdout();
  server->AnnounceToAll(text.c_str());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ChatTo(A), std::vector<std::string>{"|" + text});
  EXPECT_EQ(ChatTo(B), std::vector<std::string>{"|" + text});
  EXPECT_EQ(ChatListLines, std::vector<std::string>{"|" + text});
  EXPECT_NE(console.find(text + "\n"), std::string::npos) << console;
}

TEST_F(ServerEvents, ScriptFunctionsListUsersCountFilesAndCheckTheirArguments) {
  EXPECT_EQ(std::string(Run("users").GetText().Data()), "[]");
  Identity(A, "Anna", 7, "", 12);
  Identity(B, "Ben", 9);
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->nick = RefString("XYZ");
  server->FindIdentity(B)->squadIdentity = squad;
  EXPECT_EQ(std::string(Run("users").GetText().Data()), "[[7,\"Anna\"],[9,\"Ben [XYZ]\"]]");
  EXPECT_EQ(Run("numberOfFiles 7").GetScalar(), 12.0f);
  EXPECT_EQ(Run("numberOfFiles 8").GetScalar(), 0.0f);

  // checkFile: the element count and the element types are checked; a negative index asks
  // nothing.
  ClearQueues();
  Run("1 checkFile [1, 2, 3]");
  EXPECT_EQ(lastError, EvalDim);
  Run("1 checkFile [7, \"2\"]");
  EXPECT_EQ(lastError, EvalType);
  Run("1 checkFile [7, -1]");
  Run("0 checkExe 7");
  EXPECT_TRUE(Guaranteed(DataSignatureAskMessage::TypeId).empty());
  EXPECT_TRUE(SentAtOnce(DataSignatureAskMessage::TypeId).empty());
  Run("1 checkFile [7, 2]");
  EXPECT_EQ(Guaranteed(DataSignatureAskMessage::TypeId).size() +
                SentAtOnce(DataSignatureAskMessage::TypeId).size(),
            1u);
}

} // namespace
