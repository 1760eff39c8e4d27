#include "files/banks/bank_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <map>
#include <string>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/banks/qf_bank.h"
#include "files/streams/output_stream.h"

namespace banktest {
namespace {

// The files of a lower-case tree, by name with "\" between folders.
using Tree = std::map<std::string, std::string>;

class BankWriterTest : public BankTest {
protected:
  void WriteTree(const std::string &root, const Tree &tree) {
    for (const auto &[name, bytes] : tree) {
      std::string path = name;
      for (char &c : path)
        if (c == '\\')
          c = '/';
      ASSERT_TRUE(Write(root + "/" + path, bytes));
    }
  }
  int Pack(const char *bank, const char *folder, bool compress, const char *order = nullptr,
           const char *const *patterns = nullptr, int32_t patternCount = 0,
           const BankProperty *properties = nullptr, int32_t count = 0) {
    server.Clear();
    int result = PackFolder(bank, folder, compress, order, DefaultStoredExtensions, properties,
                            count, patterns, patternCount, false);
    server.Clear();
    return result;
  }
  // Every entry of the bank with its contents.
  Tree ReadBank(const char *name) {
    Ref<QFBank> bank = new QFBank();
    EXPECT_TRUE(bank->Open(name));
    EXPECT_TRUE(bank->Load());
    struct Collect {
      QFBank *bank;
      Tree *tree;
    };
    Tree tree;
    Collect collect{bank, &tree};
    bank->ForEachEntry(
        [](const BankEntry &entry, const BankEntryTable &, void *context) {
          auto *c = static_cast<Collect *>(context);
          (*c->tree)[entry.name.Data()] = Contents(c->bank->OpenEntry(entry.name));
        },
        &collect);
    return tree;
  }
  std::vector<std::string> Names(const BankFileList &list) {
    std::vector<std::string> names;
    for (const BankFileEntry &entry : list.Entries())
      names.push_back(entry.name.Data());
    return names;
  }
};

TEST_F(BankWriterTest, StoredBankRoundTripsWithItsDigestInFileOrder) {
  const Tree tree = {{"readme.txt", "hello"},
                     {"data\\big.bin", RandomBytes(70000, 1)},
                     {"data\\empty.txt", ""},
                     {"data\\deep\\x.sqf", TextBytes(3000, 2)}};
  WriteTree("src", tree);
  ASSERT_EQ(Pack("out.pbo", "src", false), 0);
  const std::string bytes = Read("out.pbo");
  ASSERT_GT(bytes.size(), 21u);
  const std::string body = bytes.substr(0, bytes.size() - 21);
  EXPECT_EQ(bytes[bytes.size() - 21], 0);
  EXPECT_EQ(Hex(bytes.substr(bytes.size() - 20)), Hex(Sha1(body)));
  // Without properties the bank starts with its first entry (sorted by name).
  EXPECT_EQ(bytes.substr(0, 14), std::string("data/big.bin\0\0", 14));
  EXPECT_EQ(ReadBank("out"), tree);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BankWriterTest, CompressedBankStoresListedExtensionsAndDigestsDataFirst) {
  const Tree tree = {{"music.ogg", RandomBytes(5000, 3)},
                     {"init.sqf", TextBytes(8000, 4)},
                     {"data.v1\\readme", TextBytes(2000, 5)},
                     {"photo.jpg", RandomBytes(100, 6)},
                     {"empty.sqf", ""}};
  WriteTree("src", tree);
  const BankProperty properties[] = {{RefString("prefix"), RefString("mission")},
                                     {RefString("author"), RefString("me")}};
  ASSERT_EQ(Pack("out.pbo", "src", true, nullptr, nullptr, 0, properties, 2), 0);
  const std::string bytes = Read("out.pbo");
  EXPECT_EQ(bytes[bytes.size() - 21], 1);

  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("out"));
  ASSERT_TRUE(bank->Load());
  EXPECT_STREQ(bank->GetPrefix(), "mission\\");
  EXPECT_STREQ(bank->GetProperty("author"), "me");
  struct Case {
    const char *name;
    uint32_t method;
  };
  const Case cases[] = {{"music.ogg", BankMethodStored},
                        {"photo.jpg", BankMethodStored},
                        {"init.sqf", BankMethodCompressed},
                        {"data.v1\\readme", BankMethodCompressed},
                        {"empty.sqf", BankMethodCompressed}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BankEntry &entry = bank->FindEntry(c.name);
    ASSERT_NE(&entry, &QFBank::EmptyEntry());
    EXPECT_EQ(entry.method, c.method);
    const std::string &original = tree.at(c.name);
    if (c.method == BankMethodStored) {
      EXPECT_EQ(entry.dataSize, original.size());
    } else {
      EXPECT_EQ(entry.unpackedSize, original.size());
    }
  }
  EXPECT_LT(bank->FindEntry("init.sqf").dataSize, 8000u);
  uint32_t first = 0, end = 0;
  ASSERT_TRUE(bank->GetDataRange(first, end));
  EXPECT_EQ(end, bytes.size() - 21);
  const std::string header = bytes.substr(0, first);
  const std::string data = bytes.substr(first, end - first);
  EXPECT_EQ(Hex(bytes.substr(bytes.size() - 20)), Hex(Sha1(data + header)));
  bank = nullptr;

  EXPECT_EQ(ReadBank("out"), tree);
}

TEST_F(BankWriterTest, UpToDateBankIsNotRewritten) {
  WriteTree("src", {{"a.txt", "one"}, {"b.txt", "two"}});
  ASSERT_EQ(Pack("out.pbo", "src", false), 0);
  const std::string before = Read("out.pbo");
  WriteTree("src", {{"a.txt", "changed"}});
  // Sources older than the bank: nothing is written.
  const struct utimbuf old = {1000000, 1000000};
  ASSERT_EQ(utime("src/a.txt", &old), 0);
  ASSERT_EQ(utime("src/b.txt", &old), 0);
  ASSERT_EQ(Pack("out.pbo", "src", false), 0);
  EXPECT_EQ(Read("out.pbo"), before);
  // A source newer than the bank: written again.
  const struct utimbuf bankTime = {999999, 999999};
  ASSERT_EQ(utime("out.pbo", &bankTime), 0);
  ASSERT_EQ(Pack("out.pbo", "src", false), 0);
  EXPECT_EQ(ReadBank("out").at("a.txt"), "changed");
}

TEST_F(BankWriterTest, WriteFailureLeavesTheOldBank) {
  WriteTree("src", {{"a.txt", "small"}});
  ASSERT_EQ(Pack("out.pbo", "src", false), 0);
  const std::string before = Read("out.pbo");
  WriteTree("src", {{"big.bin", RandomBytes(20000, 7)}});
  const struct utimbuf newer = {2000000000, 2000000000};
  ASSERT_EQ(utime("src/big.bin", &newer), 0);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    server.Clear();
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Writes beyond 4 KB fail with EFBIG instead of a signal.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(PackFolder("out.pbo", "src", compress, nullptr, DefaultStoredExtensions, nullptr, 0,
                       nullptr, 0, false));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 12);
    EXPECT_EQ(Read("out.pbo"), before);
    EXPECT_EQ(access("out.pbo.new~", F_OK), -1);
  }
}

TEST_F(BankWriterTest, SourceShorterThanListedGivesTwelve) {
  WriteTree("src", {{"a.txt", "12345"}});
  BankFileEntry entries[2];
  entries[0].name = "a.txt";
  entries[0].dataSize = 5;
  entries[1].name = "gone.txt";
  entries[1].dataSize = 3;
  EXPECT_EQ(
      PackEntries("e.pbo", "src", false, entries, 1, DefaultStoredExtensions, nullptr, 0, false),
      0);
  EXPECT_EQ(ReadBank("e"), (Tree{{"a.txt", "12345"}}));
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    EXPECT_EQ(PackEntries("f.pbo", "src", compress, entries, 2, DefaultStoredExtensions, nullptr, 0,
                          false),
              12);
    EXPECT_EQ(access("f.pbo", F_OK), -1);
  }
}

TEST_F(BankWriterTest, OrderFileSortsAndDropsUnlistedFiles) {
  WriteTree(
      "src",
      {{"init.sqf", "i"}, {"mission.sqm", "m"}, {"other.txt", "o"}, {"description.ext", "d"}});
  ASSERT_TRUE(Write("order.txt", "*.sqm\r\ninit.*\n~*.txt"));
  BankFileList list;
  list.Build("src", "order.txt", nullptr, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"mission.sqm", "init.sqf", ""}));
  EXPECT_EQ(list.Entries()[0].orderKey, 1);
  EXPECT_EQ(list.Entries()[1].orderKey, 2);
  EXPECT_EQ(list.GetTotal(), 2u);

  ASSERT_EQ(Pack("out.pbo", "src", false, "order.txt"), 0);
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("out"));
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(bank->GetTable().ItemCount(), 2);
  EXPECT_LT(bank->GetEntryOffset("mission.sqm"), bank->GetEntryOffset("init.sqf"));

  // A missing order file drops every file.
  list.Build("src", "missing.txt", nullptr, 0);
  EXPECT_EQ(Names(list), std::vector<std::string>{""});
}

TEST_F(BankWriterTest, ScanRulesForNamesPatternsAndFolders) {
  WriteTree("src", {{"a.sqm", "1"},
                    {"b.txt", "2"},
                    {"noext", "3"},
                    {"sub\\d.sqm", "4"},
                    {"sub\\e.sqf", "5"},
                    {".hidden", "6"},
                    {".git\\config", "7"}});
  ASSERT_EQ(symlink("..", "src/sub/loop"), 0);
  ASSERT_EQ(symlink("../b.txt", "src/sub/link.txt"), 0);
  BankFileList list;
  list.Build("src", nullptr, nullptr, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{".hidden", "a.sqm", "b.txt", "noext",
                                                   "sub/d.sqm", "sub/e.sqf", "sub/link.txt", ""}));
  const char *const patterns[] = {"~*.sqm", "*.*"};
  list.Build("src", nullptr, patterns, 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.sqm", "noext", "sub/d.sqm", ""}));

  struct Case {
    const char *pattern;
    const char *name;
    int expected;
  };
  const Case cases[] = {{"*.sqm", "x.SQM", 1},  {"~*.sqm", "x.sqm", -1},
                        {"~*.sqm", "x.txt", 0}, {"init.*", "init", 0},
                        {"*", "", 1},           {"a?c", "abc", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.expected);
  }
}

TEST_F(BankWriterTest, ScanStopsAtDepthSixtyFour) {
  std::string path = "src";
  for (int depth = 1; depth <= 66; ++depth) {
    path += "/d";
    ASSERT_TRUE(Write(path + "/f" + std::to_string(depth), "x"));
  }
  BankFileList list;
  list.Build("src", nullptr, nullptr, 0);
  // Files of the folders 1 to 63 below the top.
  EXPECT_EQ(list.Entries().Size(), 63 + 1);
}

TEST_F(BankWriterTest, UncheckedPackingWritesNoTrailer) {
  WriteTree("src", {{"a.txt", "aaa"}, {"b.sqf", TextBytes(500, 1)}});
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    QOStrStream out;
    PackFolderUnchecked(out, "src", compress, nullptr, DefaultStoredExtensions, nullptr, 0, nullptr,
                        0, false);
    Ref<FileBufferMemory> memory = new FileBufferMemory(out.GetLength());
    memcpy(memory->GetWritableData(), out.GetData(), size_t(out.GetLength()));
    Ref<QFBank> bank = new QFBank();
    ASSERT_TRUE(bank->OpenOverBuffer(memory));
    ASSERT_TRUE(bank->Load());
    uint32_t first = 0, end = 0;
    ASSERT_TRUE(bank->GetDataRange(first, end));
    EXPECT_EQ(end, uint32_t(out.GetLength()));
    EXPECT_EQ(Contents(bank->OpenEntry("b.sqf")), TextBytes(500, 1));
  }
}

} // namespace
} // namespace banktest
