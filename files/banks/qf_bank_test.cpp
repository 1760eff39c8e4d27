#include "files/banks/qf_bank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/frame_functions_testing.h"
#include "files/banks/bank_encryption.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_test_support.h"
#include "files/banks/bank_writer.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"

namespace banktest {
namespace {

using testkit::LogChannel;

class QFBankTest : public BankTest {
protected:
  // A bank on "<name>.pbo" written from the bytes, opened as a run-time (mission) bank.
  Ref<QFBank> Make(const std::string &name, const std::string &bytes) {
    EXPECT_TRUE(Write(name + ".pbo", bytes));
    Ref<QFBank> bank = new QFBank();
    EXPECT_TRUE(bank->Open(name.c_str()));
    return bank;
  }
  std::string Entry(QFBank *bank, const char *name, int32_t start = 0, int32_t size = -2) {
    Ref<IFileBuffer> buffer = bank->OpenEntry(name, start, size);
    return Contents(buffer);
  }
};

TEST_F(QFBankTest, BankWithoutVersionHeaderStartsWithItsEntries) {
  std::vector<File> files = {{"a.txt", "alpha"}, {"b.txt", "bravo!"}};
  const std::string bytes = MakeBank(files);
  Ref<QFBank> bank = Make("plain", bytes);
  EXPECT_EQ(bank->GetProperties().Size(), 0);
  EXPECT_TRUE(bank->GetPrefix().IsNull());
  ASSERT_TRUE(bank->Load());
  const uint32_t dataStart = uint32_t(bytes.size() - 11);
  EXPECT_EQ(bank->FindEntry("a.txt").offset, dataStart);
  EXPECT_EQ(bank->FindEntry("b.txt").offset, dataStart + 5);
  EXPECT_EQ(Entry(bank, "a.txt"), "alpha");
  EXPECT_EQ(Entry(bank, "b.txt"), "bravo!");
  uint32_t first = 0, end = 0;
  ASSERT_TRUE(bank->GetDataRange(first, end));
  EXPECT_EQ(first, dataStart);
  EXPECT_EQ(end, uint32_t(bytes.size()));
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(QFBankTest, VersionHeaderPrefixAndProperties) {
  struct Case {
    const char *label;
    Properties properties;
    const char *preset; // prefix set before opening, or null
    const char *expectedPrefix;
    int expectedProperties;
  };
  const Case cases[] = {
      {"lower", {{"prefix", "x\\y"}, {"author", "me"}}, nullptr, "x\\y\\", 1},
      {"capitals", {{"PREFIX", "Caps\\Dir"}}, nullptr, "Caps\\Dir\\", 0},
      {"preset wins", {{"prefix", "x"}}, "mine\\", "mine\\", 0},
      {"first prefix wins", {{"prefix", "one"}, {"Prefix", "two"}}, nullptr, "one\\", 0},
      {"parent refused", {{"prefix", "..\\up"}, {"version", "2"}}, nullptr, "", 1},
      {"absolute refused", {{"prefix", "\\root"}}, nullptr, "", 0},
      {"drive refused", {{"prefix", "c:\\data"}}, nullptr, "", 0},
      {"slash parent refused", {{"prefix", "a/../.."}}, nullptr, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    server.Clear();
    Write("v.pbo", MakeBank({{"f", "data"}}, VersionHeader(c.properties)));
    Ref<QFBank> bank = new QFBank();
    if (c.preset)
      bank->SetPrefix(RefString(c.preset));
    ASSERT_TRUE(bank->Open("v"));
    EXPECT_STREQ(bank->GetPrefix(), c.expectedPrefix);
    EXPECT_EQ(bank->GetProperties().Size(), c.expectedProperties);
    ASSERT_TRUE(bank->Load());
    EXPECT_EQ(Entry(bank, "f"), "data");
  }
  Ref<QFBank> bank =
      Make("p", MakeBank({}, VersionHeader({{"Author", "me"}, {"encryptionless", "x"}})));
  EXPECT_STREQ(bank->GetProperty("author"), "me");
  EXPECT_STREQ(bank->GetProperty("AUTHOR"), "me");
  EXPECT_TRUE(bank->GetProperty("missing").IsNull());
}

TEST_F(QFBankTest, NamesAreLoweredAndUseBackslashes) {
  Ref<QFBank> bank = Make("n", MakeBank({{"Dir/Sub/File.TXT", "x"}, {"Other\\B.sqf", "yy"}}));
  ASSERT_TRUE(bank->Load());
  EXPECT_TRUE(bank->FileExists("dir\\sub\\file.txt"));
  EXPECT_TRUE(bank->FileExists("DIR\\SUB\\FILE.TXT"));
  EXPECT_TRUE(bank->FileExists("other\\b.sqf"));
  EXPECT_FALSE(bank->FileExists("dir/sub/file.txt"));
  EXPECT_EQ(&bank->FindEntry("dir/sub/file.txt"), &QFBank::EmptyEntry());
}

TEST_F(QFBankTest, DuplicateNameKeepsTheLaterEntryAndEveryOffsetCounts) {
  const std::string bytes = MakeBank({{"a", "first"}, {"b", "mid"}, {"A", "second!"}});
  Ref<QFBank> bank = Make("dup", bytes);
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(bank->GetTable().ItemCount(), 2);
  EXPECT_EQ(Entry(bank, "a"), "second!");
  EXPECT_EQ(Entry(bank, "b"), "mid");
}

TEST_F(QFBankTest, EntriesNamingPlacesOutsideTheBankAreNotServed) {
  const std::string bytes = MakeBank(
      {{"..\\up.txt", "1"}, {"\\abs.txt", "22"}, {"c:x.txt", "333"}, {"ok\\in.txt", "4444"}});
  Ref<QFBank> bank = Make("conf", bytes);
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(bank->GetTable().ItemCount(), 1);
  EXPECT_FALSE(bank->FileExists("..\\up.txt"));
  EXPECT_FALSE(bank->FileExists("\\abs.txt"));
  EXPECT_FALSE(bank->FileExists("c:x.txt"));
  // The refused entries' data still occupy their place.
  EXPECT_EQ(Entry(bank, "ok\\in.txt"), "4444");
}

TEST_F(QFBankTest, EndEntryDataSizeCountsTowardsTheExpectedSize) {
  const std::string header = RawEntry("f", 0, 0, 0, 0, 3) + EndEntry(5);
  {
    Ref<QFBank> bank = Make("end", header + "abc" + "12345");
    EXPECT_TRUE(bank->Load());
    EXPECT_EQ(Entry(bank, "f"), "abc");
  }
  Ref<QFBank> bank = Make("short", header + "abc" + "1234");
  EXPECT_FALSE(bank->Load());
  EXPECT_TRUE(bank->OpenFailed());
  const long long size = (long long)(header.size() + 7);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Data file too short 'short.pbo'. Expected " +
                                     std::to_string(size + 1) + " B, got " + std::to_string(size) +
                                     " B"});
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  EXPECT_TRUE(bank->OpenEntry("f").IsNull());
}

TEST_F(QFBankTest, ShortStartupBankIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Write("startup.pbo", RawEntry("f", 0, 0, 0, 0, 10) + EndEntry() + "short");
  EXPECT_EXIT(
      {
        SetFrameFunctionsForTesting(nullptr);
        Ref<QFBank> bank = new QFBank();
        bank->SetStartupBank(true);
        bank->Open("startup");
        bank->Load();
      },
      ::testing::ExitedWithCode(1),
      "Data file too short 'startup\\.pbo'\\. Expected 53 B, got 48 B");
}

TEST_F(QFBankTest, HostileHeadersAreRefusedWithoutReadingPastTheFile) {
  struct Case {
    const char *label;
    std::string bytes;
    const char *line; // the report, "" for none
  };
  const std::string wrap = RawEntry("a", 0, 0, 0, 0, 0xFFFFFFF0u) +
                           RawEntry("b", 0, 0, 0, 0, 0x20) + EndEntry() + "data";
  const std::string cutWord = RawEntry("a", 0, 0, 0, 0, 1).substr(0, 12);
  const std::string cutName = "endless";
  const std::string cutProperties = RawEntry("", BankMethodVersion, 0, 0, 0, 0) + "prefix";
  const Case cases[] = {
      {"offsets wrap 32 bits", wrap,
       "Data file too short 'h.pbo'. Expected 4294967377 B, got 69 B"},
      {"header cut inside a word", cutWord, "Data file too short 'h.pbo'. Expected 22 B, got 12 B"},
      {"header cut inside a name", cutName, "Data file too short 'h.pbo'. Expected 28 B, got 7 B"},
      {"properties cut", cutProperties, "Data file too short 'h.pbo'. Expected 28 B, got 27 B"},
      {"empty file", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log.Clear();
    server.Clear();
    Ref<QFBank> bank = Make("h", c.bytes);
    if (c.line[0] == 0) {
      EXPECT_TRUE(bank->Load());
      EXPECT_TRUE(log.Entries().empty());
      continue;
    }
    EXPECT_FALSE(bank->Load());
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
    EXPECT_TRUE(bank->OpenEntry("a").IsNull());
  }
}

TEST_F(QFBankTest, CompressedEntriesDecodeWithinTheirBounds) {
  const std::string text = TextBytes(5000, 3);
  const std::string packed = Lzss(text);
  std::vector<File> files = {
      {"ok.sqf", packed, BankMethodCompressed, uint32_t(text.size())},
      {"absurd.sqf", packed, BankMethodCompressed, 0xFFFFFFF0u},
      {"over9.sqf", "0123456789", BankMethodCompressed, 91},
      {"broken.sqf", "0123456789", BankMethodCompressed, 90},
      {"odd.bin", "abc", 0x12345678u, 3},
  };
  Ref<QFBank> bank = Make("c", MakeBank(files));
  ASSERT_TRUE(bank->Load());
  Ref<IFileBuffer> whole = bank->OpenEntry("ok.sqf");
  EXPECT_EQ(Contents(whole), text);
  // Asked for a size between the data size and the unpacked size: still the whole entry.
  Ref<IFileBuffer> between = bank->OpenEntry("ok.sqf", 0, int32_t(packed.size()) + 1);
  EXPECT_EQ(between->GetSize(), int32_t(text.size()));
  EXPECT_EQ(Contents(bank->OpenEntry("ok.sqf", 10, 20)), text.substr(10, 20));
  EXPECT_EQ(Contents(bank->OpenEntry("ok.sqf", 0, 7)), text.substr(0, 7));
  EXPECT_TRUE(log.Entries().empty());

  EXPECT_TRUE(bank->OpenEntry("absurd.sqf").IsNull());
  EXPECT_TRUE(bank->OpenEntry("over9.sqf").IsNull());
  EXPECT_TRUE(bank->OpenEntry("broken.sqf").IsNull());
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      (std::vector<std::string>{"Error decoding absurd.sqf from ", "Error decoding over9.sqf from ",
                                "Error decoding broken.sqf from "}));
  EXPECT_TRUE(bank->OpenEntry("odd.bin").IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Debug).back(), "Unknown compression manager");
}

TEST_F(QFBankTest, StoredEntriesAreWindowsOfTheRequestedPart) {
  const std::string data = RandomBytes(3000, 9);
  Ref<QFBank> bank = Make("s", MakeBank({{"x.bin", data}, {"y.bin", "tail"}}));
  struct Case {
    int32_t start;
    int32_t size;
    std::string expected;
  };
  const Case cases[] = {
      {0, -2, data},
      {0, -1, data},
      {0, 3000, data},
      {0, 100000, data},
      {0, 10, data.substr(0, 10)},
      {2990, 100, data.substr(2990)},
      {3000, 5, ""},
      {5000, 5, ""},
      {-5, 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
    Ref<IFileBuffer> buffer = bank->OpenEntry("x.bin", c.start, c.size);
    ASSERT_TRUE(buffer.NotNull());
    EXPECT_EQ(Contents(buffer), c.expected);
  }
  EXPECT_TRUE(bank->OpenEntry("missing").IsNull());
}

TEST_F(QFBankTest, UnlockWaitsForEveryViewOfTheFile) {
  Ref<QFBank> bank = Make("u", MakeBank({{"a", "aaa"}}));
  ASSERT_TRUE(bank->Load());
  Ref<IFileBuffer> view = bank->OpenEntry("a");
  EXPECT_FALSE(bank->CanUnlock());
  bank->Unlock();
  EXPECT_TRUE(bank->IsLoaded());
  EXPECT_EQ(Contents(view), "aaa");
  view.Release();
  EXPECT_TRUE(bank->CanUnlock());
  bank->Unlock();
  EXPECT_FALSE(bank->IsLoaded());
  EXPECT_EQ(bank->GetFileBuffer(), nullptr);
  // The next access loads it again.
  EXPECT_TRUE(bank->FileExists("a"));

  bank->RequestUnlock();
  EXPECT_FALSE(bank->IsLoaded());
  EXPECT_FALSE(bank->FileExists("a"));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Cannot open bank  that is not locked"});
  EXPECT_TRUE(bank->Lock());
  EXPECT_TRUE(bank->FileExists("a"));
}

TEST_F(QFBankTest, LooseFilesOverrideEntriesWhilePatchingIsOn) {
  Write("pack.pbo", MakeBank({{"sub\\f.txt", "bank"}, {"g.txt", "bank g"}},
                             VersionHeader({{"prefix", "mods\\pack"}})));
  Write("mods/pack/sub/f.txt", "loose file");
  Write("mods/pack/unknown.txt", "not in the bank");
  for (bool patching : {true, false}) {
    SCOPED_TRACE(patching);
    GFilePatching = patching;
    Ref<QFBank> bank = new QFBank();
    ASSERT_TRUE(bank->Open("pack"));
    ASSERT_TRUE(bank->Load());
    EXPECT_EQ(bank->IsPatched(), patching);
    EXPECT_EQ(bank->FindEntry("sub\\f.txt").patched, patching);
    EXPECT_FALSE(bank->FindEntry("g.txt").patched);
    EXPECT_EQ(Entry(bank, "sub\\f.txt"), patching ? "loose file" : "bank");
    EXPECT_EQ(Entry(bank, "sub\\f.txt", 2, 3), patching ? "ose" : "nk");
    EXPECT_FALSE(bank->FileExists("unknown.txt"));
  }
}

TEST_F(QFBankTest, StoredHashNeedsBytesAfterTheOrderByte) {
  const std::string bank = MakeBank({{"a", "xyz"}});
  struct Case {
    const char *label;
    std::string tail;
    bool ok;
  };
  const Case cases[] = {
      {"no trailer", "", false},
      {"order byte only", std::string(1, '\0'), false},
      {"digest", std::string(1, '\0') + std::string(20, 'd'), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    server.Clear();
    Ref<QFBank> opened = Make("t", bank + c.tail);
    ByteBlock block;
    EXPECT_EQ(opened->ReadStoredHash(block), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.Data()), block.Size()),
                std::string(20, 'd'));
    }
  }
}

TEST_F(QFBankTest, MissingBankFile) {
  Ref<QFBank> bank = new QFBank();
  EXPECT_FALSE(bank->Open("missing"));
  EXPECT_TRUE(bank->OpenFailed());
  EXPECT_FALSE(bank->Open("Missing"));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{
                "Cannot open file 'missing.pbo'", "Cannot open file 'Missing.pbo'",
                "The filename 'Missing.pbo' is not lowercase. Run ./install to convert it!"}));
  EXPECT_FALSE(bank->Load());
  EXPECT_TRUE(bank->OpenEntry("x").IsNull());
}

TEST_F(QFBankTest, BankInsideAnotherFileReadsItsOwnBytes) {
  const std::string text = TextBytes(20000, 5);
  const std::string inner =
      MakeBank({{"stored.txt", "plain bytes"},
                {"packed.sqf", Lzss(text), BankMethodCompressed, uint32_t(text.size())}});
  Write("outer.bin", RandomBytes(100, 1) + inner + RandomBytes(50, 2));
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->OpenPart("outer.bin", 100, int32_t(inner.size())));
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(Entry(bank, "stored.txt"), "plain bytes");
  EXPECT_EQ(Entry(bank, "packed.sqf"), text);
  EXPECT_TRUE(log.Entries().empty());

  Ref<FileBufferMemory> memory = new FileBufferMemory(int32_t(inner.size()));
  memcpy(memory->GetWritableData(), inner.data(), inner.size());
  Ref<QFBank> over = new QFBank();
  ASSERT_TRUE(over->OpenOverBuffer(memory));
  EXPECT_EQ(Entry(over, "packed.sqf"), text);
}

// A toy encryption: every byte XOR 0x5A, prefixed with its length.
class XorEncryption final : public BankEncryption {
public:
  bool Decode(void *destination, int32_t size, QIStream &source) override {
    uint8_t length[4];
    if (source.Read(length, 4) != 4)
      return false;
    if (int32_t(length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24) != size)
      return false;
    auto *out = static_cast<uint8_t *>(destination);
    for (int32_t i = 0; i < size; ++i) {
      int c = source.Get();
      if (c < 0)
        return false;
      out[i] = uint8_t(c ^ 0x5A);
    }
    return true;
  }
  void EncodeBlock(QOStream &destination, const void *data, int32_t size) override {
    destination.Write(Word(uint32_t(size)).data(), 4);
    const auto *in = static_cast<const uint8_t *>(data);
    for (int32_t i = 0; i < size; ++i) {
      uint8_t c = in[i] ^ 0x5A;
      destination.Write(&c, 1);
    }
  }
  void EncodeStream(QOStream &destination, QIStream &source) override {
    std::string bytes;
    for (int c; (c = source.Get()) >= 0;)
      bytes += char(c);
    EncodeBlock(destination, bytes.data(), int32_t(bytes.size()));
  }
};

BankEncryption *MakeXor(int32_t) { return new XorEncryption(); }

TEST_F(QFBankTest, EncryptedHeaderAndEntriesNeedARegisteredEncryption) {
  struct Cleanup {
    ~Cleanup() { ClearEncryptions(); }
  } cleanup;
  Write("src/a.sqf", "secret script");
  Write("src/b.ogg", "open sound");
  const BankProperty properties[] = {{RefString("encryption"), RefString("xor")},
                                     {RefString("prefix"), RefString("enc")}};
  const char *const encrypt[] = {".sqf", nullptr};
  Ref<XorEncryption> coder = new XorEncryption();
  QOFStream out("e.pbo");
  PackFolderEncrypted(out, "src", coder, properties, 2, nullptr, 0, encrypt);
  out.Close();

  {
    // Without the encryption the bank has no entries.
    Ref<QFBank> bank = new QFBank();
    ASSERT_TRUE(bank->Open("e"));
    EXPECT_TRUE(bank->Load());
    EXPECT_EQ(bank->GetTable().ItemCount(), 0);
    EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Unknown encryption xor"});
  }
  RegisterEncryption("XOR", MakeXor);
  RegisterEncryption("xor", MakeXor);
  EXPECT_EQ(log.Lines(LogChannel::Debug).back(), "Ecryption xor already registered");
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("e"));
  EXPECT_STREQ(bank->GetPrefix(), "enc\\");
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(bank->FindEntry("a.sqf").method, BankMethodEncrypted);
  EXPECT_EQ(bank->FindEntry("b.ogg").method, BankMethodStored);
  EXPECT_EQ(Entry(bank, "a.sqf"), "secret script");
  EXPECT_EQ(Entry(bank, "b.ogg"), "open sound");
  EXPECT_TRUE(CreateEncryption("rot13", 0).IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Debug).back(), "Unknown encryption rot13");
}

TEST_F(QFBankTest, TableGrowsLikeItsBucketRule) {
  std::vector<File> files;
  for (int i = 0; i < 1000; ++i)
    files.push_back({"f" + std::to_string(i), std::to_string(i)});
  Ref<QFBank> bank = Make("big", MakeBank(files));
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(bank->GetTable().ItemCount(), 1000);
  // 15 buckets hold 240 entries; 1000 need 16 * 2^k - 1 = 63 buckets.
  EXPECT_EQ(bank->GetTable().BucketCount(), 63);
  for (int i = 0; i < 1000; i += 97)
    EXPECT_EQ(Entry(bank, ("f" + std::to_string(i)).c_str()), std::to_string(i));
}

} // namespace
} // namespace banktest
