#include "tools/cfgtool_commands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_save.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_test_support.h"
#include "testing/tool_runner.h"

namespace banktest {
namespace {

class CfgToolTest : public BankTest {
protected:
  CfgToolTest() {
    InitConfigStatics();
    InstallCPreprocessorFunctions();
  }
  ~CfgToolTest() override { InstallDefaultConfigHooks(); }

  // Runs one command line; the printed text goes to `output`.
  int Run(std::initializer_list<const char *> args) {
    server.Clear();
    testkit::ToolRun run = testkit::RunTool(RunCfgTool, "cfgtool", args);
    output = run.output;
    errors = run.errors;
    return run.result;
  }

  std::string output;
  std::string errors;
};

TEST_F(CfgToolTest, PrintsTheWeaponExample) {
  Write("weapon.cpp", "class Default {};\n"
                      "class Weapon: Default\n"
                      "{\n"
                      "  count = 3;\n"
                      "  speed = 1.5;\n"
                      "  values[] = {1, 2.5};\n"
                      "  class Sight {};\n"
                      "};\n");
  // The golden text: nine lines, tabs, CR LF.
  const std::string golden = "class Weapon: Default\r\n"
                             "{\r\n"
                             "\tcount=3;\r\n"
                             "\tspeed=1.5;\r\n"
                             "\tvalues[]={1,2.5};\r\n"
                             "\tclass Sight\r\n"
                             "\t{\r\n"
                             "\t};\r\n"
                             "};\r\n";
  ASSERT_EQ(Run({"print", "weapon.cpp", "Weapon"}), 0);
  EXPECT_EQ(output, golden);
  ASSERT_EQ(Run({"print", "weapon.cpp"}), 0);
  EXPECT_EQ(output, "class Default\r\n{\r\n};\r\n" + golden);
  EXPECT_EQ(Run({"print", "weapon.cpp", "Armor"}), 1);
  EXPECT_EQ(errors, "cfgtool: no class Armor\n");
}

TEST_F(CfgToolTest, PreprocessesWithMarkers) {
  Write("a.cpp", "#define X 1\nx = X;\n#include \"b.h\"\n");
  Write("b.h", "y = 2;\n");
  ASSERT_EQ(Run({"pp", "a.cpp"}), 0);
  EXPECT_EQ(output, "#line 1 \"a.cpp\"\n\nx = 1;\n#line 1 \"b.h\"\ny = 2;\n#line 3 \"a.cpp\"\n\n");
  ASSERT_EQ(Run({"pp", "--nomarkers", "a.cpp"}), 0);
  EXPECT_EQ(output, "\nx = 1;\ny = 2;\n\n");
}

TEST_F(CfgToolTest, ContentConfinesIncludesAndFailuresAreReported) {
  Write("m/x.cpp", "#include \"\\b.h\"\n");
  Write("b.h", "y = 2;\n");
  EXPECT_EQ(Run({"pp", "m\\x.cpp"}), 0);
  EXPECT_EQ(Run({"pp", "--content", "m\\x.cpp"}), 1);
  EXPECT_EQ(Run({"print", "--content", "m\\x.cpp"}), 1);
  EXPECT_EQ(errors, "cfgtool: m\\x.cpp does not parse (3)\n");
  Write("bad.cpp", "class A {\n");
  EXPECT_EQ(Run({"print", "bad.cpp"}), 1);
  EXPECT_EQ(Run({"print", "none.cpp"}), 1);
  EXPECT_EQ(errors, "cfgtool: none.cpp not found\n");
  EXPECT_EQ(Run({"list", "a.cpp"}), 2);
  EXPECT_EQ(Run({}), 2);
}

TEST_F(CfgToolTest, BinarizesTextThatReadsBackEqual) {
  Write("cfg.cpp", "#define SPEED 10\n"
                   "class Base { speed = SPEED; list[] = {1, 2.5, \"t\", {3}}; };\n"
                   "class Jeep: Base { class Inner { x = 1; }; };\n"
                   "class Decl;\n"
                   "delete Gone;\n");
  ASSERT_EQ(Run({"bin", "cfg.cpp", "cfg.bin"}), 0);
  EXPECT_EQ(output, "");
  const std::string bytes = Read("cfg.bin");
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 12), std::string("\0raP\0\0\0\0\x08\0\0\0", 12));
  ParamFile loaded;
  ASSERT_EQ(ParamFileParseBin(loaded, "cfg.bin", ParamParseOptions()), ParamBinOk);
  QOStrStream text;
  ParamEntriesSave(text, loaded, 0, "\r\n");
  ASSERT_EQ(Run({"print", "cfg.cpp"}), 0);
  EXPECT_EQ(std::string(text.GetData(), size_t(text.GetLength())), output);

  Write("bad.cpp", "class A {\n");
  EXPECT_EQ(Run({"bin", "bad.cpp", "bad.bin"}), 1);
  EXPECT_EQ(errors, "cfgtool: bad.cpp does not parse (3)\n");
  EXPECT_EQ(Run({"bin", "none.cpp", "none.bin"}), 1);
  EXPECT_EQ(errors, "cfgtool: none.cpp not found\n");
  EXPECT_EQ(Run({"bin", "cfg.cpp", "missing/dir/cfg.bin"}), 1);
  EXPECT_EQ(errors, "cfgtool: cannot write missing/dir/cfg.bin\n");
  EXPECT_EQ(Run({"bin", "cfg.cpp"}), 2);
}

TEST_F(CfgToolTest, FilesAreUsedAsWrittenAbsoluteOrRelativeInAnyCase) {
  Write("Conf/Dir/Weapon.cpp", "#include \"Parts.H\"\nclass Weapon: Default { count = 3; };\n");
  Write("Conf/Dir/parts.h", "class Default {};\n");
  const std::string here = cwd.Dir().Path();
  const std::string golden = "class Weapon: Default\r\n{\r\n\tcount=3;\r\n};\r\n";
  for (const std::string &file :
       {here + "/Conf/Dir/Weapon.cpp", std::string("Conf/Dir/Weapon.cpp")}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(Run({"print", file.c_str(), "Weapon"}), 0) << errors;
    EXPECT_EQ(output, golden);
    EXPECT_EQ(errors, "");
    const std::string target = here + "/Conf/Out.bin";
    ASSERT_EQ(Run({"bin", file.c_str(), target.c_str()}), 0) << errors;
    EXPECT_FALSE(Read("Conf/Out.bin").empty());
  }
}

} // namespace
} // namespace banktest
