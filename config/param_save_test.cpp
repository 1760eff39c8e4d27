#include "config/param_save.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/file_server_st.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/temp_dir.h"

namespace {

class ParamSaveTest : public configtest::ConfigTest {
protected:
  static int32_t Parse(ParamFile &target, const std::string &text) {
    auto *raw = new QIStrStream(text.data(), int(text.size()));
    QIPreprocessedStream in(raw);
    target.SetName("s.cpp");
    return ParamFileParseStream(target, in, ParamParseOptions());
  }
  static std::string Print(const ParamEntry &entry, bool whole, const char *eol = "\n") {
    QOStrStream out;
    if (whole)
      ParamEntriesSave(out, *entry.GetClassInterface(), 0, eol);
    else
      ParamEntrySave(out, entry, 0, eol);
    return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
  }
  // Parses the text and prints the whole file.
  std::string RoundTrip(const std::string &text) {
    ParamFile parsed;
    EXPECT_EQ(Parse(parsed, text), ParamParseOk);
    return Print(parsed, true);
  }
};

TEST_F(ParamSaveTest, WeaponExample) {
  ParamFile parsed;
  ASSERT_EQ(Parse(parsed, "class Default {};\n"
                          "class Weapon: Default {\n"
                          "  count = 3; speed = 1.5; values[] = {1, 2.5};\n"
                          "  class Sight {};\n"
                          "};\n"),
            ParamParseOk);
  EXPECT_EQ(Print(*parsed.FindEntryPath("Weapon"), false, "\r\n"), "class Weapon: Default\r\n"
                                                                   "{\r\n"
                                                                   "\tcount=3;\r\n"
                                                                   "\tspeed=1.5;\r\n"
                                                                   "\tvalues[]={1,2.5};\r\n"
                                                                   "\tclass Sight\r\n"
                                                                   "\t{\r\n"
                                                                   "\t};\r\n"
                                                                   "};\r\n");
}

TEST_F(ParamSaveTest, ValueTexts) {
  struct Case {
    const char *label;
    const char *text;
    const char *printed;
  };
  const Case cases[] = {
      {"float of an integer value", "x = 5.0;", "x=5;\n"},
      {"tenth", "x = 0.1;", "x=0.1;\n"},
      // Values are 32-bit floats: 0.00001 is stored as 9.99999974737875e-06.
      {"small float", "x = 0.00001;", "x=9.9999997e-06;\n"},
      {"small power of two", "x = 0.0000152587890625;", "x=1.5258789e-05;\n"},
      {"eight digits", "x = 3.14159265358979;", "x=3.1415927;\n"},
      {"quotes doubled", "x = \"say \"\"hi\"\"\";", "x=\"say \"\"hi\"\"\";\n"},
      {"line feed as pieces", "x = \"a\" \\n \"b\";", "x=\"a\" \\n \"b\";\n"},
      {"expression", "x = @\"a\"\"b\";", "x=@\"a\"\"b\";\n"},
      {"declaration and deletion", "class D; delete E;", "class D;\ndelete E;\n"},
      {"empty class", "class A {};", "class A\n{\n};\n"},
      {"numbers on one line", "a[] = {1, -2.5, 1e-10};", "a[]={1,-2.5,1e-10};\n"},
      {"number-like text stays quoted", "a[] = {1, \"12\"};", "a[]={1,\"12\"};\n"},
      {"empty array", "a[] = {};", "a[]={};\n"},
      {"texts over several lines", "a[] = {\"x\", \"y\"};", "a[]=\n{\n\t\"x\",\n\t\"y\"\n};\n"},
      {"empty text item", "a[] = {1, \"\"};", "a[]=\n{\n\t1,\n\t\"\"\n};\n"},
      {"nested arrays", "class C { a[] = {{1,2}, {\"t\"}}; };",
       "class C\n{\n\ta[]=\n\t{\n\t\t{1,2},\n\t\t\n\t\t{\n\t\t\t\"t\"\n\t\t}\n\t};\n};\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RoundTrip(c.text), c.printed);
  }
}

// Each number literal as a member and as an array item: read, written back, and read again gives
// the same value (an integral float may come back as an integer of that value).
TEST_F(ParamSaveTest, NumberLiteralsReadBackAsTheSameValue) {
  struct Case {
    const char *literal;
    bool isInt; // as first read
    const char *written;
  };
  const Case cases[] = {
      {"0", true, "0"},
      {"-7", true, "-7"},
      {"123456789", true, "123456789"},
      {"1234567890", true, "1234567890"},
      {"2147483647", true, "2147483647"},
      {"-2147483648", true, "-2147483648"},
      {"+2147483647", true, "2147483647"},
      {"0x7FFFFFFF", true, "2147483647"},
      {"0x80000000", true, "-2147483648"},
      {"0xFFFFFFFF", true, "-1"},
      // Past the 32-bit range a decimal integer is a float of its value.
      {"2147483648", false, "2.1474836e+09"},
      {"-2147483649", false, "-2.1474836e+09"},
      {"4294967296", false, "4.2949673e+09"},
      {"111118111111", false, "1.11118115e+11"},
      {"-111118111111", false, "-1.11118115e+11"},
      {"99999999999", false, "9.9999998e+10"},
      {"9223372036854775808", false, "9.223372e+18"},
      {"123456789012345678901234567890", false, "1.2345679e+29"},
      {"1000000000000000000000000000000000000000", false, "1e39"},
      {"-1000000000000000000000000000000000000000", false, "-1e39"},
      {"16777217", true, "16777217"},
      {"16777217.0", false, "16777216"},
      {"10.0152025", false, "10.0152025"},
      {"0.1", false, "0.1"},
      {"-0.0", false, "-0.0"},
      {"1e3", false, "1000"},
      {"1E+3", false, "1000"},
      {"-2.5e-3", false, "-0.0024999999"},
      {"1.5e-7", false, "1.5000001e-07"},
      {"1e-45", false, "1.4012985e-45"},
      {"3.4028235e38", false, "3.4028235e+38"},
      // Just past halfway from the largest float to the next power of two: infinity.
      {"3.40282357e38", false, "1e39"},
      {"3.40282356e38", false, "3.4028235e+38"},
      {"3.5e38", false, "1e39"},
      {"1e39", false, "1e39"},
      {"-1e39", false, "-1e39"},
      {"0x1p-3", false, "0.125"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.literal);
    ParamFile first;
    ASSERT_EQ(Parse(first, std::string("x = ") + c.literal + "; a[] = {" + c.literal + "};"),
              ParamParseOk);
    const ParamEntryRef x = first.FindEntryNoInheritance("x");
    const ParamEntryRef a = first.FindEntryNoInheritance("a");
    ASSERT_TRUE(x.NotNull() && a.NotNull());
    ASSERT_EQ(a->GetSize(), 1);
    EXPECT_EQ(x->IsIntValue(), c.isInt);
    EXPECT_EQ((*a)[0].IsIntValue(), c.isInt);
    EXPECT_EQ((*a)[0].IsFloatValue(), !c.isInt);
    const std::string printed = Print(first, true);
    EXPECT_EQ(printed, std::string("x=") + c.written + ";\na[]={" + c.written + "};\n");

    ParamFile again;
    ASSERT_EQ(Parse(again, printed), ParamParseOk);
    const ParamEntryRef x2 = again.FindEntryNoInheritance("x");
    const ParamEntryRef a2 = again.FindEntryNoInheritance("a");
    ASSERT_TRUE(x2.NotNull() && a2.NotNull());
    ASSERT_EQ(a2->GetSize(), 1);
    if (c.isInt) {
      EXPECT_TRUE(x2->IsIntValue());
      EXPECT_EQ(x2->GetInt(), x->GetInt());
      EXPECT_TRUE((*a2)[0].IsIntValue());
      EXPECT_EQ((*a2)[0].GetInt(), (*a)[0].GetInt());
    }
    // Bit for bit, so that the sign of zero counts.
    const float values[] = {x->GetFloat(), (*a)[0].GetFloat(), x2->GetFloat(), (*a2)[0].GetFloat()};
    for (const float value : values)
      EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(values[0]));
    EXPECT_EQ(Print(again, true), printed);
  }
}

TEST_F(ParamSaveTest, TextsWithLineEndsReadBack) {
  ParamFile tree;
  tree.Add("t", "one\r\ntwo \"q\"\n");
  tree.Add("f", 5.0f);
  const std::string printed = Print(tree, true);
  EXPECT_EQ(printed, "t=\"one\" \\n \"two \"\"q\"\"\" \\n \"\";\nf=5;\n");
  ParamFile read;
  ASSERT_EQ(Parse(read, printed), ParamParseOk);
  EXPECT_STREQ(read.FindEntryNoInheritance("t")->GetValueRaw().Data(), "one\ntwo \"q\"\n");
  // 5.0 is written as 5 and reads back as an integer.
  EXPECT_TRUE(read.FindEntryNoInheritance("f")->IsIntValue());
}

TEST_F(ParamSaveTest, ParsePrintParseIsAFixedPoint) {
  const std::string fixture = "access = 1;\n"
                              "class Base { access = 0; speed = 1.5; name = \"base\"; };\n"
                              "class Later;\n"
                              "delete Removed;\n"
                              "class Tank: Base {\n"
                              "  text = \"line one\" \\n \"line \"\"two\"\"\";\n"
                              "  formula = @\"speed * 2\";\n"
                              "  numbers[] = {1, 2.5, -3, 0x10};\n"
                              "  mixed[] = {1, \"a\", {2, {\"b\", 3}}, {}};\n"
                              "  texts[] = {\"x\", \"y z\"};\n"
                              "  class Turret { class Gun: Base { rate = 0.1; }; };\n"
                              "  delete Old;\n"
                              "};\n";
  const std::string first = RoundTrip(fixture);
  const std::string second = RoundTrip(first);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("class Gun: Base\n"), std::string::npos);
  EXPECT_NE(first.find("formula=@\"speed * 2\";"), std::string::npos);
}

TEST_F(ParamSaveTest, ExpressionItemsKeepTheirAtSign) {
  const std::string fixture = "class A {\n"
                              "  e[] = {@a+1, 2, {@\"b\", {@\"c \"\"q\"\"\"}}, @\"\"};\n"
                              "  n[] = {1, @2, @\"0x10\"};\n"
                              "};\n";
  const std::string first = RoundTrip(fixture);
  EXPECT_EQ(first, "class A\n"
                   "{\n"
                   "\te[]=\n"
                   "\t{\n"
                   "\t\t@\"a+1\",\n"
                   "\t\t2,\n"
                   "\t\t\n"
                   "\t\t{\n"
                   "\t\t\t@\"b\",\n"
                   "\t\t\t\n"
                   "\t\t\t{\n"
                   "\t\t\t\t@\"c \"\"q\"\"\"\n"
                   "\t\t\t}\n"
                   "\t\t},\n"
                   "\t\t@\"\"\n"
                   "\t};\n"
                   // Expressions whose text is a number stay on one line, still with the at sign.
                   "\tn[]={1,@\"2\",@\"0x10\"};\n"
                   "};\n");
  EXPECT_EQ(RoundTrip(first), first);
  // The second reading still holds expression items where the first had them.
  ParamFile read;
  ASSERT_EQ(Parse(read, first), ParamParseOk);
  const ParamEntryRef n = read.FindEntryPath("A")->FindEntryNoInheritance("n");
  ASSERT_TRUE(n.NotNull());
  ASSERT_EQ(n->GetSize(), 3);
  EXPECT_FALSE((*n)[0].IsExpression());
  EXPECT_TRUE((*n)[1].IsExpression());
  EXPECT_TRUE((*n)[2].IsExpression());
  const ParamEntryRef e = read.FindEntryPath("A")->FindEntryNoInheritance("e");
  EXPECT_TRUE((*(*(*e)[2][1])[0]).IsExpression());
  EXPECT_STREQ((*(*(*e)[2][1])[0]).GetValueRaw().Data(), "c \"q\"");
}

TEST_F(ParamSaveTest, SaveWritesAFileAndReportsFailures) {
  testkit::ScopedWorkingDir cwd;
  // Files are written through a file server of the test's own.
  FileServerST server;
  FileServer *previousServer = GFileServer;
  QIFileServerFunctions *previousFunctions = GFileServerFunctions;
  QIFileWriteFunctions *previousWrite = GFileServerWriteFunctions;
  GFileServer = &server;
  GFileServerFunctions = &server;
  GFileServerWriteFunctions = &server;
  ParamFile tree;
  tree.Add("x", int32_t(1));
  ParamClass *a = tree.AddClass("A");
  a->Add("y", "z");
  EXPECT_EQ(ParamFileSave(tree, "out.cpp"), 0);
  EXPECT_EQ(cwd.Dir().Read("out.cpp"), "x=1;\r\nclass A\r\n{\r\n\ty=\"z\";\r\n};\r\n");
  EXPECT_NE(ParamFileSave(tree, "missing/folder/out.cpp"), 0);
  server.Clear();
  GFileServer = previousServer;
  GFileServerFunctions = previousFunctions;
  GFileServerWriteFunctions = previousWrite;
}

} // namespace
