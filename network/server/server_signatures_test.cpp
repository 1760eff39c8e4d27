// Data- and file-signature checks driven in process with the signed fixture banks
// (testing/fixtures/signed_banks, made by make_signed_banks.py): the answers a client would
// give are built from the banks' signature files and hashes and go through the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/data_signature.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/signature_messages.h"
#include "network/server/server_checks_test_support.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "testing/fixtures.h"

namespace {

using checktest::CheckTest;

std::string Hex(const std::string &text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One signed fixture bank as a client knows it.
struct SignedBank {
  std::string file;
  std::string prefix;
  std::string stored, names, content;
  // The signed hashes: version 1, version 2 at levels 0 and 1, version 2 at level 2.
  std::string hashes[3];
  DataSignature signature;
};

class ServerSignatures : public CheckTest {
public:
  static void SetUpTestSuite() {
    CheckTest::SetUpTestSuite();
    Banks().clear();
    std::ifstream manifest(testkit::FixturePath("signed_banks/banks.txt"));
    for (std::string line; std::getline(manifest, line);) {
      std::istringstream words(line);
      SignedBank &bank = Banks().emplace_back();
      std::string stored, names, content, h1, h2, h3;
      words >> bank.file >> bank.prefix >> stored >> names >> content >> h1 >> h2 >> h3;
      bank.stored = Hex(stored);
      bank.names = Hex(names);
      bank.content = Hex(content);
      bank.hashes[0] = Hex(h1);
      bank.hashes[1] = Hex(h2);
      bank.hashes[2] = Hex(h3);
    }
  }
  static std::vector<SignedBank> &Banks() {
    static std::vector<SignedBank> banks;
    return banks;
  }

  void SetUp() override {
    CheckTest::SetUp();
    ASSERT_EQ(Banks().size(), 32u);
    for (SignedBank &bank : Banks())
      ASSERT_TRUE(LoadDataSignature(
          bank.signature,
          testkit::FixturePath("signed_banks/" + bank.file + ".probetest.zvsign").c_str()));
    // The accepted key in the server's key folder; signatures checked from version 1 on.
    ASSERT_TRUE(
        work.Dir().Write("keys/probetest.zvkey",
                         ReadFile(testkit::FixturePath("signed_banks/keys/probetest.zvkey"))));
    WriteConfig("");
    Record(Anna).bankReportDeadline = 0;
  }

  // The server configuration: the signature-check level and further lines. Every load adds
  // the key folder's keys again, which changes nothing here; each load reads a file of a new
  // name in the whole run, since the file server keeps what it read of a name.
  void WriteConfig(const std::string &more, int32_t level = 1) {
    static int32_t configs = 0;
    const std::string name = "server" + std::to_string(++configs) + ".cfg";
    ASSERT_TRUE(work.Dir().Write(name, "verifySignatures=" + std::to_string(level) + ";\n" + more));
    ASSERT_TRUE(server->LoadConfig(RefString(name.c_str())));
    ASSERT_GE(server->GetAcceptedKeys().Size(), 1);
  }
  // Kicks would end the sender's messages; a hacked-data handler keeps him.
  void KeepPlayers() { WriteConfig("OnHackedData=\"kept\";\n"); }
  // A handler that appends [its name, _this] to the script variable "events".
  static std::string Recorder(const char *event) {
    return std::string(event) + " = \"events = events + [['" + event + "', _this]]\";\n";
  }
  GameValue Run(const char *code) {
    GameVarSpace local(false);
    server->GetScriptState()->BeginContext(&local);
    GameValue result = server->GetScriptState()->EvaluateMultiple(code, DefaultEvalFlags,
                                                                  server->GetScriptNamespace());
    server->GetScriptState()->EndContext();
    return result;
  }
  // The events the recorders saw since the last call.
  std::string Events() {
    const std::string text = Run("events").GetText().Data();
    Run("events = []");
    return text;
  }

  // A data-signature answer for the bank as a client gives it.
  // With `signature` the key and signatures come from it; with `file` the name is that.
  Ref<NetworkMessage> DataAnswer(int32_t index, const SignedBank &bank, int32_t version = 2,
                                 int32_t level = 0, const DataSignature *signature = nullptr,
                                 const char *file = nullptr) {
    const DataSignature &signedBy = signature != nullptr ? *signature : bank.signature;
    DataSignatureAnswerMessage answer;
    answer.index = index;
    answer.filename = RefString(file != nullptr ? file : bank.file.c_str());
    answer.signature.name = signedBy.name;
    answer.signature.keyContent.Assign(signedBy.keyContent.Data(), signedBy.keyContent.Size());
    answer.signature.version = version;
    answer.signature.signature1.Assign(signedBy.signature1.Data(), signedBy.signature1.Size());
    answer.signature.signature2.Assign(signedBy.signature2.Data(), signedBy.signature2.Size());
    answer.signature.signature3.Assign(signedBy.signature3.Data(), signedBy.signature3.Size());
    answer.level = level;
    const std::string &hash = bank.hashes[version == 1 ? 0 : level == 2 ? 2 : 1];
    answer.hash.Assign(hash.data(), int32_t(hash.size()));
    return Encode(answer);
  }
  template <class Payload> Ref<NetworkMessage> Encode(Payload &payload) {
    Ref<NetworkMessage> message = CreateNetworkMessage(Payload::TypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    EXPECT_EQ(payload.TransferMsg(context), 0);
    return message;
  }
  void Send(int32_t player, const Ref<NetworkMessage> &message) {
    server->OnMessage(player, message.GetRef(), message->GetNMType());
  }
  // The connection's bank list: the reserved question, the first `count` banks, then the
  // answer for the reserved index (bank `last`, or the one the client picks).
  void Collect(int32_t player, int32_t count, int32_t last = -1) {
    server->RequestBankList(Record(player));
    for (int32_t i = 0; i < count; ++i)
      Send(player, DataAnswer(-1, Banks()[size_t(i)]));
    if (last == -2)
      return;
    const int32_t chosen = last >= 0 ? last : count > 0 ? 20670 % count : 0;
    Send(player, DataAnswer(20670, Banks()[size_t(chosen)]));
  }
  std::vector<std::string> Wrong() {
    std::vector<std::string> lines;
    for (const std::string &line : ConsoleLines())
      if (line.rfind("Wrong signature", 0) == 0)
        lines.push_back(line);
    return lines;
  }
};

TEST_F(ServerSignatures, TheBankListNeedsThirtyBanks) {
  struct Case {
    int32_t banks;
    bool accepted;
  } cases[] = {{29, false}, {30, true}, {32, true}};
  int32_t player = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.banks);
    const std::string name = "Ben" + std::to_string(++player);
    AddPlayer(player, name.c_str(), NCSConnected);
    ClearQueues();
    Collect(player, c.banks);
    EXPECT_EQ(Record(player).reportedBanks.Size(), c.banks);
    EXPECT_FALSE(Record(player).bankListPending);
    EXPECT_EQ(Record(player).pendingDataQuestions.Size(), 0);
    EXPECT_EQ(Record(player).kicked, !c.accepted);
    const std::vector<std::string> wrong =
        c.accepted ? std::vector<std::string>{}
                   : std::vector<std::string>{"Wrong signature of " + name + ": probetest"};
    EXPECT_EQ(Wrong(), wrong);
    // The line reached every player.
    EXPECT_EQ(ChatLines(Anna), wrong);
    // The reserved question went out once.
    EXPECT_EQ(Guaranteed(DataSignatureAskMessage::TypeId), std::set<int32_t>{player});
  }
}

TEST_F(ServerSignatures, AnswersDuringTheCollectionMustNotRepeat) {
  struct Case {
    const char *name;
    int32_t bank;
    const char *file;
  } cases[] = {
      // The same file name again.
      {"name", 1, nullptr},
      // Another name with a hash already listed in that slot.
      {"hash", 2, "other.pbo"},
  };
  int32_t player = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Ben" + std::to_string(++player);
    AddPlayer(player, name.c_str(), NCSConnected);
    ClearQueues();
    Collect(player, 3, -2);
    Send(player, DataAnswer(-1, Banks()[size_t(c.bank)], 2, 0, nullptr, c.file));
    EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of " + name + ": probetest"});
    EXPECT_TRUE(Record(player).kicked);
    EXPECT_EQ(Record(player).reportedBanks.Size(), 3);
  }
}

TEST_F(ServerSignatures, RegularAnswersMatchTheRecordAtTheIndexModuloTheCount) {
  KeepPlayers();
  Collect(Anna, 7, -2);
  Record(Anna).bankListPending = false;
  ClearQueues();
  server->AskDataSignature(Anna, 30000, 0);
  // A second question with the same index is not sent while the first waits (the reserved
  // question of the list waits too).
  server->AskDataSignature(Anna, 30000, 0);
  EXPECT_EQ(Record(Anna).pendingDataQuestions.Size(), 2);
  Send(Anna, DataAnswer(30000, Banks()[5]));
  EXPECT_TRUE(Wrong().empty());
  EXPECT_FALSE(Record(Anna).kicked);
  // A level-2 answer fills the record's third slot the first time; a version-1 answer, the first.
  server->AskDataSignature(Anna, 5, 2);
  Send(Anna, DataAnswer(5, Banks()[5], 2, 2));
  server->AskDataSignature(Anna, 12, 1);
  Send(Anna, DataAnswer(12, Banks()[5], 1, 1));
  EXPECT_TRUE(Wrong().empty());
  EXPECT_EQ(Record(Anna).reportedBanks[5].hashes[2].Size(), 20);
  EXPECT_EQ(Record(Anna).reportedBanks[5].hashes[0].Size(), 20);
  // Not asked: wrong, named by the file.
  Send(Anna, DataAnswer(30000, Banks()[5]));
  EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of Anna: b05.pbo"});
  // Another bank at that position: wrong, named by the key.
  ClearQueues();
  server->AskDataSignature(Anna, 30001, 0);
  Send(Anna, DataAnswer(30001, Banks()[5]));
  EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of Anna: probetest"});
}

TEST_F(ServerSignatures, KeysMustBeAcceptedWithTheirContent) {
  KeepPlayers();
  Collect(Anna, 30);
  ASSERT_TRUE(Wrong().empty());
  struct Case {
    const char *name;
    const char *keyFile;
    bool otherContent;
    int32_t version;
  } cases[] = {
      {"stranger's key", "b00.pbo.stranger.zvsign", false, 2},
      {"accepted name, other content", "b00.pbo.probetest.zvsign", true, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueues();
    DataSignature signature;
    ASSERT_TRUE(LoadDataSignature(
        signature, testkit::FixturePath(std::string("signed_banks/") + c.keyFile).c_str()));
    if (c.otherContent)
      signature.keyContent.Data()[30] ^= 1;
    server->AskDataSignature(Anna, 60, 0);
    Send(Anna, DataAnswer(60, Banks()[0], c.version, 0, &signature));
    EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of Anna: b00.pbo"});
  }
  // A version below the level asked for by the configuration.
  WriteConfig("OnHackedData=\"kept\";\n", 2);
  ClearQueues();
  server->AskDataSignature(Anna, 61, 1);
  Send(Anna, DataAnswer(61, Banks()[1], 1, 1));
  EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of Anna: b01.pbo"});
}

TEST_F(ServerSignatures, HandlersReplaceTheKick) {
  struct Case {
    const char *config;
    bool kicked;
  } cases[] = {
      {"", true},
      // Only a comment: still a handler.
      {"OnHackedData=\"// logged elsewhere\";\n", false},
  };
  int32_t player = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig(c.config);
    AddPlayer(++player, "Ben", NCSConnected);
    Collect(player, 29);
    EXPECT_EQ(Record(player).kicked, c.kicked);
  }
}

TEST_F(ServerSignatures, SelfReportsRaiseTheirEvent) {
  struct Case {
    const char *handlers;
    int32_t type;
    const char *events;
    bool kicked;
  } cases[] = {
      {"", 1, "[]", false},
      {"", 0, "[]", true},
      {"", 2, "[]", true},
      {"OnDifferentData", 1, "[[\"OnDifferentData\",[8,\"addons\\x.pbo\"]]]", false},
      {"OnUnsignedData", 0, "[[\"OnUnsignedData\",[8,\"addons\\x.pbo\"]]]", false},
      {"OnHackedData", 2, "[[\"OnHackedData\",[8,\"addons\\x.pbo\"]]]", false},
      // Any other type kicks without an event, whatever handlers there are.
      {"OnHackedData", 7, "[]", true},
      {"OnUnsignedData", -1, "[]", true},
  };
  int32_t player = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.handlers) + " " + std::to_string(c.type));
    WriteConfig(c.handlers[0] != 0 ? Recorder(c.handlers) : "");
    Run("events = []");
    AddPlayer(++player, "Ben", NCSConnected);
    server->FindIdentity(player)->playerid = 8;
    HackedDataMessage report;
    report.type = c.type;
    report.filename = RefString("addons\\x.pbo");
    Send(player, Encode(report));
    EXPECT_EQ(Record(player).kicked, c.kicked);
    EXPECT_EQ(Events(), c.events);
  }
  // No line is announced for a self-report.
  EXPECT_TRUE(Wrong().empty());
}

TEST_F(ServerSignatures, BankCountsMustStayTheSame) {
  struct Case {
    const char *name;
    int32_t listed;
    int32_t first;
    int32_t second;
    bool kicked;
  } cases[] = {
      {"same count twice", 0, 30, 30, false},
      {"another count", 0, 30, 31, true},
      {"the listed banks", 30, 30, 30, false},
      {"not the listed banks", 30, 31, 31, true},
  };
  int32_t player = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AddPlayer(++player, "Ben", NCSConnected);
    if (c.listed > 0)
      Collect(player, c.listed);
    Record(player).bankReportDeadline = 5;
    server->OnBankCountReport(Record(player), c.first, true);
    EXPECT_EQ(Record(player).bankReportDeadline, 0u);
    EXPECT_TRUE(Record(player).level2Permitted);
    server->OnBankCountReport(Record(player), c.second, false);
    EXPECT_EQ(Record(player).kicked, c.kicked);
    EXPECT_EQ(Record(player).reportedBankCount, c.first);
  }
}

TEST_F(ServerSignatures, TheBankListIsCapped) {
  // 4,097 signed digests of a small accepted key: the last does not fit.
  ASSERT_TRUE(
      work.Dir().Write("keys/probesmall.zvkey",
                       ReadFile(testkit::FixturePath("signed_banks/keys/probesmall.zvkey"))));
  WriteConfig("");
  PublicKey small;
  ASSERT_TRUE(LoadPublicKey(small, "keys/probesmall.zvkey"));
  const std::string records = ReadFile(testkit::FixturePath("signed_banks/many.bin"));
  ASSERT_EQ(records.size(), 4097u * 52u);
  server->RequestBankList(Record(Anna));
  for (int32_t i = 0; i < 4097; ++i) {
    DataSignatureAnswerMessage answer;
    answer.filename = FormatString("bank%04d.pbo", i);
    answer.signature.name = small.name;
    answer.signature.keyContent.Assign(small.content.Data(), small.content.Size());
    answer.signature.version = 1;
    answer.signature.signature1.Assign(records.data() + i * 52 + 20, 32);
    answer.hash.Assign(records.data() + i * 52, 20);
    Send(Anna, Encode(answer));
    if (i == 4095) {
      ASSERT_TRUE(Wrong().empty());
      ASSERT_FALSE(Record(Anna).kicked);
    }
  }
  EXPECT_EQ(Record(Anna).reportedBanks.Size(), NetworkServerImpl::MaxReportedBanks);
  EXPECT_EQ(Wrong(), std::vector<std::string>{"Wrong signature of Anna: probesmall"});
}

TEST_F(ServerSignatures, RegularQuestionsInTheGameOnly) {
  AddPlayer(2, "Server", NCSGameLoaded);
  struct Case {
    int32_t state;
    bool asked;
  } cases[] = {{NCSMissionReceived, false},
               {NCSGameLoaded, true},
               {NCSBriefingShown, true},
               {NCSBriefingRead, true},
               {NCSGameFinished, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    Record(Anna).clientState = c.state;
    Record(Anna).regularCheckTime = GlobalTickCount() - 1;
    Record(Anna).nextLevel1Time = GlobalTickCount() - 1;
    Record(Anna).pendingDataQuestions.Clear();
    Record(2).regularCheckTime = GlobalTickCount() - 1;
    ClearQueues();
    // Level 1 (its time has come), a data question (odd draw) about bank index
    // round(0.5 x 32768 - 0.5) = 16384 (the tie goes to the even integer).
    random.values = {0.5f, 0.5f, 0.25f};
    random.ints = {1};
    server->CheckPlayersIntegrity();
    EXPECT_EQ(Guaranteed(DataSignatureAskMessage::TypeId),
              c.asked ? std::set<int32_t>{Anna} : std::set<int32_t>{});
    if (!c.asked)
      continue;
    ASSERT_EQ(Record(Anna).pendingDataQuestions.Size(), 1);
    EXPECT_EQ(Record(Anna).pendingDataQuestions[0].index, 16384);
    EXPECT_EQ(Record(Anna).regularCheckCount, 2);
    // Next check 5 to 10 s later (5000 + round(0.25 x 5000)).
    EXPECT_EQ(Record(Anna).regularCheckTime - GlobalTickCount(), 6250u);
    Record(Anna).regularCheckCount = 1;
  }
  // The "RegularCheck" handler replaces the question.
  WriteConfig(Recorder("RegularCheck"));
  Run("events = []");
  server->FindIdentity(Anna)->playerid = 8;
  Record(Anna).clientState = NCSGameLoaded;
  Record(Anna).regularCheckTime = GlobalTickCount() - 1;
  ClearQueues();
  server->CheckPlayersIntegrity();
  EXPECT_TRUE(Guaranteed(DataSignatureAskMessage::TypeId).empty());
  EXPECT_EQ(Events(), "[[\"RegularCheck\",[8,1]]]");
  EXPECT_EQ(Record(Anna).regularCheckCount, 2);
}

TEST_F(ServerSignatures, UnansweredQuestionsTimeOut) {
  server->AskDataSignature(Anna, 3, 0);
  server->AskDataSignature(Anna, 4, 0);
  clock.AdvanceMs(90000);
  server->CheckPlayersIntegrity();
  EXPECT_TRUE(ConsoleLines().empty());
  clock.AdvanceMs(1);
  server->CheckPlayersIntegrity();
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"Signature check of Anna timed out",
                                                      "Signature check of Anna timed out"}));
  EXPECT_TRUE(Record(Anna).kicked);
  EXPECT_EQ(Record(Anna).pendingDataQuestions.Size(), 0);
}

// The file-signature question about a file of a bank the server has mounted too.
class ServerFileSignatures : public ServerSignatures {
public:
  void SetUp() override {
    ServerSignatures::SetUp();
    WriteConfig(Recorder("OnDifferentData") + "OnHackedData=\"kept\";\n");
    Run("events = []");
    if (GetBankList() == nullptr) {
      InitBanks();
      madeBanks = true;
    }
    std::string own = ReadFile(testkit::FixturePath("signed_banks/b03.pbo"));
    // A server whose bank differs: another digest in its trailer.
    if (OwnBankDiffers())
      own[own.size() - 1] = char(own[own.size() - 1] ^ 1);
    ASSERT_TRUE(work.Dir().Write("b03.pbo", own));
    ASSERT_NE(MountBank("", "", "b03", false, nullptr, nullptr), nullptr);
    ASSERT_NE(FindBank("probe\\b03\\data\\f03.sqf"), nullptr);
    Collect(Anna, 30);
    ASSERT_TRUE(Wrong().empty());
  }
  void TearDown() override {
    UnloadBanks("probe\\");
    if (madeBanks)
      ExitBanks();
    ServerSignatures::TearDown();
  }
  Ref<NetworkMessage> FileAnswer(const SignedBank &bank, int32_t index, int32_t level,
                                 const char *file = "probe\\b03\\data\\f03.sqf") {
    FileSignatureAnswerMessage answer;
    answer.fileName = RefString(file);
    answer.signature.name = bank.signature.name;
    answer.signature.keyContent.Assign(bank.signature.keyContent.Data(),
                                       bank.signature.keyContent.Size());
    answer.signature.version = 2;
    answer.signature.signature2.Assign(bank.signature.signature2.Data(),
                                       bank.signature.signature2.Size());
    answer.signature.signature3.Assign(bank.signature.signature3.Data(),
                                       bank.signature.signature3.Size());
    answer.level = level;
    answer.index = index;
    const std::string data = (level == 2 ? bank.content : bank.stored) + bank.names + bank.prefix;
    answer.dataToHash.Assign(data.data(), int32_t(data.size()));
    return Encode(answer);
  }
  virtual bool OwnBankDiffers() const { return false; }
  bool madeBanks = false;
};

TEST_F(ServerFileSignatures, AnswersMatchTheListedBankAndTheServersOwn) {
  const SignedBank &bank = Banks()[3];
  struct Case {
    const char *name;
    int32_t index;
    int32_t level;
  } cases[] = {{"by position", 3, 0}, {"by prefix", -1, 1}, {"level 2", 3, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueues();
    Run("events = []");
    server->AskFileSignature(Anna, RefString("probe\\b03\\data\\f03.sqf"),
                             RefString("probe\\b03\\"), c.level);
    EXPECT_EQ(Guaranteed(FileSignatureAskMessage::TypeId), std::set<int32_t>{Anna});
    Send(Anna, FileAnswer(bank, c.index, c.level));
    EXPECT_TRUE(Wrong().empty());
    // The server's own hash of the bank is the same: no event.
    EXPECT_EQ(Events(), "[]");
    EXPECT_FALSE(Record(Anna).kicked);
  }
  EXPECT_STREQ(Record(Anna).reportedBanks[3].prefix.Data(), "probe\\b03\\");
  // Not asked, or another bank at the position: wrong, named by the file.
  Send(Anna, FileAnswer(bank, 3, 0));
  server->AskFileSignature(Anna, RefString("probe\\b03\\data\\f03.sqf"), RefString("probe\\b03\\"),
                           0);
  Send(Anna, FileAnswer(Banks()[4], 4, 0));
  EXPECT_EQ(Wrong(),
            (std::vector<std::string>{"Wrong signature of Anna: probe\\b03\\data\\f03.sqf",
                                      "Wrong signature of Anna: probe\\b03\\data\\f03.sqf"}));
}

TEST_F(ServerFileSignatures, FilesAreChosenFromBanksAskedLeast) {
  struct Picker {
    std::vector<std::string> names;
    size_t next = 0;
    static RefString Pick(const Vector3 &, void *context) {
      Picker &picker = *static_cast<Picker *>(context);
      if (picker.next >= picker.names.size())
        return RefString();
      return RefString(picker.names[picker.next++].c_str());
    }
  } picker;
  server->SetDataFilePicker(&Picker::Pick, &picker);
  // Unknown banks are skipped; the one bank found is chosen each time and counted per level.
  picker.names = {"", "nowhere\\x.p3d", "probe\\b03\\data\\shape.p3d", "probe\\b03\\data\\f03.sqf"};
  EXPECT_STREQ(server->ChooseFileForSignatureCheck(Record(Anna), Vector3(0, 0, 0), 1).Data(),
               "probe\\b03\\data\\shape.p3d");
  picker.next = 0;
  EXPECT_STREQ(server->ChooseFileForSignatureCheck(Record(Anna), Vector3(0, 0, 0), 1).Data(),
               "probe\\b03\\data\\shape.p3d");
  ASSERT_EQ(Record(Anna).bankQuestionCounts.Size(), 1);
  EXPECT_EQ(Record(Anna).bankQuestionCounts[0].counts[1], 2);
  picker.names = {};
  EXPECT_EQ(server->ChooseFileForSignatureCheck(Record(Anna), Vector3(0, 0, 0), 0).GetLength(), 0);
  server->SetDataFilePicker(nullptr, nullptr);
}

} // namespace

namespace {

class ServerDifferentBank : public ServerFileSignatures {
public:
  bool OwnBankDiffers() const override { return true; }
};

// The answer matches the client's list and is signed, but the server's own bank is another:
// "OnDifferentData" only, no line and no kick.
TEST_F(ServerDifferentBank, AnOwnBankThatDiffersRaisesDifferentData) {
  server->FindIdentity(Anna)->playerid = 8;
  server->AskFileSignature(Anna, RefString("probe\\b03\\data\\f03.sqf"), RefString("probe\\b03\\"),
                           0);
  Send(Anna, FileAnswer(Banks()[3], 3, 0));
  EXPECT_EQ(Events(), "[[\"OnDifferentData\",[8,\"probe\\b03\\data\\f03.sqf\"]]]");
  EXPECT_TRUE(Wrong().empty());
  EXPECT_FALSE(Record(Anna).kicked);
}

} // namespace
