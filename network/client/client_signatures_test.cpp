// Signature answers of the client over small banks made here: the hash each version and level
// carries, the level-2 answers hashed a slice per frame, the candidate a question names, the
// reports of what cannot be answered and the bank-count report after a question for all.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_test_support.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"
#include "network/client/client_integrity.h"
#include "network/client/client_message_test_support.h"
#include "network/payload/signature_messages.h"
#include "testing/temp_dir.h"

namespace {

using clienttest::FileMessageTest;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;
using testkit::LogChannel;

std::string Int32(int32_t value) { return banktest::Word(uint32_t(value)); }
std::string Block(const std::string &bytes) { return Int32(int32_t(bytes.size())) + bytes; }

std::string Sha1(const std::string &bytes) { return banktest::Sha1(bytes); }

std::string Bytes(const AutoArray<uint8_t> &bytes) {
  return std::string(reinterpret_cast<const char *>(bytes.Data()), size_t(bytes.Size()));
}
std::string Bytes(const ByteBlock &block) {
  return std::string(reinterpret_cast<const char *>(block.Data()), size_t(block.Size()));
}

// A key's content as the accepted keys hold it (never verified by the client).
const std::string KeyContent = std::string(16, 'h') + Int32(65537) + std::string(64, 'm');

class SigClient : public clienttest::TestClient {
public:
  using NetworkClientImpl::_integrityQuestions;
  using NetworkClientImpl::_playerName;
  using NetworkComponent::_acceptedKeys;
  using NetworkComponent::_additionalFiles;
  using NetworkComponent::_signatureCheck;
  using TestClient::TestClient;

  void ScheduleBankChecks(int32_t bankIndex) override { scheduled.push_back(bankIndex); }
  std::vector<int32_t> scheduled;
};

struct Entry {
  std::string name;
  std::string data;
};

class ClientSignatures : public FileMessageTest {
protected:
  void SetUp() override {
    MessageTest::SetUp();
    // The server keeps files by name: none of another test's folder may answer.
    GFileServer->Clear();
    madeBanks = GetBankList() == nullptr;
    InitBanks();
    GBanksEnabled = true;
    mkdir("addons", 0755);
  }
  void TearDown() override {
    ReleaseAllBanks();
    if (madeBanks)
      ExitBanks();
    GFileServer->Clear();
    GBanksEnabled = false;
    RemoveStringtableContext("ClientSignaturesTest");
    MessageTest::TearDown();
  }

  SigClient &Make() {
    auto *made = new SigClient(&manager);
    client = made;
    made->UseTransport();
    clienttest::GiveAllFormats(*made);
    made->_serverState = NGSSelectingMission;
    made->_clientState = NCSConnected;
    made->_player = 7;
    made->_playerName = RefString("Anna");
    made->_acceptedKeys.Resize(1);
    made->_acceptedKeys[0].name = RefString("k1");
    made->_acceptedKeys[0].content.Assign(reinterpret_cast<const uint8_t *>(KeyContent.data()),
                                          int32_t(KeyContent.size()));
    return *made;
  }

  // "addons\<name>.pbo" with the entries in header order and the stored digest after the gap
  // byte; opened under the prefix, marked for checks when `signedBank`, and added to the list.
  QFBank *AddBank(const std::string &name, const std::vector<Entry> &entries,
                  bool signedBank = true, const std::string &stored = std::string(20, 's')) {
    std::vector<banktest::File> files;
    for (const Entry &entry : entries)
      files.push_back({entry.name, entry.data});
    EXPECT_TRUE(work.Dir().Write("addons/" + name + ".pbo",
                                 banktest::MakeBank(files) + std::string(1, '\0') + stored));
    Ref<QFBank> bank = new QFBank();
    bank->SetPrefix(RefString(("p\\" + name).c_str()));
    EXPECT_TRUE(bank->Open(("addons\\" + name).c_str()));
    bank->SetSigned(signedBank);
    GetBankList()->AddBank(bank);
    return bank.GetRef();
  }
  // A signature file of the file (a "/" path) made with key "k1".
  void Sign(const std::string &file, int32_t version) {
    std::string bytes = "k1" + std::string(1, '\0') + Block(KeyContent) + Block("sig1");
    if (version != 1)
      bytes += Int32(version) + Block("sig2") + Block("sig3");
    EXPECT_TRUE(work.Dir().Write(file + ".k1.zvsign", bytes));
  }
  void Ask(SigClient &c, int32_t index, int32_t level) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageDataSignatureAsk>();
    static_cast<NetworkMessageDataSignatureAsk &>(*message).index = index;
    static_cast<NetworkMessageDataSignatureAsk &>(*message).level = level;
    Deliver(c, message);
  }
  void AskFile(SigClient &c, const char *file, int32_t level) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageFileSignatureAsk>();
    static_cast<NetworkMessageFileSignatureAsk &>(*message).file = RefString(file);
    static_cast<NetworkMessageFileSignatureAsk &>(*message).level = level;
    Deliver(c, message);
  }
  // Frames of the integrity step until the queue is empty (at most `limit`); their count.
  int32_t RunIntegrity(SigClient &c, int32_t limit = 100) {
    int32_t frames = 0;
    while (c.GetIntegrityQuestions().Size() > 0 && frames < limit) {
      c.ProcessIntegrityQuestions();
      ++frames;
    }
    return frames;
  }

  static std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; });
    return text;
  }
  // The names hash written out: names with data, lowered, sorted, joined.
  static std::string NamesHash(const std::vector<Entry> &entries) {
    std::vector<std::string> names;
    for (const Entry &entry : entries)
      if (!entry.data.empty())
        names.push_back(Lowered(entry.name));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &name : names)
      joined += name;
    return Sha1(joined);
  }

  testkit::ScopedWorkingDir work;
  bool madeBanks = false;
};

const std::vector<Entry> MixedEntries = {
    {"config.cpp", "class CfgPatches {};"},
    {"Model.P3D", "model bytes"},
    {"readme", "a name without a dot"},
    {"empty.sqf", ""},
    {"tex.paa", "texture"},
    {"init.sqf", "hint 'x';"},
};
// The data of the entries the content hash covers, in file order.
const std::string MixedContent = "class CfgPatches {};a name without a dothint 'x';";

TEST_F(ClientSignatures, TheContentHashLeavesOutModelsEmptyEntriesAndHashesNothingWhenNoneIsLeft) {
  QFBank *mixed = AddBank("mixed", MixedEntries);
  QFBank *models = AddBank("models", {{"a.p3d", "x"}, {"b.PAA", "y"}, {"c.txt", ""}});
  ByteBlock content;
  ASSERT_TRUE(ComputeBankContentHash(*mixed, content));
  EXPECT_EQ(Bytes(content), Sha1(MixedContent));
  // The same bank held in memory is hashed in place, to the same digest.
  const std::string file = work.Dir().Read("addons/mixed.pbo");
  Ref<FileBufferMemory> memory = new FileBufferMemory(int32_t(file.size()));
  std::memcpy(memory->GetWritableData(), file.data(), file.size());
  Ref<QFBank> inMemory = new QFBank();
  ASSERT_TRUE(inMemory->OpenOverBuffer(memory));
  ASSERT_TRUE(ComputeBankContentHash(*inMemory, content));
  EXPECT_EQ(Bytes(content), Sha1(MixedContent));
  ASSERT_TRUE(ComputeBankContentHash(*models, content));
  EXPECT_EQ(banktest::Hex(Bytes(content)), "0FECA720E2C29DAFB2C900713BA560E03B758711");
}

TEST_F(ClientSignatures, EachVersionAndLevelCarriesItsHashAndSignature) {
  SigClient &c = Make();
  AddBank("one", MixedEntries);
  Sign("addons/one.pbo", 1);
  AddBank("two", MixedEntries);
  Sign("addons/two.pbo", 2);
  const std::string stored(20, 's');
  const std::string names = NamesHash(MixedEntries);
  struct Case {
    int32_t bankIndex;
    int32_t level;
    const char *signature;
    std::string hash;
  };
  const Case cases[] = {
      {0, 0, "sig1", stored},
      {0, 2, "sig1", stored},
      {1, 0, "sig2", Sha1(stored + names + "p\\two")},
      {1, 1, "sig2", Sha1(stored + names + "p\\two")},
      {1, 3, "", ""},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(std::to_string(row.bankIndex) + " level " + std::to_string(row.level));
    c.GetGuaranteedQueue().Clear();
    EXPECT_TRUE(
        c.AnswerBankSignature(-1, row.level, GetBankList()->Get(row.bankIndex), row.bankIndex));
    const auto answers = Queued<NetworkMessageDataSignatureAnswer>(c);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Bytes(answers[0]->hash), row.hash);
    EXPECT_EQ(Bytes(answers[0]->signature), row.signature);
    EXPECT_STREQ(answers[0]->keyName.Data(), "k1");
    EXPECT_EQ(answers[0]->version, row.bankIndex + 1);
    EXPECT_EQ(answers[0]->level, row.level);
    EXPECT_TRUE(c.GetIntegrityQuestions().Size() == 0);
  }
  // A least version above the signature's: no answer.
  c._signatureCheck = 3;
  EXPECT_FALSE(c.AnswerBankSignature(-1, 0, GetBankList()->Get(1), 1));
}

TEST_F(ClientSignatures, LevelTwoAnswersAreHashedInTwentySlicesAndLeaveInTheFrameAfter) {
  SigClient &c = Make();
  std::vector<Entry> entries;
  std::string content;
  for (int i = 0; i < 21; ++i) {
    entries.push_back(
        {"f" + std::to_string(100 + i) + ".sqf", std::string(size_t(5000 + i), 'a' + char(i))});
    content += entries.back().data;
  }
  entries.push_back({"skip.wss", "sound"});
  AddBank("big", entries);
  Sign("addons/big.pbo", 2);
  const std::string tail = NamesHash(entries) + "p\\big";

  EXPECT_TRUE(c.AnswerBankSignature(4, 2, GetBankList()->Get(0), 0));
  EXPECT_TRUE(Queued<NetworkMessageDataSignatureAnswer>(c).empty());
  ASSERT_EQ(c.GetIntegrityQuestions().Size(), 1);
  for (int frame = 1; frame <= 11; ++frame) {
    c.ProcessIntegrityQuestions();
    EXPECT_EQ(c.GetIntegrityCheck().GetProgress(), std::min(2 * frame, 21)) << frame;
  }
  EXPECT_TRUE(Queued<NetworkMessageDataSignatureAnswer>(c).empty());
  c.ProcessIntegrityQuestions();
  auto answers = Queued<NetworkMessageDataSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->index, 4);
  EXPECT_EQ(Bytes(answers[0]->signature), "sig3");
  EXPECT_EQ(Bytes(answers[0]->hash), Sha1(Sha1(content) + tail));
  EXPECT_EQ(c.GetIntegrityQuestions().Size(), 0);

  // The file-signature form carries the bytes themselves.
  c.GetGuaranteedQueue().Clear();
  EXPECT_TRUE(c.AnswerFileSignature(0, 2, RefString("p\\big\\f100.sqf")));
  EXPECT_EQ(RunIntegrity(c), 12);
  const auto files = Queued<NetworkMessageFileSignatureAnswer>(c);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Bytes(files[0]->dataToHash), Sha1(content) + tail);
  EXPECT_EQ(files[0]->index, 0);

  // A bank without qualifying entries answers in the first frame.
  AddBank("models", {{"a.p3d", "x"}});
  Sign("addons/models.pbo", 2);
  c.GetGuaranteedQueue().Clear();
  EXPECT_TRUE(c.AnswerBankSignature(-1, 2, GetBankList()->Get(1), 1));
  EXPECT_EQ(RunIntegrity(c), 1);
  answers = Queued<NetworkMessageDataSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Bytes(answers[0]->hash),
            Sha1(Sha1("nothing") + NamesHash({{"a.p3d", "x"}}) + "p\\models"));
}

TEST_F(ClientSignatures, AQueuedAnswerWhoseBankClosedIsDroppedWithoutAnAnswer) {
  SigClient &c = Make();
  AddBank("two", MixedEntries);
  Sign("addons/two.pbo", 2);
  EXPECT_TRUE(c.AnswerBankSignature(-1, 2, GetBankList()->Get(0), 0));
  ReleaseAllBanks();
  InitBanks();
  EXPECT_EQ(RunIntegrity(c), 1);
  EXPECT_TRUE(Queued<NetworkMessageDataSignatureAnswer>(c).empty());
  EXPECT_TRUE(Queued<NetworkMessageHackedData>(c).empty());
}

TEST_F(ClientSignatures, AQuestionForOneCandidateAnswersItsRemainderWithTheQuestionsIndex) {
  SigClient &c = Make();
  AddBank("a", MixedEntries);
  Sign("addons/a.pbo", 1);
  AddBank("plain", MixedEntries, false);
  AddBank("b", MixedEntries);
  EXPECT_TRUE(work.Dir().Write("addons/extra.dll", "extra bytes"));
  Sign("addons/extra.dll", 1);
  c._additionalFiles.Add(RefString("addons\\extra.dll"));

  // Candidates: a, b (the unmarked bank is none), then the file; 5 % 3 = 2.
  Ask(c, 5, 0);
  auto answers = Queued<NetworkMessageDataSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->index, 5);
  EXPECT_STREQ(answers[0]->filename.Data(), "addons\\extra.dll");
  EXPECT_EQ(Bytes(answers[0]->hash), Sha1("extra bytes"));
  EXPECT_TRUE(c.scheduled.empty());

  // 3 % 3 = 0 at level 1: answered and its background check scheduled.
  c.GetGuaranteedQueue().Clear();
  Ask(c, 3, 1);
  answers = Queued<NetworkMessageDataSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_STREQ(answers[0]->filename.Data(), "addons\\a.pbo");
  EXPECT_EQ(c.scheduled, std::vector<int32_t>{0});

  // 4 % 3 = 1: bank b has no signature.
  c.GetGuaranteedQueue().Clear();
  Ask(c, 4, 0);
  EXPECT_TRUE(Queued<NetworkMessageDataSignatureAnswer>(c).empty());
  const auto reports = Queued<NetworkMessageHackedData>(c);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->type, 2);
  EXPECT_STREQ(reports[0]->filename.Data(), "addons\\b.pbo");
}

TEST_F(ClientSignatures, AQuestionForAllReportsTheMissingThenTheCountOfAnswers) {
  StringtableContext &table = FindOrCreateStringtableContext("ClientSignaturesTest", 0, false);
  AddStringtableItem(table, "STR_SIGNATURE_MISSING", RefString("Missing: %s"));
  struct Case {
    int32_t missing;
    const char *warning;
  };
  const Case cases[] = {
      {6, "Missing: \"addons\\m0.pbo\", \"addons\\m1.pbo\", \"addons\\m2.pbo\", "
          "\"addons\\m3.pbo\", \"addons\\m4.pbo\", \"addons\\m5.pbo\""},
      {7, "Missing: \"addons\\m0.pbo\", \"addons\\m1.pbo\", \"addons\\m2.pbo\", "
          "\"addons\\m3.pbo\", \"addons\\m4.pbo\", \"addons\\m5.pbo\", ..."},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.missing);
    ReleaseAllBanks();
    InitBanks();
    delete client;
    SigClient &c = Make();
    AddBank("good", MixedEntries);
    Sign("addons/good.pbo", 2);
    for (int32_t i = 0; i < row.missing; ++i)
      AddBank("m" + std::to_string(i), MixedEntries);
    AddBank("level2", MixedEntries);
    Sign("addons/level2.pbo", 2);
    log.Clear();
    Ask(c, -1, 2);
    // The level-2 answers of both signed banks wait for the frame's hashing.
    EXPECT_EQ(c.GetIntegrityQuestions().Size(), 2);
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{row.warning});
    const auto reports = Queued<NetworkMessageHackedData>(c);
    ASSERT_EQ(int32_t(reports.size()), row.missing);
    for (int32_t i = 0; i < row.missing; ++i) {
      EXPECT_EQ(reports[size_t(i)]->type, 0);
      EXPECT_EQ(std::string(reports[size_t(i)]->filename.Data()),
                "addons\\m" + std::to_string(i) + ".pbo");
    }
    const auto chats = Queued<NetworkMessageChat>(c);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]->channel, int32_t(0x80000000u | (2u ^ 7u)));
    EXPECT_STREQ(chats[0]->text.Data(), "2");
    EXPECT_STREQ(chats[0]->name.Data(), "Anna");
    EXPECT_TRUE(chats[0]->units.Size() == 0);
    EXPECT_TRUE(c.scheduled.empty());
  }
}

TEST_F(ClientSignatures, AQuestionForAllWithoutFailuresAtLevelOneSchedulesEveryBankCheck) {
  SigClient &c = Make();
  AddBank("good", MixedEntries);
  Sign("addons/good.pbo", 1);
  Ask(c, -1, 1);
  EXPECT_EQ(Queued<NetworkMessageDataSignatureAnswer>(c).size(), 1u);
  EXPECT_TRUE(Queued<NetworkMessageHackedData>(c).empty());
  EXPECT_EQ(c.scheduled, std::vector<int32_t>{-1});
  const auto chats = Queued<NetworkMessageChat>(c);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0]->channel, int32_t(0x80000000u | (1u ^ 7u)));
}

TEST_F(ClientSignatures, AFileQuestionAnswersFromTheBankThatHoldsTheFile) {
  SigClient &c = Make();
  AddBank("a", MixedEntries);
  AddBank("plain", MixedEntries, false);
  Sign("addons/plain.pbo", 1);
  AddBank("two", MixedEntries);
  Sign("addons/two.pbo", 2);
  const std::string stored(20, 's');

  // Not marked itself: the number of marked banks before it, minus 1.
  AskFile(c, "p\\plain\\init.sqf", 1);
  auto answers = Queued<NetworkMessageFileSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->index, 0);
  EXPECT_EQ(Bytes(answers[0]->dataToHash), stored + "p\\plain");
  EXPECT_EQ(c.scheduled, std::vector<int32_t>{1});

  c.GetGuaranteedQueue().Clear();
  AskFile(c, "p\\two\\init.sqf", 0);
  answers = Queued<NetworkMessageFileSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->index, 1);
  EXPECT_EQ(Bytes(answers[0]->dataToHash), stored + NamesHash(MixedEntries) + "p\\two");

  // No bank holds it, or its bank has no signature: reported.
  c.GetGuaranteedQueue().Clear();
  AskFile(c, "elsewhere\\x.sqf", 0);
  AskFile(c, "p\\a\\init.sqf", 0);
  const auto reports = Queued<NetworkMessageHackedData>(c);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]->type, 2);
  EXPECT_STREQ(reports[0]->filename.Data(), "elsewhere\\x.sqf");
  EXPECT_STREQ(reports[1]->filename.Data(), "p\\a\\init.sqf");
}

TEST_F(ClientSignatures, AnAdditionalFileOutsideTheWorkingFolderOrNotRegularIsNotRead) {
  SigClient &c = Make();
  ASSERT_EQ(mkfifo("addons/pipe.dll", 0600), 0);
  Sign("addons/pipe.dll", 1);
  // A FIFO with a signature: answered with an empty hash, never opened.
  EXPECT_TRUE(c.AnswerAdditionalFileSignature(1, 0, RefString("addons\\pipe.dll")));
  const auto answers = Queued<NetworkMessageDataSignatureAnswer>(c);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->hash.Size(), 0);
  // Names that leave the working folder count as absent.
  for (const char *path : {"..\\addons\\pipe.dll", "\\etc\\passwd", "c:\\x.dll"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(c.AnswerAdditionalFileSignature(1, 0, RefString(path)));
  }
}

} // namespace
