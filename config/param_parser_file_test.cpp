#include "config/param_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_save.h"
#include "config/preproc/c_preprocessor_functions.h"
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

// Configuration files in a fresh working directory, read through the preprocessor hook and a
// file server of the test's own.
class ParamParserFileTest : public configtest::ConfigTest {
protected:
  ParamParserFileTest() {
    InitBanks();
    InstallCPreprocessorFunctions();
  }
  ~ParamParserFileTest() override {
    ReleaseAllBanks();
    server.Clear();
  }

  void Write(const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(cwd.Dir().Write(name, bytes));
    server.Clear();
  }
  std::string Print() const {
    QOStrStream out;
    ParamEntriesSave(out, file, 0, "\n");
    return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
  }

  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
  ParamFile file;
};

TEST_F(ParamParserFileTest, ParsesThroughThePreprocessor) {
  Write("cfg/main.cpp", "#define SPEED 10\n#include \"parts.h\"\nclass A { speed = SPEED; };\n");
  Write("cfg/parts.h", "class Part { n = __LINE__; };\n");
  ASSERT_EQ(ParamFileParse(file, "cfg\\main.cpp", ParamParseOptions()), ParamParseOk);
  EXPECT_STREQ(file.GetName().Data(), "cfg\\main.cpp");
  EXPECT_EQ(Print(), "class Part\n{\n\tn=0;\n};\nclass A\n{\n\tspeed=10;\n};\n");
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(ParamFileParseBinOrTxt(file, "cfg\\main.cpp", ParamParseOptions()));
}

TEST_F(ParamParserFileTest, ErrorsNameTheIncludedFileAndLine) {
  Write("m/description.ext", "a = 1;\n/* two\nlines */\n#include \"inc.h\"\nb = 2;\n");
  Write("m/inc.h", "c = 3;\n\nclass X {\n  d 4;\n};\n");
  EXPECT_EQ(ParamFileParse(file, "m\\description.ext", ParamParseOptions()), ParamParseBadFormat);
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      (std::vector<std::string>{
          "Error context ;",
          "File m\\inc.h, line 4: 'm\\description.ext/X.d': '4' encountered instead of '='"}));
  EXPECT_EQ(file.GetEntryCount(), 0);
  EXPECT_STREQ(file.GetName().Data(), "m\\description.ext");

  log.Clear();
  Write("m/inc.h", "c = 3;\n");
  Write("m/description.ext", "a = 1;\n/* two\nlines */\n#include \"inc.h\"\nb 2;\n");
  EXPECT_EQ(ParamFileParse(file, "m\\description.ext", ParamParseOptions()), ParamParseBadFormat);
  EXPECT_EQ(log.Lines(LogChannel::Report).back(),
            "File m\\description.ext, line 5: 'm\\description.ext.b': '2' encountered instead "
            "of '='");
}

TEST_F(ParamParserFileTest, MissingFilesAndPreprocessorFailures) {
  file.Add("kept", int32_t(1));
  EXPECT_EQ(ParamFileParse(file, "none.cpp", ParamParseOptions()), ParamParseOk);
  EXPECT_STREQ(file.GetName().Data(), "none.cpp");
  EXPECT_EQ(file.GetEntryCount(), 1);

  Write("bad.cpp", "#include \"..\\secret.h\"\nx = 1;\n");
  EXPECT_EQ(ParamFileParse(file, "bad.cpp", ParamParseOptions()), ParamParseBadFormat);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Cannot include file ..\\secret.h"}));
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            (std::vector<std::string>{
                "Preprocessor failed on file bad.cpp - error 1 (source bad.cpp, line 1)."}));
  EXPECT_FALSE(ParamFileParseBinOrTxt(file, "bad.cpp", ParamParseOptions()));
}

TEST_F(ParamParserFileTest, WordList) {
  Write("words.txt", "#define TWO two\none TWO\n  \"three four\"\tfive \"six\" seven\n");
  ASSERT_EQ(ParamFileParseWordList(file, "words.txt", ParamParseOptions()), ParamParseOk);
  EXPECT_EQ(Print(), "Line1=\"one\";\nLine2=\"two\";\nLine3=\"three four\";\nLine4=\"five\";\n"
                     "Line5=\"six\";\nLine6=\"seven\";\n");
  // Words are added to what the file holds.
  file.Clear();
  file.Add("Line1", "taken");
  EXPECT_EQ(ParamFileParseWordList(file, "words.txt", ParamParseOptions()), ParamParseBadFormat);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{
                "File words.txt, line 2: words.txt.Line1: Member already defined."}));
  EXPECT_EQ(file.GetEntryCount(), 0);
}

TEST_F(ParamParserFileTest, BankEntries) {
  Write("src/config.cpp", "#include \"inc\\base.h\"\nclass B: Base { y = 2; };\n");
  Write("src/inc/base.h", "class Base { x = 1; };\n");
  ASSERT_EQ(PackFolder("addon.pbo", "src", false, nullptr, nullptr, nullptr, 0, nullptr, 0, false),
            0);
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("addon"));
  ASSERT_EQ(ParamFileParseFromBank(file, *bank, "config.cpp", ParamParseOptions()), ParamParseOk);
  EXPECT_EQ(file.FindEntryPath("B")->FindEntry("x")->GetInt(), 1);
  IParamClassSource *source = file.GetSource();
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->GetFullName().Data(), ":(no unload)");
  EXPECT_TRUE(ParamFileParseBinOrTxtFromBank(file, *bank, "config.cpp", ParamParseOptions()));
  EXPECT_EQ(ParamFileParseFromBank(file, *bank, "none.cpp", ParamParseOptions()), ParamParseOk);
}

} // namespace
