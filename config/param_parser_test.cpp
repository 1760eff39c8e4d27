#include "config/param_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/evaluator.h"
#include "config/param_class_owner.h"
#include "config/param_file.h"
#include "config/param_save.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

using testkit::LogChannel;

class ParamParserTest : public configtest::ConfigTest {
protected:
  ~ParamParserTest() override { SetConfigStartupRunning(false); }

  // Parses the text as the preprocessed text of a file named t.cpp.
  int32_t Parse(const std::string &text, ConfigOrigin origin = ConfigOrigin::Content,
                IParamClassSource *source = nullptr) {
    auto *raw = new QIStrStream(text.data(), int(text.size()));
    QIPreprocessedStream in(raw);
    in.SetSourcePosition(RefString("t.cpp"), 1);
    file.SetName("t.cpp");
    ParamParseOptions options;
    options.origin = origin;
    options.source = source;
    return ParamFileParseStream(file, in, options);
  }
  // The tree as text with "\n" line ends.
  std::string Print() const {
    QOStrStream out;
    ParamEntriesSave(out, file, 0, "\n");
    return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
  }
  ParamEntryRef Find(const char *path, const char *name) const {
    ParamEntryRef holder = file.FindEntryPath(path);
    return holder->FindEntryNoInheritance(name);
  }

  ParamFile file;
};

// A literal text as an extended regular expression.
std::string Literal(const std::string &text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      pattern += '\\';
    pattern += c;
  }
  return pattern;
}

struct FatalCase {
  const char *label;
  std::string text;
  // The error's report line; a preceding context line when given.
  std::string report;
  std::string context = "";
};

const std::vector<FatalCase> &FatalCases() {
  static const std::vector<FatalCase> cases = {
      {"input after the end", "x=1;\n}\ny=2;\n", "Config t.cpp: some input after EndOfFile."},
      {"missing brace", "class A {\nx=1;\n", "File t.cpp, line 3: t.cpp/A/: Missing '}'"},
      {"unknown directive", "#include x\n", "File t.cpp, line 1: t.cpp/: Wrong # directive"},
      {"unknown directive in an array", "a[]={#x};",
       "File t.cpp, line 1: Config: Wrong # directive"},
      {"deletion without semicolon", "delete A x;",
       "File t.cpp, line 1: t.cpp.A: 'x' encountered instead of ';'"},
      {"undefined base", "class A: B {};", "File t.cpp, line 1: t.cpp.A: Undefined base class 'B'"},
      {"base is no class", "B=1;\nclass A: B {};", "File t.cpp, line 2: t.cpp.A: 'B' is not class"},
      {"class without brace", "class A x",
       "File t.cpp, line 1: t.cpp.A: 'x' encountered instead of '{'"},
      {"enumeration without brace", "enum X x",
       "File t.cpp, line 1: t.cpp/: 'x' encountered instead of '{'"},
      {"enumeration without closing brace", "enum { A B };",
       "File t.cpp, line 1: t.cpp/: 'B' encountered instead of '}'"},
      {"execute without parenthesis", "__EXEC x",
       "File t.cpp, line 1: t.cpp/: 'x' encountered instead of '('"},
      {"execute without closing parenthesis", "__EXEC(a",
       "File t.cpp, line 1: t.cpp/: 'EOF' encountered instead of ')'"},
      {"member without equals sign", "x 1;",
       "File t.cpp, line 1: 't.cpp.x': '1' encountered instead of '='", "Error context ;"},
      {"space before the brackets", "names [] = {1};",
       "File t.cpp, line 1: 't.cpp.names': '[' encountered instead of '='",
       "Error context ] = {1};"},
      {"unquoted value at the end", "x=1",
       "File t.cpp, line 1: 't.cpp.x': 'EOF' encountered instead of ';'"},
      {"duplicate member", "x=1;\nX=2;", "File t.cpp, line 2: t.cpp.X: Member already defined."},
      {"duplicate of an early member in a large class",
       [] {
         std::string text;
         for (int i = 0; i < 20; ++i)
           text += "m" + std::to_string(i) + "=1;\n";
         return text + "M0=2;";
       }(),
       "File t.cpp, line 21: t.cpp.M0: Member already defined."},
      {"duplicate of a late member in a large class",
       [] {
         std::string text;
         for (int i = 0; i < 40; ++i)
           text += "m" + std::to_string(i) + "=1;\n";
         return text + "m39=2;";
       }(),
       "File t.cpp, line 41: t.cpp.m39: Member already defined."},
      {"declaration then class", "class A;\nclass A {};",
       "File t.cpp, line 2: t.cpp.A: Member already defined."},
      {"deletion then class", "delete A;\nclass A {};",
       "File t.cpp, line 2: t.cpp.A: Member already defined."},
      {"bracket not closed", "a[ 1]={};",
       "File t.cpp, line 1: Config: t.cpp.a: '1' encountered instead of ']'"},
      {"array without equals sign", "a[]{};",
       "File t.cpp, line 1: Config: t.cpp.a: '{' encountered instead of '='"},
      {"array without brace", "a[]=1;",
       "File t.cpp, line 1: Config: '1' encountered instead of '{'"},
      {"array items without comma", "a[]={\"x\" \"y\"};",
       "File t.cpp, line 1: Config: '\"' encountered instead of ','"},
      {"array without semicolon", "a[]={1}\nb=2;",
       "File t.cpp, line 2: t.cpp.a: 'b' encountered instead of ';'"},
      {"input ends in an array", "a[]={1,", "File t.cpp, line 1: EOF encountered."},
      {"unquoted item over two lines", "a[]={1\n2};", "File t.cpp, line 2: Config: '2' after 1"},
      {"line end in quotes", "x=\"a\nb\";",
       "File t.cpp, line 1: Config: End of line encountered after a"},
      {"input ends in quotes", "x=\"abc",
       "File t.cpp, line 1: Config: End of file encountered after abc"},
      {"unsupported escape", "x=\"a\" \\t \"b\";",
       "File t.cpp, line 1: Config: Unsupported escape sequence \\t after a"},
      {"no quote after the escape", "x=\"a\" \\n b;",
       "File t.cpp, line 1: Config: '\"' expected after a"},
      {"classes nested too deep",
       [] {
         std::string text;
         for (int i = 0; i < 300; ++i)
           text += "class C" + std::to_string(i) + " {";
         return text;
       }(),
       // The class path loses its middle, never the reason: the names that fit into 150
       // characters at each end stay.
       "File t.cpp, line 1: t.cpp/C0/C1/C2/C3/C4/C5/C6/C7/C8/C9/C10/C11/C12/C13/C14/C15/C16/"
       "C17/C18/C19/C20/C21/C22/C23/C24/C25/C26/C27/C28/C29/C30/C31/C32/C33/C34/C35/C36/C37/"
       ".../C226/C227/C228/C229/C230/C231/C232/C233/C234/C235/C236/C237/C238/C239/C240/C241/"
       "C242/C243/C244/C245/C246/C247/C248/C249/C250/C251/C252/C253/C254/"
       "C255.C256: Classes nested deeper than 256"},
      {"arrays nested too deep", "a[]=" + std::string(300, '{'),
       "File t.cpp, line 1: Config: Arrays nested deeper than 256"},
  };
  return cases;
}

TEST_F(ParamParserTest, ContentErrorsFailWithoutEndingTheProcess) {
  for (const FatalCase &c : FatalCases()) {
    SCOPED_TRACE(c.label);
    log.Clear();
    file.Add("old", int32_t(1));
    EXPECT_EQ(Parse(c.text), ParamParseBadFormat);
    EXPECT_EQ(file.GetEntryCount(), 0);
    EXPECT_STREQ(file.GetName().Data(), "t.cpp");
    std::vector<std::string> expected;
    if (!c.context.empty())
      expected.push_back(c.context);
    expected.push_back(c.report);
    EXPECT_EQ(log.Lines(LogChannel::Report), expected);
    EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  }
}

// One death test per row: each forks a process.
class ParamParserDeathTest : public ParamParserTest,
                             public ::testing::WithParamInterface<size_t> {};

TEST_P(ParamParserDeathTest, OwnFilesDuringStartUpEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const FatalCase &c = FatalCases()[GetParam()];
  SCOPED_TRACE(c.label);
  // The console cuts fatal texts to 254 characters.
  const std::string shown = c.report.substr(0, 254);
  EXPECT_EXIT(
      {
        SetFrameFunctionsForTesting(nullptr);
        SetConfigStartupRunning(true);
        Parse(c.text, ConfigOrigin::Own);
      },
      ::testing::ExitedWithCode(1), Literal(shown));
}

INSTANTIATE_TEST_SUITE_P(FatalRows, ParamParserDeathTest,
                         ::testing::Range(size_t(0), FatalCases().size()));

TEST_F(ParamParserTest, OwnFilesOutsideStartUpOnlyFail) {
  EXPECT_EQ(Parse("x 1;", ConfigOrigin::Own), ParamParseBadFormat);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  EXPECT_EQ(log.Count(LogChannel::Report), 2u);
}

TEST_F(ParamParserTest, Values) {
  struct Case {
    const char *text;
    const char *kind; // "int", "float", "text" or "expression"
    const char *raw;
  };
  const Case cases[] = {
      {"\"a\" \\n \"b\"", "text", "a\nb"},
      {"\"a\"\n \\n\n \"b\"", "text", "a\nb"},
      {"\"\"\"\"", "text", "\""},
      {"\"\"", "text", ""},
      {"\"10\"", "text", "10"},
      {"10", "int", "10"},
      {"-7", "int", "-7"},
      {"0x10", "int", "16"},
      {"10.5", "float", "10.5"},
      {"1e3", "float", "1000"},
      {"db-6", "float", "0.501187"},
      {"dbase", "float", "1"},
      {"inf", "float", "inf"},
      {"nan", "float", "nan"},
      {"0x", "text", "0x"},
      {"10abc", "text", "10abc"},
      {"a b  ", "text", "a b"},
      {"__EVAL(1+2)", "text", "(1+2)"},
      {"@1+2", "expression", "1+2"},
      {"@\"a;b\"", "expression", "a;b"},
      {"", "text", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Parse(std::string("x = ") + c.text + ";"), ParamParseOk);
    const ParamEntryRef x = file.FindEntryNoInheritance("x");
    ASSERT_TRUE(x.NotNull());
    const std::string kind = x->IsExpression()   ? "expression"
                             : x->IsIntValue()   ? "int"
                             : x->IsFloatValue() ? "float"
                             : x->IsTextValue()  ? "text"
                                                 : "?";
    EXPECT_EQ(kind, c.kind);
    EXPECT_STREQ(x->GetValueRaw().Data(), c.raw);
  }
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamParserTest, Arrays) {
  struct Case {
    const char *text;
    const char *items; // "|"-joined raw texts; nested arrays as "[...]"
  };
  const Case cases[] = {
      {"{}", ""},
      {"{ }", ""},
      {"{1,2,}", "1|2"},
      {"{1,,2}", "1||2"},
      {"{,}", ""},
      {"{\"\"}", ""},
      {"{ 1 , 2.5 , abc , \"q\" }", "1|2.5|abc|q"},
      {"{{1,2},{},3}", "[1|2]|[]|3"},
      {"{\"a\" \\n \"b\"}", "a\nb"},
      {"{\n#line 7 \"u.h\"\n1}", "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Parse(std::string("a[] = ") + c.text + ";"), ParamParseOk);
    const ParamEntryRef a = file.FindEntryNoInheritance("a");
    ASSERT_TRUE(a.NotNull());
    ASSERT_TRUE(a->IsArray());
    std::function<std::string(const ParamRawArray &)> join = [&](const ParamRawArray &items) {
      std::string text;
      for (int32_t i = 0; i < items.GetItemCount(); ++i) {
        if (i > 0)
          text += "|";
        const IParamArrayValue *item = items.GetItem(i);
        if (item->IsArrayValue())
          text += "[" + join(static_cast<const ParamArrayValueArray &>(*item)) + "]";
        else
          text += item->GetValueRaw().Data();
      }
      return text;
    };
    EXPECT_EQ(join(static_cast<const ParamArray &>(*a)), c.items);
  }
  // {"\"\"} holds one empty text.
  ASSERT_EQ(Parse("a[] = {\"\"};"), ParamParseOk);
  EXPECT_EQ(file.FindEntryNoInheritance("a")->GetSize(), 1);
  EXPECT_TRUE(log.Entries().empty());

  ASSERT_EQ(Parse("a[] = {1;2};"), ParamParseOk);
  EXPECT_EQ(file.FindEntryNoInheritance("a")->GetSize(), 2);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{
                "File t.cpp, line 1: Config: ';' used as a separator in the array"}));
}

TEST_F(ParamParserTest, MissingSemicolonsAreReportedAndTheEntryKept) {
  ASSERT_EQ(Parse("class A { x = 1 };\ny = 2\nz = 3;\nw = \"q\"\nv = 4;\n"), ParamParseOk);
  EXPECT_EQ(Print(), "class A\n{\n\tx=1;\n};\ny=2;\nz=3;\nw=\"q\";\nv=4;\n");
  // A quoted value has read on to the next line when the semicolon turns out to be missing.
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      (std::vector<std::string>{"File t.cpp, line 1: 't.cpp/A.x': Missing ';' prior '}'",
                                "File t.cpp, line 2: 't.cpp.y': Missing ';' at the end of line",
                                "File t.cpp, line 5: 't.cpp.w': Missing ';' at the end of line"}));
}

TEST_F(ParamParserTest, BaseClassesAreFoundThroughBasesAndParents) {
  ASSERT_EQ(Parse("class Base { class A { v = 1; }; };\n"
                  "class Outer: Base { class B: A {}; };\n"
                  "class Tank { t = 1; };\n"
                  "class Inner { class Tank: Tank {}; };\n"
                  "class Top { class Deep { class C: Tank {}; }; };\n"),
            ParamParseOk);
  const ParamEntryRef b = file.FindEntryPath("Outer/B");
  ASSERT_NE(b->GetClassInterface()->BaseClass(), nullptr);
  EXPECT_STREQ(ParamClass::GetContext(b->GetClassInterface()->BaseClass(), nullptr).Data(),
               "t.cpp/Base/A/");
  const ParamEntryRef innerTank = file.FindEntryPath("Inner/Tank");
  EXPECT_STREQ(ParamClass::GetContext(innerTank->GetClassInterface()->BaseClass(), nullptr).Data(),
               "t.cpp/Tank/");
  EXPECT_EQ(innerTank->FindEntry("t")->GetInt(), 1);
  const ParamEntryRef c = file.FindEntryPath("Top/Deep/C");
  EXPECT_STREQ(ParamClass::GetContext(c->GetClassInterface()->BaseClass(), nullptr).Data(),
               "t.cpp/Tank/");
}

TEST_F(ParamParserTest, MarkersAndAccessLevels) {
  ASSERT_EQ(Parse("class A { access = 2; class In {}; };\n"
                  "class B { Access = 2; };\n"
                  "class D;\n"
                  "delete E;\n"
                  "class F {};;;\n"),
            ParamParseOk);
  EXPECT_EQ(file.FindEntryPath("A")->GetAccessMode(), 2);
  EXPECT_EQ(file.FindEntryPath("A/In")->GetAccessMode(), 2);
  EXPECT_EQ(file.FindEntryPath("B")->GetAccessMode(), -1);
  EXPECT_EQ(file.FindEntryPath("B")->FindEntry("Access")->GetInt(), 2);
  const ParamEntryRef d = file.FindEntryNoInheritance("D");
  EXPECT_TRUE(d->IsClass());
  EXPECT_FALSE(d->IsDefined());
  EXPECT_FALSE(d->IsDelete());
  EXPECT_TRUE(file.FindEntryNoInheritance("E")->IsDelete());
  EXPECT_EQ(file.GetEntryCount(), 5);
}

TEST_F(ParamParserTest, LineDirectivesRenumberMessages) {
  EXPECT_EQ(Parse("x=1;\n#line 12 \"a.cpp\"\ny 2;\n"), ParamParseBadFormat);
  EXPECT_EQ(log.Lines(LogChannel::Report).back(),
            "File a.cpp, line 12: 't.cpp.y': '2' encountered instead of '='");
  log.Clear();
  EXPECT_EQ(Parse("#line 1 \"a.cpp\"\n#line 40 \"b.h\"\n\n\nclass A {\n"), ParamParseBadFormat);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"File b.h, line 43: t.cpp/A/: Missing '}'"}));
}

// Records what the parser asks of the file's evaluator.
class RecordingEvaluator final : public Evaluator {
public:
  explicit RecordingEvaluator(std::vector<std::string> &calls) : _calls(calls) {}
  float EvaluateFloatInScope(const char *expression) override {
    _calls.push_back(std::string("float ") + expression);
    return strtof(expression, nullptr);
  }
  RefString EvaluateString(const char *expression) override {
    _calls.push_back(std::string("string ") + expression);
    return RefString("7");
  }
  void Execute(const char *statement) override {
    _calls.push_back(std::string("execute ") + statement);
  }
  void SetVariable(const char *name, float value, bool readOnly, bool forceLocal) override {
    _calls.push_back(std::string("set ") + name + "=" + std::to_string(int(value)) +
                     (readOnly ? " ro" : "") + (forceLocal ? " local" : ""));
  }
  void BeginContext() override { _calls.push_back("begin"); }
  void EndContext() override { _calls.push_back("end"); }

private:
  std::vector<std::string> &_calls;
};

class RecordingEvaluatorFunctions final : public EvaluatorFunctions {
public:
  Evaluator *CreateEvaluator(IEvaluatorVariables *, IEvaluatorNamespace *,
                             bool serialize) override {
    calls.push_back(serialize ? "create serialize" : "create");
    return new RecordingEvaluator(calls);
  }
  std::vector<std::string> calls;
};

TEST_F(ParamParserTest, EnumExecAndEvalUseTheFilesEvaluator) {
  RecordingEvaluatorFunctions functions;
  EvaluatorHook = &functions;
  ASSERT_EQ(Parse("enum { A, B = 5, C };\n__EXEC(x = 1);;\nv = __EVAL(1+2);\nenum E { D };"),
            ParamParseOk);
  EXPECT_EQ(functions.calls,
            (std::vector<std::string>{"create serialize", "begin", "set A=0 ro local", "float 5",
                                      "set B=5 ro local", "set C=6 ro local", "execute x = 1",
                                      "string (1+2)", "set D=0 ro local", "end"}));
  EXPECT_EQ(file.GetEntryCount(), 1);
  EXPECT_TRUE(file.FindEntryNoInheritance("v")->IsIntValue());
  EXPECT_EQ(file.FindEntryNoInheritance("v")->GetInt(), 7);
  file.Clear();
}

TEST_F(ParamParserTest, ExpressionItemsInArraysKeepTheirKind) {
  RecordingEvaluatorFunctions functions;
  EvaluatorHook = &functions;
  ASSERT_EQ(Parse("a[] = {@1+2, @\"3,4\", 5, \"6\", {@x * 2, {@\"7\"}}};"), ParamParseOk);
  // Kind and raw text of every item; nested arrays in brackets.
  std::function<std::string(const ParamRawArray &)> join = [&](const ParamRawArray &items) {
    std::string text;
    for (int32_t i = 0; i < items.GetItemCount(); ++i) {
      const IParamArrayValue *item = items.GetItem(i);
      text += i > 0 ? "|" : "";
      if (item->IsArrayValue())
        text += "[" + join(static_cast<const ParamArrayValueArray &>(*item)) + "]";
      else
        text += std::string(item->IsExpression()  ? "e:"
                            : item->IsTextValue() ? "t:"
                                                  : "n:") +
                item->GetValueRaw().Data();
    }
    return text;
  };
  const ParamEntryRef a = file.FindEntryNoInheritance("a");
  ASSERT_TRUE(a.NotNull() && a->IsArray());
  EXPECT_EQ(join(static_cast<const ParamArray &>(*a)), "e:1+2|e:3,4|n:5|t:6|[e:x * 2|[e:7]]");
  // The items know the file: reads go to its evaluator inside its scope.
  functions.calls.clear();
  EXPECT_STREQ((*a)[0].GetValue().Data(), "7");
  EXPECT_EQ((*(*(*a)[4][1])[0]).GetInt(), 0);
  EXPECT_EQ(functions.calls,
            (std::vector<std::string>{"begin", "string 1+2", "end", "begin", "end"}));
  EXPECT_TRUE(log.Entries().empty());
  file.Clear();
}

TEST_F(ParamParserTest, SourcesThatUnloadAreWrapped) {
  Ref<configtest::StubSource> streaming = new configtest::StubSource("addon", true);
  ASSERT_EQ(Parse("class A {};", ConfigOrigin::Own, streaming), ParamParseOk);
  IParamClassSource *source = file.FindEntryPath("A")->GetClassInterface()->GetSource();
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->CanUnload());
  EXPECT_STREQ(source->GetFullName().Data(), "addon:(stub - no unload)");

  Ref<configtest::StubSource> fixed = new configtest::StubSource("fixed", false);
  ASSERT_EQ(Parse("class A {};", ConfigOrigin::Own, fixed), ParamParseOk);
  EXPECT_EQ(file.FindEntryPath("A")->GetClassInterface()->GetSource(), fixed.GetRef());
}

TEST_F(ParamParserTest, OwnersThatNeverUnload) {
  Ref<ParamClassOwnerNoUnload> owner = new ParamClassOwnerNoUnload("MyAddon");
  EXPECT_STREQ(owner->GetName().Data(), "myaddon");
  EXPECT_STREQ(owner->GetFullName().Data(), "myaddon:(no unload)");
  EXPECT_TRUE(owner->RequestBody(0, 10));
  Ref<ParamClassOwnerIndirectNoUnload> wrapper = new ParamClassOwnerIndirectNoUnload(owner);
  EXPECT_STREQ(wrapper->GetFullName().Data(), "myaddon:((no unload) - no unload)");
  wrapper->SetOwnerName("x");
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"SetOwnerName should never be used on indirect classes"}));
}

} // namespace

namespace {

// Two findings of the parser's fuzz target: a line marker beyond the line counter's range, and
// negative zero, which must print as text that reads back as the same value.
TEST_F(ParamParserTest, FuzzFindingsLineMarkerBeyondRangeAndNegativeZero) {
  struct Case {
    const char *label;
    std::string text;
    std::string printed;
  };
  const Case cases[] = {
      {"line marker beyond 32 bits", "#line 4444444444 \"x.cpp\"\na=1;\nb=2;\n", "a=1;\nb=2;\n"},
      {"line marker at the largest line", "#line 2147483647 \"x.cpp\"\na=1;\nb=2;\nc=3;\n",
       "a=1;\nb=2;\nc=3;\n"},
      {"line marker below 32 bits", "#line -2147483648 \"x.cpp\"\na=1;\n", "a=1;\n"},
      {"negative zero", "x=-0.;\n", "x=-0.0;\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Parse(c.text), ParamParseOk);
    const std::string printed = Print();
    EXPECT_EQ(printed, c.printed);
    ASSERT_EQ(Parse(printed), ParamParseOk);
    EXPECT_EQ(Print(), printed);
  }
  // An error after the marker names the largest line, not a wrapped one.
  log.Clear();
  EXPECT_EQ(Parse("#line 4444444444 \"x.cpp\"\na=1;\nb 2;\n"), ParamParseBadFormat);
  ASSERT_FALSE(log.Lines(LogChannel::Report).empty());
  EXPECT_NE(log.Lines(LogChannel::Report).back().find("line 2147483647"), std::string::npos)
      << log.Lines(LogChannel::Report).back();
}

} // namespace
