// Integrity questions and the configuration investigation, driven in process: questions are
// read from the player's pending list, answers go through the dispatcher as type 120.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/param_class.h"
#include "config/param_file.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/integrity_answer.h"
#include "network/server/server_checks_test_support.h"
#include "network/server/server_integrity.h"
#include "settings/global_config.h"

namespace {

using checktest::CheckTest;

class ServerIntegrity : public CheckTest {
public:
  // Answers the question as the client would, through the dispatcher.
  void Answer(int32_t id, int32_t kind, uint32_t value) {
    NetworkMessageIntegrityAnswer *typed = nullptr;
    Ref<NetworkMessage> message = Make(typed);
    typed->id = id;
    typed->type = kind;
    typed->answer = int32_t(value);
    server->OnMessage(Anna, message.GetRef(), NetworkMessageIntegrityAnswer::TypeId);
  }
  const NetworkPlayerInfo::IntegrityQuestion &LastQuestion() {
    AutoArray<NetworkPlayerInfo::IntegrityQuestion> &pending =
        Record(Anna).pendingIntegrityQuestions;
    return pending[pending.Size() - 1];
  }
};

TEST_F(ServerIntegrity, FileQuestionsExpectZeroForPathsOutsideTheFolder) {
  ASSERT_TRUE(work.Dir().Write("data.txt", "123456789"));
  const uint32_t good = ComputeIntegrityAnswer(IQTData, "data.txt");
  ASSERT_NE(good, 0u);
  struct Case {
    const char *path;
    uint32_t answer;
    bool reported;
  } cases[] = {
      {"data.txt", good, false},   {"data.txt", good + 1, true}, {"../data.txt", 0, false},
      {"../data.txt", good, true}, {"c:data.txt", 0, false},     {"/etc/passwd", 0, false},
      {"/etc/passwd", 1, true},    {"\\data.txt", 0, false},     {"sub/../data.txt", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ClearQueues();
    server->AskFileCheck(c.path, Anna);
    ASSERT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 1);
    const NetworkPlayerInfo::IntegrityQuestion question = LastQuestion();
    EXPECT_EQ(question.kind, IQTData);
    EXPECT_EQ(question.size, 0x7FFFFFFF);
    // Sent at once, guaranteed.
    EXPECT_EQ(SentAtOnce(NetworkMessageIntegrityQuestion::TypeId), std::set<int32_t>{Anna});
    Answer(question.id, IQTData, c.answer);
    EXPECT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 0);
    const std::vector<std::string> expected =
        c.reported ? std::vector<std::string>{std::string("Data of Anna differ - ") + c.path}
                   : std::vector<std::string>{};
    EXPECT_EQ(ConsoleLines(), expected);
  }
  // Question ids count up per player.
  server->AskFileCheck("data.txt", Anna);
  EXPECT_EQ(LastQuestion().id, int32_t(sizeof(cases) / sizeof(cases[0])) + 1);
}

TEST_F(ServerIntegrity, AnswersFindTheirQuestionByIdOrByKind) {
  server->AskFileCheck("a.txt", Anna);
  server->AskFileCheck("b.txt", Anna);
  const int32_t second = LastQuestion().id;
  // Neither the id nor (with id 0) the kind matches anything: nothing changes.
  Answer(99, IQTData, 5);
  Answer(0, IQTConfig, 5);
  EXPECT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 2);
  EXPECT_TRUE(ConsoleLines().empty());
  // Id 0: the first pending question of the kind.
  Answer(0, IQTData, 5);
  ASSERT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 1);
  EXPECT_EQ(Record(Anna).pendingIntegrityQuestions[0].id, second);
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Data of Anna differ - a.txt"});
  // An answer from someone without a record changes nothing.
  NetworkMessageIntegrityAnswer *typed = nullptr;
  Ref<NetworkMessage> message = Make(typed);
  typed->id = second;
  typed->type = IQTData;
  server->OnMessage(9, message.GetRef(), NetworkMessageIntegrityAnswer::TypeId);
  EXPECT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 1);
}

TEST_F(ServerIntegrity, AnUnansweredQuestionIsReportedOnceAfter200Seconds) {
  server->AskFileCheck("a.txt", -1);
  // Every player is asked.
  EXPECT_EQ(Record(Admin).pendingIntegrityQuestions.Size(), 1);
  Record(Admin).pendingIntegrityQuestions.Clear();
  ClearQueues();
  clock.AdvanceMs(199000);
  server->OnSimulate();
  EXPECT_TRUE(ConsoleLines().empty());
  clock.AdvanceMs(1001);
  server->OnSimulate();
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Data of Anna differ"});
  EXPECT_EQ(Record(Anna).pendingIntegrityQuestions.Size(), 0);
  ClearQueues();
  clock.AdvanceMs(300000);
  server->OnSimulate();
  EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(ServerIntegrity, ConfiguredFileChecksAskOnlyFiles) {
  ASSERT_TRUE(work.Dir().Write("server.cfg", "CheckFiles[]={\"dta\\a.pbo\",\"b.txt\"};\n"));
  ASSERT_TRUE(server->LoadConfig(RefString("server.cfg")));
  server->AskConfiguredFileChecks(Anna);
  const AutoArray<NetworkPlayerInfo::IntegrityQuestion> &pending =
      Record(Anna).pendingIntegrityQuestions;
  ASSERT_EQ(pending.Size(), 2);
  EXPECT_STREQ(pending[0].name.Data(), "dta\\a.pbo");
  EXPECT_STREQ(pending[1].name.Data(), "b.txt");
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(pending[i].kind, IQTData);
  // No program checks.
  EXPECT_EQ(Record(Anna).programCheckTime, 0xFFFFFFFFu);
}

// A global configuration of protected and open classes, named "bin\config.cpp":
//   CfgA (protected) { Inner (protected) }, CfgB (open), CfgC (protected)
class ServerInvestigation : public ServerIntegrity {
public:
  void SetUp() override {
    ServerIntegrity::SetUp();
    InitGlobalConfig();
    GlobalConfig().SetName("bin\\config.cpp");
    ParamClass *a = GlobalConfig().AddClass("CfgA");
    a->Add("value", 3);
    a->AddClass("Inner")->Add("text", "abc");
    a->SetAccessModeRecursive(3);
    GlobalConfig().AddClass("CfgB")->Add("value", 4);
    ParamClass *c = GlobalConfig().AddClass("CfgC");
    c->Add("value", 5);
    c->SetAccessModeRecursive(3);
  }
  void TearDown() override {
    ExitGlobalConfig();
    ServerIntegrity::TearDown();
  }
  // Starts an investigation by a wrong answer about the whole configuration.
  void StartInvestigation() {
    server->SendIntegrityQuestion(Anna, IQTConfig, RefString("cfg"), 0, 0, 200000);
    Answer(LastQuestion().id, IQTConfig, ComputeIntegrityAnswer(IQTConfig, "cfg") + 1);
    ASSERT_TRUE(Record(Anna).investigations[0].NotNull());
  }
  // One frame of the checks; the question the investigation asked then, "" for none.
  std::string Step() {
    const int32_t before = Record(Anna).pendingIntegrityQuestions.Size();
    server->CheckPlayersIntegrity();
    if (Record(Anna).pendingIntegrityQuestions.Size() == before)
      return "";
    return LastQuestion().name.Data();
  }
  // Answers the investigation's question (matching or not).
  void AnswerLast(bool match) {
    const NetworkPlayerInfo::IntegrityQuestion question = LastQuestion();
    const uint32_t expected = ComputeIntegrityAnswer(IQTConfig, question.name.Data());
    Answer(question.id, IQTConfig, match ? expected : expected + 1);
  }
};

TEST_F(ServerInvestigation, PathsOfTheConfigurationFileAreNormalized) {
  struct Case {
    const char *path;
    const char *normalized;
  } cases[] = {{"bin\\config.cpp/CfgA", "cfg/CfgA"},
               {"BIN\\CONFIG.CPP/CfgA/Inner/", "cfg/CfgA/Inner/"},
               {"other/CfgA", "other/CfgA"},
               {"bin\\config.cpp", "bin\\config.cpp"}};
  for (const Case &c : cases)
    EXPECT_STREQ(NormalizeConfigPath(c.path).Data(), c.normalized) << c.path;
}

TEST_F(ServerInvestigation, WrongAnswersLeadToTheDeepestDifferingProtectedClass) {
  StartInvestigation();
  // The wrong answer itself is only written locally.
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Config of Anna differs - cfg"});
  EXPECT_TRUE(ChatLines(Admin).empty());
  ClearQueues();
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(Step(), "cfg/CfgA/");
  // Only one question at a time.
  EXPECT_EQ(Step(), "");
  AnswerLast(false);
  EXPECT_EQ(Step(), "cfg/CfgA/Inner/");
  AnswerLast(false);
  // Inner has no nested class; the search moves on to CfgB, which is open and passed over
  // without a question, then asks about CfgC.
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(Step(), "cfg/CfgC/");
  AnswerLast(true);
  EXPECT_TRUE(ConsoleLines().empty());
  EXPECT_EQ(Step(), "");
  EXPECT_TRUE(Record(Anna).investigations[0].IsNull());
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Config of Anna differs - cfg/CfgA/Inner/"});
}

TEST_F(ServerInvestigation, EveryClassMatchingEndsWithTheRoot) {
  StartInvestigation();
  ClearQueues();
  Step();
  EXPECT_EQ(Step(), "cfg/CfgA/");
  AnswerLast(true);
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(Step(), "cfg/CfgC/");
  AnswerLast(true);
  Step();
  EXPECT_TRUE(Record(Anna).investigations[0].IsNull());
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Config of Anna differs - cfg/"});
}

TEST_F(ServerInvestigation, AnUnansweredQuestionEndsItAfter120Seconds) {
  StartInvestigation();
  ClearQueues();
  Step();
  EXPECT_EQ(Step(), "cfg/CfgA/");
  clock.AdvanceMs(120000);
  Step();
  EXPECT_TRUE(Record(Anna).investigations[0].NotNull());
  clock.AdvanceMs(1);
  Step();
  EXPECT_TRUE(Record(Anna).investigations[0].IsNull());
  EXPECT_EQ(ConsoleLines(),
            std::vector<std::string>{"Config of Anna differs - Time out (probably cheat is used)"});
}

} // namespace
