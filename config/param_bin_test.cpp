#include "config/param_bin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/param_bin_test_util.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "files/streams/serialize_bin_stream.h"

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

const char *const Fixture = "class Base { speed = 10; list[] = {1, 2.5, \"t\", {3, {4}}}; };\n"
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
