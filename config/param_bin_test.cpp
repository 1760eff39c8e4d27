#include "config/param_bin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_origin.h"
#include "config/config_test_fixture.h"
#include "config/param_bin_test_util.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/counting_allocator.h"

namespace {

using configtest::ConfigTest;
using Bytes = std::vector<uint8_t>;

class ParamBinTest : public ConfigTest {
protected:
  Bytes SaveBytes(ParamFile &file) {
    QOStrStream out;
    EXPECT_TRUE(ParamFileSaveBin(file, out));
    return Bytes(out.GetData(), out.GetData() + out.GetLength());
  }
  int32_t Load(ParamFile &file, const Bytes &bytes) {
    QIStrStream in(bytes.data(), int(bytes.size()));
    return ParamFileParseBin(file, in, ParamParseOptions());
  }
};

const char *const Fixture =
    "class Base { speed = 10; list[] = {1, 2.5, \"t\", {3, {4, @\"x*2\"}}, @\"5\"}; };\n"
    "class Jeep: Base { name = \"jeep\"; class Inner { x = 1; }; };\n"
    "class Decl;\n"
    "delete Gone;\n"
    "class Tank: Base { armor = 0.5; };\n"
    "last = -7;\n";

TEST_F(ParamBinTest, TextTreeRoundTripsThroughVersion8) {
  ParamFile text;
  ASSERT_EQ(configtest::ParseText(text, Fixture), 0);
  const Bytes bytes = SaveBytes(text);
  ParamFile loaded;
  ASSERT_EQ(Load(loaded, bytes), ParamBinOk);
  EXPECT_EQ(configtest::PrintTree(loaded), configtest::PrintTree(text));
  ParamEntryRef jeep = loaded.FindEntry("Jeep");
  ASSERT_TRUE(jeep.NotNull());
  EXPECT_EQ(jeep->FindEntry("speed")->GetInt(), 10);
  // Expression items keep their kind through the binary form.
  EXPECT_NE(configtest::PrintTree(loaded).find("@\"5\""), std::string::npos);
  EXPECT_TRUE(SaveBytes(loaded) == bytes);
}

// Refreshes the fuzz seed corpus when PARAM_BIN_SEED_DIR names its folder.
TEST_F(ParamBinTest, WritesFuzzSeedsOnRequest) {
  const char *dir = getenv("PARAM_BIN_SEED_DIR");
  if (dir == nullptr)
    GTEST_SKIP();
  ParamFile text;
  ASSERT_EQ(configtest::ParseText(text, Fixture), 0);
  const Bytes bytes = SaveBytes(text);
  FILE *out = fopen((std::string(dir) + "/fixture.bin").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

TEST_F(ParamBinTest, EmptyRootAndCompactIntegersHaveKnownBytes) {
  ParamFile empty;
  const Bytes expected = {0x00, 0x72, 0x61, 0x50, 0, 0,    0, 0, 8, 0, 0, 0, 0x16,
                          0,    0,    0,    0,    0, 0x16, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(SaveBytes(empty) == expected);
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {{127, {0x7F}},
               {128, {0x80, 0x01}},
               {300, {0xAC, 0x02}},
               {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    QOStrStream out;
    SerializeBinStream save(&out);
    uint32_t v = c.value;
    TransferCompactInt(save, v);
    EXPECT_TRUE(Bytes(out.GetData(), out.GetData() + out.GetLength()) == c.bytes);
    QIStrStream in(c.bytes.data(), int(c.bytes.size()));
    SerializeBinStream load(&in);
    uint32_t back = 0;
    TransferCompactInt(load, back);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(load.GetError(), 0);
  }
}

// Hand-made old-version files: header, then the root body.
Bytes Header(uint32_t version) {
  Bytes b = {0x00, 0x72, 0x61, 0x50};
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(version >> (8 * i)));
  return b;
}
void Word(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}
void Str(Bytes &b, const char *s) { b.insert(b.end(), s, s + strlen(s) + 1); }

TEST_F(ParamBinTest, OldVersionsUseTheRunningNameTable) {
  // version 4: root "cfg", no base, 2 entries: value x=5 (new name), class "x"... uses index 1.
  Bytes v4 = Header(4);
  v4.push_back(0); // index 0 == table size: new name
  Str(v4, "cfg");
  Str(v4, "");     // base
  v4.push_back(2); // count
  v4.push_back(1); // value
  v4.push_back(2); // int
  v4.push_back(1); // new name index 1
  Str(v4, "x");
  Word(v4, 5);
  v4.push_back(1); // value
  v4.push_back(0); // text
  v4.push_back(1); // name x again (index 1)
  v4.push_back(0); // text value: index 0 = "cfg"
  Word(v4, 0);     // enum table
  ParamFile file;
  ASSERT_EQ(Load(file, v4), ParamBinOk);
  EXPECT_STREQ(file.GetName().Data(), "cfg");
  ASSERT_EQ(file.GetEntryCount(), 2);
  EXPECT_EQ(file.GetEntry(0)->GetInt(), 5);
  EXPECT_STREQ(file.GetEntry(1)->GetValueRaw().Data(), "cfg");

  // version 2: indexes and counts are raw words.
  Bytes v2 = Header(2);
  Word(v2, 0);
  Str(v2, "root");
  Str(v2, "");
  Word(v2, 1);
  v2.push_back(1);
  v2.push_back(2);
  Word(v2, 1);
  Str(v2, "y");
  Word(v2, 9);
  Word(v2, 0);
  ASSERT_EQ(Load(file, v2), ParamBinOk);
  EXPECT_EQ(file.FindEntry("y")->GetInt(), 9);
}

void SetWord(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(ParamBinTest, Version3HasCompactNamesAndRawCounts) {
  Bytes v3 = Header(3);
  v3.push_back(0); // compact index 0 == table size: new name
  Str(v3, "cfg");
  Str(v3, "");     // base
  Word(v3, 1);     // raw count
  v3.push_back(0); // class, inline body
  v3.push_back(1); // new name 1
  Str(v3, "Sub");
  Str(v3, "");
  Word(v3, 2);
  v3.push_back(1); // value
  v3.push_back(2); // int
  v3.push_back(2); // new name 2
  Str(v3, "z");
  Word(v3, 3);
  v3.push_back(1); // value
  v3.push_back(0); // text
  v3.push_back(1); // name "Sub" again
  v3.push_back(2); // text: "z"
  Word(v3, 0);     // enum table
  ParamFile file;
  ASSERT_EQ(Load(file, v3), ParamBinOk);
  EXPECT_STREQ(file.GetName().Data(), "cfg");
  ParamEntryRef sub = file.FindEntry("Sub");
  ASSERT_TRUE(sub.NotNull());
  EXPECT_EQ(sub->FindEntry("z")->GetInt(), 3);
  EXPECT_STREQ(sub->FindEntry("sub")->GetValueRaw().Data(), "z");
  sub.Release();
  // A raw 4-byte count in front of a compact one fails: the count is far beyond the data.
  Bytes compactCount = v3;
  compactCount[9 + 4 + 1] = 0xFF;
  EXPECT_EQ(Load(file, compactCount), ParamBinBadStructure);
}

// A version-7 file: header with the name-table and enum-table offsets, the tree, the enum
// table, then the name table.
Bytes Version7(uint8_t firstNameIndex) {
  Bytes b = Header(7);
  const size_t namesSlot = b.size();
  Word(b, 0);
  const size_t enumSlot = b.size();
  Word(b, 0);
  // Root body.
  b.push_back(0); // base: name 0 ("")
  b.push_back(2); // count
  b.push_back(0); // class
  b.push_back(firstNameIndex);
  const size_t baseSlot = b.size();
  Word(b, 0);
  b.push_back(1); // value
  b.push_back(2); // int
  b.push_back(2); // "x"
  Word(b, 5);
  const size_t rootEnd = b.size();
  Word(b, 0);
  // Body of Base.
  const size_t baseBody = b.size();
  SetWord(b, baseSlot, uint32_t(baseBody));
  b.push_back(0);
  b.push_back(1);
  b.push_back(1); // value
  b.push_back(1); // float
  b.push_back(3); // "y"
  Word(b, 0x3FC00000u);
  const size_t baseEnd = b.size();
  Word(b, 0);
  SetWord(b, baseEnd, uint32_t(b.size()));
  SetWord(b, rootEnd, uint32_t(b.size()));
  SetWord(b, enumSlot, uint32_t(b.size()));
  Word(b, 0);
  SetWord(b, namesSlot, uint32_t(b.size()));
  Word(b, 4);
  for (const char *name : {"", "Base", "x", "y"})
    Str(b, name);
  return b;
}

TEST_F(ParamBinTest, Version7NamesComeFromTheHeaderTable) {
  const Bytes v7 = Version7(1);
  ParamFile file;
  ASSERT_EQ(Load(file, v7), ParamBinOk);
  ASSERT_EQ(file.GetEntryCount(), 2);
  EXPECT_EQ(file.FindEntry("x")->GetInt(), 5);
  ParamEntryRef base = file.FindEntry("Base");
  ASSERT_TRUE(base.NotNull());
  EXPECT_EQ(base->FindEntry("y")->GetFloat(), 1.5f);
  const ParamClass *cls = base->GetClassInterface();
  EXPECT_EQ(cls->GetStreamOffset(), 35);
  EXPECT_EQ(cls->GetStreamSize(), 13);
  base.Release();
  // An index equal to the table size names nothing in version 7.
  EXPECT_EQ(Load(file, Version7(4)), ParamBinBadStructure);
  EXPECT_EQ(Lines(testkit::LogChannel::Debug).back(), "FileStructure error");
  EXPECT_EQ(file.GetEntryCount(), 0);
}

class ParamUpdateTest : public ParamBinTest {
protected:
  void Parse(ParamFile &file, const char *text) {
    ASSERT_EQ(configtest::ParseText(file, text), 0) << text;
  }
  ParamClass *Class(ParamFile &file, const char *path) {
    ParamEntryRef found = file.FindEntryPath(path);
    return found.NotNull() && found.GetEntry() != &file ? found->GetClassInterface() : nullptr;
  }
};

TEST_F(ParamUpdateTest, BaseChangesRelinkUnlessTheLevelForbids) {
  ParamFile global;
  Parse(global, "class A {}; class B {}; class C: A { x = 1; };");
  ParamFile addon;
  Parse(addon, "class A {}; class B {}; class C: B { x = 1; };");
  EXPECT_TRUE(ParamClassUpdate(global, addon, true, false));
  EXPECT_EQ(Lines(testkit::LogChannel::Report).back(), "Updating base class A->B, by /C/");
  EXPECT_EQ(Class(global, "C")->BaseClass(), Class(global, "B"));
  EXPECT_EQ(Class(global, "A")->GetLockCount(), 0);

  ParamFile locked;
  Parse(locked, "class A {}; class B {}; class C: A { access = 1; x = 1; };");
  EXPECT_FALSE(ParamClassUpdate(*Class(locked, "C"), *Class(addon, "C"), true, false));
  EXPECT_EQ(Class(locked, "C")->BaseClass(), Class(locked, "A"));
}

TEST_F(ParamUpdateTest, OwnNameAsBaseTakesTheOuterClass) {
  ParamFile global;
  Parse(global, "class Tank { armor = 1; }; class Cfg { class Tank { speed = 1; }; };");
  ParamFile addon;
  Parse(addon, "class Tank { armor = 1; }; class Cfg { class Tank: Tank { speed = 1; }; };");
  ParamClassUpdate(global, addon, true, false);
  ParamClass *inner = Class(global, "Cfg/Tank");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->BaseClass(), Class(global, "Tank"));
  EXPECT_NE(inner->BaseClass(), inner);
}

TEST_F(ParamUpdateTest, EmptyOverFullAndClassOverDeclaration) {
  ParamFile global;
  Parse(global, "class Full { x = 1; }; class Declared;");
  ParamFile addon;
  Parse(addon, "class Full {}; class Declared { y = 2; };");
  EXPECT_FALSE(ParamClassUpdate(*Class(global, "Full"), *Class(addon, "Full"), true, false));
  EXPECT_EQ(Class(global, "Full")->GetEntryCount(), 1);
  ParamClassUpdate(global, addon, true, false);
  const auto report = Lines(testkit::LogChannel::Report);
  EXPECT_NE(std::find(report.begin(), report.end(), "Cannot update undefined class Declared"),
            report.end());
}

TEST_F(ParamUpdateTest, DeletesSharedArraysDeclarationsAndMissingBases) {
  ParamFile global;
  Parse(global, "class Common { class Shared {}; };\n"
                "class Cfg: Common { class Jeep {}; class Tank { arr[] = {1}; }; class Car {}; };");
  ParamFile addon;
  Parse(addon, "class Common {};\n"
               "class Cfg: Common { delete Jeep; class Tank { arr[] = {2, {3}}; };\n"
               "class Car; class Shared; class Extra; };");
  ParamClassUpdate(global, addon, true, false);
  ParamClass *cfg = Class(global, "Cfg");
  EXPECT_EQ(cfg->IndexOf("Jeep"), -1);
  // The array takes the addon's item objects themselves.
  const ParamArray &mine =
      static_cast<const ParamArray &>(*Class(global, "Cfg/Tank")->LocalEntry(0));
  const ParamArray &theirs =
      static_cast<const ParamArray &>(*Class(addon, "Cfg/Tank")->LocalEntry(0));
  ASSERT_EQ(mine.GetItemCount(), 2);
  EXPECT_EQ(mine.GetItem(1), theirs.GetItem(1));
  // A declaration makes a class only where the name is not found through the bases.
  EXPECT_TRUE(Class(global, "Cfg/Car")->IsDefined());
  EXPECT_EQ(cfg->IndexOf("Shared"), -1);
  EXPECT_NE(cfg->IndexOf("Extra"), -1);

  // A base that cannot be found outside start-up: both lines, false, the process goes on.
  ParamFile missing;
  ParamClass stray("Nowhere");
  ParamClass *car = missing.AddClass("Cfg")->AddClass("Car");
  car->SetBase(&stray);
  EXPECT_FALSE(ParamClassUpdate(global, missing, true, false));
  car->SetBase(nullptr);
  const auto report = Lines(testkit::LogChannel::Report);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[report.size() - 2], "Error updating '/Cfg/Car/' by '/Cfg/Car/', base 'Nowhere'");
  EXPECT_EQ(report.back(), "/Cfg/Car/: Cannot find base class 'Nowhere'");
}

TEST_F(ParamUpdateTest, MissingBaseDuringStartUpEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ParamFile global;
  Parse(global, "class Cfg {};");
  ParamFile missing;
  ParamClass stray("Nowhere");
  ParamClass *car = missing.AddClass("Cfg")->AddClass("Car");
  car->SetBase(&stray);
  EXPECT_EXIT(
      {
        SetFrameFunctionsForTesting(nullptr);
        SetConfigStartupRunning(true);
        ParamClassUpdate(global, missing, true, false);
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr("Cannot find base class 'Nowhere'"));
  car->SetBase(nullptr);
}

TEST_F(ParamBinTest, HeaderVersionsAndUnknownCodes) {
  for (uint32_t version : {5u, 6u}) {
    SCOPED_TRACE(version);
    ParamFile file;
    EXPECT_EQ(Load(file, Header(version)), ParamBinBadVersion);
    EXPECT_EQ(Lines(testkit::LogChannel::Warning).back(),
              "Bad version " + std::to_string(version) + " in ParamFile No source");
  }
  // A first word of 8 is the version itself.
  Bytes direct = {0x00, 0x72, 0x61, 0x50};
  Word(direct, 8);
  Word(direct, 0);
  const size_t enumSlot = direct.size() - 4;
  Str(direct, "");
  direct.push_back(3);
  direct.push_back(1); // value, type 3 -> text
  direct.push_back(3);
  Str(direct, "Access");
  Str(direct, "2");
  direct.push_back(0x80); // unknown entry
  direct.push_back(1);    // int value "access"
  direct.push_back(2);
  Str(direct, "access");
  Word(direct, 1);
  const uint32_t end = uint32_t(direct.size() + 4);
  Word(direct, end);
  for (int i = 0; i < 4; ++i)
    direct[enumSlot + i] = uint8_t(end >> (8 * i));
  Word(direct, 0);
  ParamFile file;
  ASSERT_EQ(Load(file, direct), ParamBinOk);
  EXPECT_EQ(file.GetEntryCount(), 2);
  EXPECT_EQ(file.GetAccessMode(), 1);
  const auto debug = Lines(testkit::LogChannel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Unknown value type 3"), debug.end());
  bool unknownEntry = false;
  for (const std::string &line : debug)
    unknownEntry = unknownEntry || line.rfind("Unknown entry type ffffff80 in", 0) == 0;
  EXPECT_TRUE(unknownEntry);

  // Only the exact name sets the level: an integer "Access" with no "access" after it is an
  // ordinary value and leaves the level as it was.
  Bytes upper = {0x00, 0x72, 0x61, 0x50};
  Word(upper, 8);
  Word(upper, 0);
  const size_t upperEnumSlot = upper.size() - 4;
  Str(upper, "");
  upper.push_back(1); // one entry
  upper.push_back(1); // int value "Access"
  upper.push_back(2);
  Str(upper, "Access");
  Word(upper, 2);
  const uint32_t upperEnd = uint32_t(upper.size() + 4);
  Word(upper, upperEnd);
  for (int i = 0; i < 4; ++i)
    upper[upperEnumSlot + i] = uint8_t(upperEnd >> (8 * i));
  Word(upper, 0);
  ParamFile plain;
  ParamFile named;
  ASSERT_EQ(Load(named, upper), ParamBinOk);
  ASSERT_EQ(named.GetEntryCount(), 1);
  EXPECT_EQ(named.GetAccessMode(), plain.GetAccessMode());
  EXPECT_NE(named.GetAccessMode(), 2);
}

TEST_F(ParamBinTest, HostileFilesFailWithoutCrash) {
  ParamFile text;
  ASSERT_EQ(configtest::ParseText(text, Fixture), 0);
  const Bytes valid = SaveBytes(text);
  // A valid file cut at every byte.
  for (size_t cut = 0; cut < valid.size() - 4; ++cut) {
    SCOPED_TRACE(cut);
    ParamFile file;
    const int32_t code = Load(file, Bytes(valid.begin(), valid.begin() + cut));
    EXPECT_TRUE(code == ParamBinBadStructure || code == ParamBinNotBinary) << code;
  }
  struct Case {
    const char *name;
    Bytes bytes;
  };
  auto body = [](std::initializer_list<uint8_t> rest) {
    Bytes b = Header(8);
    Word(b, 0x7FFFFFFF);
    b.insert(b.end(), rest);
    return b;
  };
  // class entry "A" whose body offset points back at the root.
  Bytes back = body({0, 1, 0, 'A', 0, 16, 0, 0, 0, 30, 0, 0, 0});
  Bytes past = body({0, 1, 0, 'A', 0, 0xFF, 0xFF, 0, 0, 30, 0, 0, 0});
  std::vector<Case> cases = {
      {"count 0xFFFFFFFF", body({0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
      {"six byte compact", body({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
      {"offset back at parent", back},
      {"offset past end", past},
  };
  // 1,000 nested classes in version 4.
  Bytes deep = Header(4);
  deep.push_back(0);
  Str(deep, "r");
  Str(deep, "");
  for (int i = 0; i < 1000; ++i) {
    deep.push_back(1); // one entry
    deep.push_back(0); // class
    deep.push_back(0); // name index 0 ("r")
    Str(deep, "");
  }
  cases.push_back({"deep", deep});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamFile file;
    EXPECT_EQ(Load(file, c.bytes), ParamBinBadStructure);
    EXPECT_EQ(file.GetEntryCount(), 0);
  }
}

TEST_F(ParamBinTest, LongArraysAndClassesLoadWhole) {
  // More entries (the root's, the first block a load cuts) and items than the first arena chunk
  // holds in one block.
  std::string text = "list[] = {";
  for (int i = 0; i < 3000; ++i)
    text += (i == 0 ? "" : ",") + std::to_string(i);
  text += "}; class Big { short[] = {";
  for (int i = 0; i < 600; ++i)
    text += (i == 0 ? "" : ",") + std::to_string(i);
  text += "}; };\n";
  for (int i = 0; i < 700; ++i)
    text += "v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  ParamFile source;
  ASSERT_EQ(configtest::ParseText(source, text.c_str()), 0);
  const Bytes bytes = SaveBytes(source);
  ParamFile loaded;
  ASSERT_EQ(Load(loaded, bytes), ParamBinOk);
  EXPECT_EQ(configtest::PrintTree(loaded), configtest::PrintTree(source));
  ParamEntryRef list = loaded.FindEntry("list");
  ASSERT_TRUE(list.NotNull());
  ASSERT_EQ(list->GetSize(), 3000);
  EXPECT_EQ((*list)[2999].GetInt(), 2999);
  EXPECT_EQ(loaded.GetEntryCount(), 702);
  EXPECT_EQ(loaded.FindEntry("v699")->GetInt(), 699);
  EXPECT_EQ(loaded.FindEntry("Big")->FindEntry("short")->GetSize(), 600);
}

// A version 8 file: header with the enum-table offset, then the root body's base name (empty).
Bytes Version8Root() {
  Bytes b = Header(8);
  Word(b, 0); // enum-table offset, set by Finish8
  Str(b, ""); // root base name
  return b;
}
// Writes the current size as the enum-table offset and appends an empty enum table.
void Finish8(Bytes &b) {
  const uint32_t end = uint32_t(b.size());
  for (int i = 0; i < 4; ++i)
    b[8 + i] = uint8_t(end >> (8 * i));
  Word(b, 0);
}
void Compact(Bytes &b, uint32_t v) {
  while (v >= 0x80) {
    b.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  b.push_back(uint8_t(v));
}

TEST_F(ParamBinTest, EntriesOfOneByteAreCountedAsSuch) {
  // 20 unknown entry types are 20 bytes: the count is sound although each entry is one byte.
  Bytes b = Version8Root();
  Compact(b, 20); // entry count
  for (int i = 0; i < 20; ++i)
    b.push_back(9);                // unknown entry type, nothing follows it
  Word(b, uint32_t(b.size() + 4)); // end offset: right after itself
  Finish8(b);
  ParamFile file;
  ASSERT_EQ(Load(file, b), ParamBinOk);
  EXPECT_EQ(file.GetEntryCount(), 0);
  int32_t unknown = 0;
  for (const std::string &line : Lines(testkit::LogChannel::Debug))
    unknown += line.rfind("Unknown entry type 9 in", 0) == 0 ? 1 : 0;
  EXPECT_EQ(unknown, 20);
}

TEST_F(ParamBinTest, CountsCannotClaimBytesTheirBodyOrOuterItemsNeed) {
  constexpr uint32_t Claim = 8000; // two items per byte pair of a 20,000-byte file
  constexpr int32_t Levels = 100;
  constexpr size_t FileSize = 20000;
  struct Case {
    const char *name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    // Array "a" of Claim items whose first item is an array of Claim items, and so on: every
    // level alone fits the file, but the outer items after the first still need their bytes.
    Bytes b = Version8Root();
    Compact(b, 1);  // entry count
    b.push_back(2); // array entry
    Str(b, "a");    // its name
    for (int32_t level = 0; level < Levels; ++level) {
      Compact(b, Claim); // item count
      b.push_back(3);    // first item: nested array
    }
    Compact(b, 0);
    b.resize(FileSize, 0); // pairs of zeros: empty text items
    cases.push_back({"nested arrays", b});
  }
  {
    // The same with inline classes of version 4: each class of Claim entries starts with one.
    Bytes b = Header(4);
    b.push_back(0); // root name: index 0, new in the running table
    Str(b, "r");
    Str(b, ""); // root base name
    for (int32_t level = 0; level < Levels; ++level) {
      Compact(b, Claim); // entry count
      b.push_back(0);    // first entry: class with its body inline
      b.push_back(0);    // its name: index 0 ("r")
      Str(b, "");        // its base name
    }
    Compact(b, 0);
    b.resize(FileSize, 9); // unknown entry types of one byte
    cases.push_back({"nested inline classes", b});
  }
  {
    // Class "A" whose body offset leaves it 3 bytes, while its count claims 3 entries and the
    // end offset after them.
    Bytes b = Version8Root();
    Compact(b, 1);  // entry count
    b.push_back(0); // class with a body elsewhere
    Str(b, "A");
    const size_t offsetSlot = b.size();
    Word(b, 0); // body offset, set below
    const size_t endSlot = b.size();
    Word(b, 0); // end offset of the root, set below
    const uint32_t bodyStart = uint32_t(b.size());
    Str(b, "");    // A's base name
    Compact(b, 3); // A's entry count
    b.insert(b.end(), {9, 9, 9});
    Word(b, bodyStart + 3); // A's end offset
    for (int i = 0; i < 4; ++i) {
      b[offsetSlot + i] = uint8_t(bodyStart >> (8 * i));
      b[endSlot + i] = uint8_t((bodyStart + 3) >> (8 * i));
    }
    Finish8(b);
    cases.push_back({"class body smaller than its count", b});
  }
  {
    // An array count past the end of the data.
    Bytes b = Version8Root();
    Compact(b, 1);
    b.push_back(2);
    Str(b, "a");
    Compact(b, 100); // 100 items, at least 200 bytes, in a file of a few bytes
    b.insert(b.end(), {2, 1, 0, 0, 0});
    Finish8(b);
    cases.push_back({"array count past the end", b});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::MainOnly);
    ParamFile file;
    EXPECT_EQ(Load(file, c.bytes), ParamBinBadStructure);
    EXPECT_EQ(file.GetEntryCount(), 0);
    // Reserving each level's claim again would take megabytes.
    EXPECT_LT(counting.PeakBytesInUse(), int64_t(1) << 20);
  }
}

TEST_F(ParamBinTest, UpdateMergesAddonsUnderTheRules) {
  ParamFile global;
  ASSERT_EQ(configtest::ParseText(global, "class A {}; class B {};\n"
                                          "class Cfg { class Jeep { speed = 5; wheels = 4; };\n"
                                          "class Car: Jeep {}; class Tank { arr[] = {1}; }; };"),
            0);
  ParamFile addon;
  ASSERT_EQ(configtest::ParseText(addon, "class Cfg { class Jeep { speed = 10; };\n"
                                         "class Tank { arr[] = {2, 3}; }; class Extra; };"),
            0);
  EXPECT_TRUE(!ParamClassUpdate(global, addon, true, false));
  ParamEntryRef jeep = global.FindEntryPath("Cfg/Jeep");
  ASSERT_TRUE(jeep.NotNull());
  ASSERT_EQ(jeep->GetEntryCount(), 2);
  EXPECT_STREQ(jeep->GetEntry(1)->GetName().Data(), "speed");
  EXPECT_EQ(jeep->GetEntry(1)->GetInt(), 10);
  ParamEntryRef arr = global.FindEntryPath("Cfg/Tank")->FindEntry("arr");
  EXPECT_EQ(arr->GetSize(), 2);
  EXPECT_TRUE(global.FindEntryPath("Cfg/Extra").NotNull());
  jeep.Release();
  arr.Release();

  ParamFile deleter;
  ASSERT_EQ(configtest::ParseText(deleter, "class Cfg { delete Jeep; };"), 0);
  ParamClassUpdate(global, deleter, true, false);
  EXPECT_EQ(Lines(testkit::LogChannel::Report).back(),
            "Cannot delete class Jeep, it is referenced somewhere (used as a base class "
            "probably).");
  EXPECT_TRUE(global.FindEntryPath("Cfg/Jeep").NotNull());

  ParamFile missing;
  // The text parser refuses a missing base; link it by hand to a class outside the tree.
  ParamClass stray("Nowhere");
  ParamClass *car = missing.AddClass("Cfg")->AddClass("Car");
  car->SetBase(&stray);
  EXPECT_FALSE(ParamClassUpdate(global, missing, true, false));
  const auto report = Lines(testkit::LogChannel::Report);
  EXPECT_EQ(report.back(), "/Cfg/Car/: Cannot find base class 'Nowhere'");
  car->SetBase(nullptr);
}

} // namespace
