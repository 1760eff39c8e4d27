#include "config/preproc/preproc_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/preproc/preprocess_options.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_writer.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/output_stream.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;

// Files in a fresh working directory, read through a file server of the test's own (reads run
// on the test's thread) and the bank list.
class PreprocSourcesTest : public configtest::ConfigTest {
protected:
  PreprocSourcesTest() { InitBanks(); }
  ~PreprocSourcesTest() override {
    ReleaseAllBanks();
    GBanksEnabled = false;
    server.Clear();
    SetConfigStartupRunning(false);
  }

  void Write(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(cwd.Dir().Write(name, bytes));
    // The server would serve the cached blocks of a file written before.
    server.Clear();
  }

  struct Result {
    bool ok;
    int32_t error;
    std::string output;
    std::string failureSource;
    int32_t failureLine;
  };
  Result Run(const char *path, bool markers, ConfigOrigin origin = ConfigOrigin::Own) {
    FilePreprocessor preproc(markers, origin);
    QOStrStream out;
    Result result;
    result.ok = preproc.Process(out, path);
    result.error = preproc.GetError();
    result.output.assign(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
    result.failureSource = preproc.GetFailureSource().Data();
    result.failureLine = preproc.GetFailureLine();
    return result;
  }

  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
};

TEST_F(PreprocSourcesTest, IncludeNamesResolveAgainstTheIncludingFile) {
  Write("a/c.h", "from c");
  Write("a/b.cfg", "#include \"c.h\"\n");
  const Result found = Run("a\\b.cfg", false);
  EXPECT_TRUE(found.ok);
  EXPECT_EQ(found.output, "from c\n");

  struct Case {
    const char *includer;
    const char *name;
    const char *resolved;
  };
  const Case cases[] = {
      {"a\\b.cfg", "d.h", "a\\d.h"},     {"a\\b.cfg", "\\d.h", "d.h"},
      {"a\\b.cfg", "/d.h", "d.h"},       {"a\\b.cfg", "\\\\x", "\\\\x"},
      {"a\\b.cfg", "e/d.h", "a\\e/d.h"}, {"s/b.cfg", "d.h", "s/d.h"},
      {"top.cfg", "d.h", "d.h"},
  };
  Write("s/b.cfg", "#include \"d.h\"\n");
  Write("top.cfg", "#include \"d.h\"\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.includer) + " + " + c.name);
    Write(c.includer[0] == 'a'   ? "a/b.cfg"
          : c.includer[0] == 's' ? "s/b.cfg"
                                 : "top.cfg",
          std::string("#include \"") + c.name + "\"\n");
    log.Clear();
    const Result result = Run(c.includer, false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, PreprocErrorCannotOpen);
    EXPECT_EQ(log.Lines(LogChannel::Report),
              (std::vector<std::string>{std::string("Include file ") + c.resolved + " not found.",
                                        std::string("Cannot include file ") + c.name}));
  }
}

TEST_F(PreprocSourcesTest, ContentIncludesStayBelowTheIncludingFolder) {
  Write("m/c.h", "ok");
  Write("x.h", "outside");
  const char *const refused[] = {"\\c.h",      "..\\x.h", "c:\\x.h",
                                 "\\\\srv\\x", "/x.h",    "a/../../x.h"};
  for (const char *name : refused) {
    SCOPED_TRACE(name);
    Write("m/d.cfg", std::string("#include \"") + name + "\"\n");
    log.Clear();
    const Result result = Run("m\\d.cfg", false, ConfigOrigin::Content);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, PreprocErrorCannotOpen);
    EXPECT_EQ(log.Lines(LogChannel::Report),
              (std::vector<std::string>{std::string("Cannot include file ") + name}));
    EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  }
  Write("m/d.cfg", "#include \"c.h\"\n");
  const Result allowed = Run("m\\d.cfg", false, ConfigOrigin::Content);
  EXPECT_TRUE(allowed.ok);
  EXPECT_EQ(allowed.output, "ok\n");
}

TEST_F(PreprocSourcesTest, MissingIncludeIsFatalOnlyForOwnFilesDuringStartUp) {
  Write("x.cfg", "#include \"gone.h\"\n");
  struct Case {
    ConfigOrigin origin;
    bool startup;
    LogChannel channel;
  };
  const Case cases[] = {
      {ConfigOrigin::Own, true, LogChannel::Fatal},
      {ConfigOrigin::Own, false, LogChannel::Report},
      {ConfigOrigin::Content, true, LogChannel::Report},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.origin) * 2 + int(c.startup));
    SetConfigStartupRunning(c.startup);
    log.Clear();
    const Result result = Run("x.cfg", false, c.origin);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, PreprocErrorCannotOpen);
    ASSERT_GE(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].channel, c.channel);
    EXPECT_EQ(log.Entries()[0].text, "Include file gone.h not found.");
  }
}

TEST_F(PreprocSourcesTest, LineMarkers) {
  struct Case {
    const char *label;
    std::string main;
    std::string included;
    std::string output;
  };
  const Case cases[] = {
      {"include on line 3", "a\nb\n#include \"y.h\"\nc\n", "y1\ny2\n",
       "#line 1 \"x.cfg\"\na\nb\n#line 1 \"y.h\"\ny1\ny2\n#line 3 \"x.cfg\"\n\nc\n"},
      {"a block comment over two lines counts one line", "/* one\ntwo */\n#include \"y.h\"\nc\n",
       "y1\n", "#line 1 \"x.cfg\"\n\n\n#line 1 \"y.h\"\ny1\n#line 3 \"x.cfg\"\n\nc\n"},
      {"an included file without final line end", "#include \"y.h\"\nc", "y1",
       "#line 1 \"x.cfg\"\n#line 1 \"y.h\"\ny1\n#line 1 \"x.cfg\"\n\nc"},
      {"joined lines count", "a\\\nb\n#include \"y.h\"\n", "",
       "#line 1 \"x.cfg\"\nab\n\n#line 1 \"y.h\"\n#line 3 \"x.cfg\"\n\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Write("x.cfg", c.main);
    Write("y.h", c.included);
    const Result result = Run("x.cfg", true);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST_F(PreprocSourcesTest, FileNameAndMacrosOfIncludedFiles) {
  Write("x.cfg", "#include \"x.h\"\nA __FILE__ __LINE__\n");
  Write("x.h", "#define A 1\n__FILE__ __LINE__\n");
  const Result result = Run("x.cfg", false);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.output, "\n\"x.h\" 1\n\n1 \"x.cfg\" 1\n");
}

TEST_F(PreprocSourcesTest, FailureReportsTheSourceAndLine) {
  Write("x.cfg", "a\n#include \"y.h\"\n");
  Write("y.h", "1\n2\n3\n4\n5\n6\n#undef 5\n");
  CPreprocessorFunctions functions;
  PreprocessOptions options;
  QOStrStream out;
  EXPECT_FALSE(functions.Preprocess(out, "x.cfg", &options));
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            (std::vector<std::string>{
                "Preprocessor failed on file x.cfg - error 11 (source y.h, line 7)."}));

  log.Clear();
  EXPECT_FALSE(functions.Preprocess(out, "none.cfg", &options));
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            (std::vector<std::string>{"Preprocessor failed on file none.cfg - error 1."}));
}

TEST_F(PreprocSourcesTest, DepthFailuresNameTheBoundTheFileAndTheLine) {
  std::string chain;
  for (int i = 0; i < 300; ++i)
    chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  const struct {
    const char *label;
    std::string text;
    std::string warning;
  } cases[] = {
      {"the file includes itself", "x\n#include \"x.cfg\"\n",
       "Preprocessor failed on file x.cfg - error 3 (source x.cfg, line 2): Includes nested "
       "deeper than 32."},
      {"macro calls", chain + "a\nM0 b\n",
       "Preprocessor failed on file x.cfg - error 3 (source x.cfg, line 302): Macro calls nested "
       "deeper than 256."},
  };
  CPreprocessorFunctions functions;
  PreprocessOptions options;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Write("x.cfg", c.text);
    log.Clear();
    QOStrStream out;
    EXPECT_FALSE(functions.Preprocess(out, "x.cfg", &options));
    EXPECT_EQ(log.Lines(LogChannel::Warning), std::vector<std::string>{c.warning});
  }
}

TEST_F(PreprocSourcesTest, HookRunsWithPredefinedMacrosAndMarkers) {
  Write("x.cfg", "v=VERSION;\n");
  InstallCPreprocessorFunctions();
  const PreprocessDefine defines[] = {{"VERSION", "3"}, {nullptr, nullptr}};
  PreprocessOptions options;
  options.defines = defines;
  options.lineMarkers = true;
  QOStrStream out;
  ASSERT_TRUE(PreprocessorHook->Preprocess(out, "x.cfg", &options));
  EXPECT_EQ(std::string(out.GetData(), size_t(out.GetLength())), "#line 1 \"x.cfg\"\nv=3;\n");
}

TEST_F(PreprocSourcesTest, SelfIncludeStopsAtTheNestingBound) {
  Write("x.cfg", "x\n#include \"x.cfg\"\n");
  const Result result = Run("x.cfg", true);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorTooDeep);
  EXPECT_EQ(result.failureSource, "x.cfg");
  EXPECT_EQ(result.failureLine, 2);
}

TEST_F(PreprocSourcesTest, UnicodeFilesReadAsTheirUtf8Twin) {
  // The twin is 'x = "ÄŽ €";' CR LF 'y = 1;' LF; the others were made from it with iconv.
  const std::string utf8 = "x = \"\xC3\x84\xC5\xBD \xE2\x82\xAC\";\r\ny = 1;\n";
  const unsigned char utf16le[] = {0xff, 0xfe, 0x78, 0x00, 0x20, 0x00, 0x3d, 0x00, 0x20, 0x00, 0x22,
                                   0x00, 0xc4, 0x00, 0x7d, 0x01, 0x20, 0x00, 0xac, 0x20, 0x22, 0x00,
                                   0x3b, 0x00, 0x0d, 0x00, 0x0a, 0x00, 0x79, 0x00, 0x20, 0x00, 0x3d,
                                   0x00, 0x20, 0x00, 0x31, 0x00, 0x3b, 0x00, 0x0a, 0x00};
  const unsigned char utf32le[] = {
      0xff, 0xfe, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x3d, 0x00,
      0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0xc4, 0x00, 0x00, 0x00,
      0x7d, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xac, 0x20, 0x00, 0x00, 0x22, 0x00,
      0x00, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00,
      0x79, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x00, 0x00, 0x20, 0x00,
      0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x3b, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00};
  const unsigned char utf16be[] = {0xfe, 0xff, 0x00, 0x78, 0x00, 0x20, 0x00, 0x3d, 0x00, 0x20, 0x00,
                                   0x22, 0x00, 0xc4, 0x01, 0x7d, 0x00, 0x20, 0x20, 0xac, 0x00, 0x22,
                                   0x00, 0x3b, 0x00, 0x0d, 0x00, 0x0a, 0x00, 0x79, 0x00, 0x20, 0x00,
                                   0x3d, 0x00, 0x20, 0x00, 0x31, 0x00, 0x3b, 0x00, 0x0a};
  Write("plain.cfg", utf8);
  Write("bom.cfg", "\xEF\xBB\xBF" + utf8);
  Write("le16.cfg", std::string(reinterpret_cast<const char *>(utf16le), sizeof(utf16le)));
  Write("le32.cfg", std::string(reinterpret_cast<const char *>(utf32le), sizeof(utf32le)));
  Write("be16.cfg", std::string(reinterpret_cast<const char *>(utf16be), sizeof(utf16be)));
  const Result twin = Run("plain.cfg", false);
  ASSERT_TRUE(twin.ok);
  EXPECT_EQ(twin.output, "x = \"\xC3\x84\xC5\xBD \xE2\x82\xAC\";\ny = 1;\n");
  for (const char *name : {"bom.cfg", "le16.cfg", "le32.cfg", "be16.cfg"}) {
    SCOPED_TRACE(name);
    log.Clear();
    const Result result = Run(name, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, twin.output);
  }
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Big-endian unicode not supported"}));
}

TEST_F(PreprocSourcesTest, BankSourceReadsEntriesOfItsBank) {
  Write("src/main.cfg", "#include \"inc\\part.h\"\nend\n");
  Write("src/inc/part.h", "part __FILE__\n");
  ASSERT_EQ(PackFolder("pack.pbo", "src", false, nullptr, nullptr, nullptr, 0, nullptr, 0, false),
            0);
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("pack"));
  BankPreprocessor preproc(*bank, true, ConfigOrigin::Content);
  QOStrStream out;
  ASSERT_TRUE(preproc.Process(out, "main.cfg"));
  EXPECT_EQ(std::string(out.GetData(), size_t(out.GetLength())),
            "#line 1 \"main.cfg\"\n#line 1 \"inc\\part.h\"\npart \"inc\\part.h\"\n"
            "#line 1 \"main.cfg\"\n\nend\n");
}

} // namespace
