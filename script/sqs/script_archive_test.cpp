#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/sqs/script.h"
#include "script/sqs/sqs_test_fixture.h"

namespace {

using sqstest::SqsTest;

// The text without the line that begins (after blanks) with prefix.
std::string WithoutEntry(const std::string &text, const std::string &prefix) {
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, prefix.size(), prefix) != 0)
      result += line;
    start = end;
  }
  return result;
}

class ScriptArchiveTest : public SqsTest {
protected:
  ScriptArchiveTest() { InstallParamClassDbHook(); }

  // The script saved as the class "Script" of an archive of that version, as text or binary.
  std::string Save(Script &script, int32_t version, bool binary) {
    ParamArchiveSave save(version);
    ParamArchive child;
    EXPECT_TRUE(save.OpenSubclass("Script", child));
    EXPECT_EQ(script.Serialize(child), 0);
    save.CloseSubclass(child);
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, binary));
    return std::string(out.GetData(), out.GetLength());
  }
  // A new script loaded from the saved bytes in both passes; the result of the failing pass.
  int32_t Load(const std::string &bytes, bool binary, Ref<Script> &script) {
    script = new Script(state);
    QIStrStream in(bytes.data(), int(bytes.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.Load(in, binary));
    for (int32_t pass : {1, 2}) {
      load.SetPass(pass);
      ParamArchive child;
      if (!load.OpenSubclass("Script", child))
        return ParamArchive::NoEntryCode();
      if (int32_t error = script->Serialize(child))
        return error;
    }
    return 0;
  }
};

TEST_F(ScriptArchiveTest, RunningScriptResumesWhereItStood) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    world.SetGameTime(0);
    const std::string name = binary ? "saveb.sqs" : "savet.sqs";
    Ref<Script> script =
        Start(name.c_str(), "_v = 7\n~5\n#later\n_after = _this\n", -1, GameValue(3.0f));
    world.SetGameTime(1000);
    EXPECT_FALSE(script->Simulate());
    ASSERT_EQ(script->GetCurrentLine(), 2);
    const std::string saved = Save(*script, 5, binary);

    world.SetGameTime(50000);
    Ref<Script> loaded;
    ASSERT_EQ(Load(saved, binary, loaded), 0);
    EXPECT_STREQ(loaded->GetName().Data(), name.c_str());
    EXPECT_EQ(loaded->GetCurrentLine(), 2);
    EXPECT_EQ(loaded->GetTime(), 1.0f);
    EXPECT_EQ(loaded->GetSuspendedUntil(), 6.0f);
    EXPECT_EQ(loaded->GetBaseTime(), 49000);
    EXPECT_EQ(loaded->GetMaxLinesAtOnce(), -1);
    EXPECT_EQ(loaded->GetArgument().GetScalar(), 3.0f);
    EXPECT_EQ(Local(*loaded, "_v"), 7.0f);
    ASSERT_EQ(loaded->GetLines().Size(), 4);
    EXPECT_TRUE(loaded->GetLines()[0].suspendUntil.IsNull());
    EXPECT_TRUE(loaded->GetLines()[2].statement.IsNull());
    EXPECT_STREQ(loaded->GetLines()[2].suspendUntil.Data(), "__waituntil");
    EXPECT_TRUE(loaded->GetLines()[2].waitUntil.IsNull());
    ASSERT_EQ(loaded->GetLabels().Size(), 1);
    EXPECT_EQ(loaded->GetLabels()[0].line, 3);

    world.SetGameTime(54999);
    EXPECT_FALSE(loaded->Simulate());
    world.SetGameTime(55000);
    EXPECT_TRUE(loaded->Simulate());
    EXPECT_EQ(Local(*loaded, "_after"), 3.0f);
  }
}

TEST_F(ScriptArchiveTest, DefaultsAreLeftOutAndMissingEntriesLoadThem) {
  Ref<Script> script = Start("plain.sqs", "_time = 4\n@false\n");
  EXPECT_FALSE(script->Simulate());
  std::string text = Save(*script, 5, false);
  // No labels, the line limit -1 and a suspension never set write nothing.
  EXPECT_EQ(text.find("Labels"), std::string::npos);
  EXPECT_EQ(text.find("maxLinesAtOnce"), std::string::npos);
  EXPECT_NE(text.find("suspendUntil=\"\""), std::string::npos) << text;
  // Without "time" and "suspendedUntil" the clock comes from "_time" and nothing holds it.
  text = WithoutEntry(WithoutEntry(text, "time="), "suspendedUntil=");
  ASSERT_EQ(text.find("suspendedUntil"), std::string::npos);
  Ref<Script> loaded;
  ASSERT_EQ(Load(text, false, loaded), 0);
  EXPECT_EQ(loaded->GetTime(), 4.0f);
  EXPECT_EQ(loaded->GetSuspendedUntil(), -FLT_MAX);
  EXPECT_EQ(loaded->GetMaxLinesAtOnce(), -1);
  EXPECT_EQ(loaded->GetLabels().Size(), 0);
  ASSERT_EQ(loaded->GetLines().Size(), 2);
  EXPECT_TRUE(loaded->GetLines()[0].suspendUntil.IsNull());
  EXPECT_STREQ(loaded->GetLines()[1].waitUntil.Data(), "false");
}

TEST_F(ScriptArchiveTest, OldSavesTakeTheirArgumentFromTheVehicle) {
  testkit::FakeObjectRegistry registry;
  testkit::FakeObject tank(ObjectId(), 6);
  registry.Add(tank);
  Ref<Script> script = Start("old.sqs", "@false\n", -1, GameValue(5.0f));
  EXPECT_FALSE(script->Simulate());
  std::string text = Save(*script, 3, false);
  EXPECT_EQ(text.find("argument"), std::string::npos);
  const size_t open = text.find("class Script");
  ASSERT_NE(open, std::string::npos);
  text.insert(text.find('{', open) + 1, "\nclass Vehicle { oid = 7; };\n");
  Ref<Script> loaded;
  ASSERT_EQ(Load(text, false, loaded), 0);
  // The object value is not there yet: the argument has no data, and nothing failed.
  EXPECT_FALSE(loaded->GetArgument().HasData());
  EXPECT_TRUE(log.Lines(testkit::LogChannel::Debug).empty());
  registry.Remove(tank);
}

TEST_F(ScriptArchiveTest, DamagedCountsAndPositionsFailTheLoad) {
  Ref<Script> script = Start("damaged.sqs", "_a = 1\n#top\n_b = 2\n@false\n");
  EXPECT_FALSE(script->Simulate());
  const std::string text = Save(*script, 5, false);
  struct Case {
    const char *pattern, *replacement;
    int32_t result;
  } cases[] = {
      {"items=3;", "items=1000000000;", ParamArchive::StructureCode()},
      {"items=3;", "items=-1;", ParamArchive::StructureCode()},
      {"currentLine=2;", "currentLine=-5;", ParamArchive::StructureCode()},
      {"currentLine=2;", "currentLine=4;", ParamArchive::StructureCode()},
      {"line=1;", "line=-1;", ParamArchive::StructureCode()},
      {"line=1;", "line=9;", ParamArchive::StructureCode()},
      {"class Item2", "class Other2", ParamArchive::NoEntryCode()},
  };
  ASSERT_NE(text.find("items=3;"), std::string::npos) << text;
  ASSERT_NE(text.find("currentLine=2;"), std::string::npos) << text;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.replacement);
    std::string damaged = text;
    damaged.replace(damaged.find(c.pattern), strlen(c.pattern), c.replacement);
    Ref<Script> loaded;
    EXPECT_EQ(Load(damaged, false, loaded), c.result);
    EXPECT_LT(loaded->GetLines().Capacity(), 100);
  }
}

TEST_F(ScriptArchiveTest, LinesWithoutItemsAreReadFromTheirEntries) {
  const std::string text =
      "version=5;\nclass Script {\n"
      " class argument { class data { class type { type[]={\"NOTHING\"}; }; }; };\n"
      " baseTime=0;\n"
      " class Lines {\n  class A { statement=\"_a = 1\"; };\n"
      "  class B { waitUntil=\"false\"; statement=\"\"; };\n };\n"
      " class Vars { items=0; };\n};\n";
  Ref<Script> loaded;
  ASSERT_EQ(Load(text, false, loaded), 0) << GetParamArchiveErrorContext().Data();
  ASSERT_EQ(loaded->GetLines().Size(), 2);
  EXPECT_STREQ(loaded->GetLines()[0].statement.Data(), "_a = 1");
  EXPECT_STREQ(loaded->GetLines()[0].waitUntil.Data(), "true");
  EXPECT_EQ(loaded->GetSuspendedUntil(), -FLT_MAX);
  EXPECT_FALSE(loaded->Simulate());
  EXPECT_EQ(Local(*loaded, "_a"), 1.0f);
  EXPECT_EQ(loaded->GetCurrentLine(), 1);
}

TEST_F(ScriptArchiveTest, GameValueFieldsAreSubClassesInEveryPass) {
  GameValue value(RefString("text"));
  ParamArchiveSave save(5, &state);
  ASSERT_EQ(save.Serialize("field", value, 1), 0);
  ParamArchiveLoad load(save);
  load.SetParams(&state);
  GameValue loaded;
  ASSERT_EQ(load.Serialize("field", loaded, 1), 0);
  EXPECT_STREQ(loaded.GetString().Data(), "text");
  // Below its version nothing is read; a missing class fails with its context.
  GameValue untouched(1.0f);
  EXPECT_EQ(load.Serialize("field", untouched, 6), 0);
  EXPECT_EQ(untouched.GetScalar(), 1.0f);
  EXPECT_EQ(load.Serialize("absent", untouched, 1), ParamArchive::NoEntryCode());
  EXPECT_STRNE(GetParamArchiveErrorContext().Data(), "");
}

} // namespace
