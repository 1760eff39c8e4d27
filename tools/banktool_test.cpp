#include "tools/banktool_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/streams/plain_files.h"
#include "testing/counting_allocator.h"
#include "testing/tool_runner.h"

namespace banktest {
namespace {

class BankToolTest : public BankTest {
protected:
  // Runs one command line; the printed text goes to `output`.
  int Run(std::initializer_list<const char *> args) {
    server.Clear();
    testkit::ToolRun run = testkit::RunTool(RunBankTool, "banktool", args);
    server.Clear();
    output = run.output;
    errors = run.errors;
    return run.result;
  }
  void WriteFixtureTree() {
    Write("src/mission.sqm", TextBytes(4000, 1));
    Write("src/init.sqf", TextBytes(9000, 2));
    Write("src/sound/music.ogg", RandomBytes(6000, 3));
    Write("src/data.v1/readme", "read me");
    Write("src/empty.txt", "");
    Write("src/.hidden", "dot file");
  }

  std::string output;
  std::string errors;
};

TEST_F(BankToolTest, PackAndExtractRoundTrip) {
  WriteFixtureTree();
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    const char *bank = compress ? "packed.pbo" : "stored.pbo";
    const char *folder = compress ? "outpacked" : "outstored";
    ASSERT_EQ(compress ? Run({"pack", "-c", "src", bank}) : Run({"pack", "src", bank}), 0);
    const std::string bytes = Read(bank);
    ASSERT_GT(bytes.size(), 21u);
    EXPECT_EQ(bytes[bytes.size() - 21], compress ? 1 : 0);
    if (!compress) {
      EXPECT_EQ(bytes.substr(bytes.size() - 20), Sha1(bytes.substr(0, bytes.size() - 21)));
    }
    ASSERT_EQ(Run({"extract", bank, folder}), 0) << errors;
    EXPECT_EQ(std::system((std::string("diff -r src ") + folder).c_str()), 0);
    ASSERT_EQ(Run({"check", bank}), 0);
    EXPECT_EQ(output, "OK\n");
  }
}

TEST_F(BankToolTest, ListShowsTheHeaderInFileOrder) {
  Write("src/b.sqf", "bbbb");
  Write("src/a.ogg", "aa");
  ASSERT_EQ(Run({"pack", "-c", "-prefix", "my\\mission", "src", "l.pbo"}), 0);
  ASSERT_EQ(Run({"list", "l.pbo"}), 0);
  // Version header: 21 + "prefix" 7 + "my\mission" 11 + 1; entries 26 + 26 + 21.
  const std::string time = std::to_string(PlainFileTime("src/a.ogg"));
  const std::string timeB = std::to_string(PlainFileTime("src/b.sqf"));
  const std::string expected = "a.ogg stored 113 0 " + time + " 2\nb.sqf srpC 115 4 " + timeB +
                               " " + std::to_string(Read("l.pbo").size() - 21 - 115) + "\n";
  EXPECT_EQ(output, expected);
}

TEST_F(BankToolTest, OrderExcludeAndFailures) {
  WriteFixtureTree();
  Write("order.txt", "*.sqm\ninit.*\n");
  ASSERT_EQ(Run({"pack", "-order", "order.txt", "src", "o.pbo"}), 0);
  ASSERT_EQ(Run({"list", "o.pbo"}), 0);
  EXPECT_EQ(output.substr(0, 12), "mission.sqm ");
  EXPECT_NE(output.find("\ninit.sqf "), std::string::npos);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2);

  ASSERT_EQ(Run({"pack", "-exclude", "~*.sqm", "-exclude", "*.*", "src", "x.pbo"}), 0);
  ASSERT_EQ(Run({"list", "x.pbo"}), 0);
  // Every other name holds a dot, "data.v1/readme" and ".hidden" included.
  EXPECT_EQ(output.substr(0, 12), "mission.sqm ");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);

  std::string bytes = Read("o.pbo");
  bytes[bytes.size() - 30] ^= 1;
  Write("bad.pbo", bytes);
  EXPECT_EQ(Run({"check", "bad.pbo"}), 1);
  EXPECT_EQ(output, "FAIL\n");
  EXPECT_EQ(Run({"list", "missing.pbo"}), 1);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  EXPECT_EQ(Run({"pack", "src"}), 2);
  EXPECT_NE(errors.find("usage: banktool pack"), std::string::npos);
}

TEST_F(BankToolTest, FoldersAndBanksAreUsedAsWrittenAndNamesPackInLowerCase) {
  Write("Work/Tree/Mission.SQM", "mission");
  Write("Work/Tree/Sound/Music.OGG", "music");
  Write("Work/Tree/init.sqf", "init");
  const std::string here = cwd.Dir().Path();
  const struct {
    const char *label;
    std::string folder;
    std::string bank;
    std::string out;
  } cases[] = {
      {"relative", "Work/Tree", "Work/Out.pbo", "Work/Extracted"},
      {"absolute", here + "/Work/Tree", here + "/Work/Abs.pbo", here + "/Work/AbsOut"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Run({"pack", c.folder.c_str(), c.bank.c_str()}), 0) << errors;
    ASSERT_EQ(Run({"list", c.bank.c_str()}), 0) << errors;
    const auto lines = testkit::SplitLines(output);
    ASSERT_EQ(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), "init.sqf");
    EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), "mission.sqm");
    EXPECT_EQ(lines[2].substr(0, lines[2].find(' ')), "sound\\music.ogg");
    EXPECT_EQ(Run({"check", c.bank.c_str()}), 0) << errors;
    EXPECT_EQ(output, "OK\n");
    ASSERT_EQ(Run({"extract", c.bank.c_str(), c.out.c_str()}), 0) << errors;
    const std::string out = c.out[0] == '/' ? c.out.substr(here.size() + 1) : c.out;
    EXPECT_EQ(Read(out + "/mission.sqm"), "mission");
    EXPECT_EQ(Read(out + "/sound/music.ogg"), "music");
    EXPECT_EQ(errors, "");
  }
}

TEST_F(BankToolTest, NamesThatCollideInLowerCaseFailWithBothNames) {
  Write("src/Readme.TXT", "one");
  Write("src/readme.txt", "two");
  EXPECT_EQ(Run({"pack", "src", "c.pbo"}), 12);
  EXPECT_NE(errors.find("packing src into c.pbo failed"), std::string::npos) << errors;
  const auto report = log.Lines(testkit::LogChannel::Report);
  const std::string here = cwd.Dir().Path();
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "Files " + here + "/src/Readme.TXT and " + here +
                          "/src/readme.txt both pack as readme.txt"),
            report.end())
      << testing::PrintToString(report);
  EXPECT_FALSE(PlainFileExists("c.pbo"));
}

TEST_F(BankToolTest, ListingAFolderIsRefused) {
  Write("src/a.txt", "a");
  EXPECT_EQ(Run({"list", "src"}), 1);
  EXPECT_EQ(output, "");
  EXPECT_EQ(errors, "banktool: src is not a bank\n");
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report), std::vector<std::string>());
}

TEST_F(BankToolTest, EntriesLeadingOutOfTheFolderAreNamedAndFail) {
  Write("escape.pbo",
        MakeBank(
            {{"ok.txt", "ok"}, {"..\\up.txt", "u"}, {"\\abs.txt", "a"}, {"c:\\drive.txt", "d"}}));
  const std::string refused = "banktool: entry ..\\up.txt leads out of the bank's folder: refused\n"
                              "banktool: entry \\abs.txt leads out of the bank's folder: refused\n"
                              "banktool: entry c:\\drive.txt leads out of the bank's folder: "
                              "refused\n";
  EXPECT_EQ(Run({"list", "escape.pbo"}), 1);
  EXPECT_EQ(output.substr(0, 7), "ok.txt ");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
  EXPECT_EQ(errors, refused);
  EXPECT_EQ(Run({"extract", "escape.pbo", "out"}), 1);
  EXPECT_EQ(errors, refused);
  EXPECT_EQ(Read("out/ok.txt"), "ok");
  EXPECT_FALSE(PlainFileExists("up.txt"));
  EXPECT_FALSE(PlainFileExists("out/drive.txt"));
}

TEST_F(BankToolTest, FailedCheckSaysWhatIsWrongWithTheTrailer) {
  Write("src/a.txt", std::string(100, 'a'));
  ASSERT_EQ(Run({"pack", "src", "good.pbo"}), 0);
  const std::string good = Read("good.pbo");
  std::string changed = good;
  changed[good.size() - 30] ^= 1;
  const struct {
    const char *label;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"missing", good.substr(0, good.size() - 21), "the digest trailer is missing"},
      {"malformed", good.substr(0, good.size() - 10),
       "the digest trailer is malformed (10 bytes instead of 20)"},
      {"no match", changed, "the digest does not match the bank's contents"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Write("bad.pbo", c.bytes);
    EXPECT_EQ(Run({"check", "bad.pbo"}), 1);
    EXPECT_EQ(output, "FAIL\n");
    EXPECT_EQ(errors, "banktool: bad.pbo: " + c.reason + "\n");
  }
}

// Bytes of chunk `chunk` of a big file: different in every chunk and file.
std::vector<char> BigChunk(int file, int chunk, size_t size) {
  std::vector<char> bytes(size);
  uint32_t state = uint32_t(file * 7919 + chunk * 104729 + 1);
  for (char &c : bytes) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return bytes;
}

// A 300 MB bank: extraction and checking stream it, so the memory they take from the allocator
// stays a few MiB however big the bank is.
TEST_F(BankToolTest, ExtractAndCheckOfABigBankKeepMemoryFlat) {
  constexpr int Files = 3;
  constexpr int Chunks = 100;
  constexpr size_t ChunkSize = 1 << 20;
  constexpr int64_t MemoryCap = int64_t(16) << 20;
  for (int f = 0; f < Files; ++f) {
    Write("big/f" + std::to_string(f) + ".bin", "");
    FILE *file = std::fopen(("big/f" + std::to_string(f) + ".bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int c = 0; c < Chunks; ++c)
      ASSERT_EQ(std::fwrite(BigChunk(f, c, ChunkSize).data(), 1, ChunkSize, file), ChunkSize);
    std::fclose(file);
  }
  ASSERT_EQ(Run({"pack", "big", "big.pbo"}), 0) << errors;
  for (int f = 0; f < Files; ++f)
    std::remove(("big/f" + std::to_string(f) + ".bin").c_str());

  for (const char *command : {"extract", "check"}) {
    SCOPED_TRACE(command);
    int result;
    int64_t peak;
    {
      testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
      result = std::string(command) == "extract" ? Run({"extract", "big.pbo", "out"})
                                                 : Run({"check", "big.pbo"});
      peak = counting.PeakBytesInUse();
    }
    EXPECT_EQ(result, 0) << errors;
    EXPECT_LE(peak, MemoryCap);
  }
  EXPECT_EQ(output, "OK\n");

  for (int f = 0; f < Files; ++f) {
    SCOPED_TRACE(f);
    const std::string name = "out/f" + std::to_string(f) + ".bin";
    FILE *file = std::fopen(name.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<char> read(ChunkSize);
    bool same = true;
    for (int c = 0; c < Chunks && same; ++c)
      same = std::fread(read.data(), 1, ChunkSize, file) == ChunkSize &&
             read == BigChunk(f, c, ChunkSize);
    same = same && std::fgetc(file) == EOF;
    std::fclose(file);
    EXPECT_TRUE(same);
    std::remove(name.c_str());
  }
  std::remove("big.pbo");
}

} // namespace
} // namespace banktest
