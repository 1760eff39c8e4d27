#include "app/addons/bank_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/addons/addon_test_fixture.h"
#include "config/param_file.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/texture/texture_headers.h"
#include "settings/command_line.h"
#include "testing/fixtures.h"

namespace addontest {
namespace {

using testkit::LogChannel;

class BankHelpersTest : public AddonTest {};

// A bank file written by hand: an optional version header with the given properties.
std::string BankWith(const banktest::Properties &properties) {
  return banktest::MakeBank({{"f.txt", "x"}},
                            properties.empty() ? "" : banktest::VersionHeader(properties));
}

TEST_F(BankHelpersTest, AcceptBankRefusesOpenPrefixesAndMarkedHeaders) {
  ASSERT_TRUE(Write("open.pbo", BankWith({{"prefix", "data"}})));
  ASSERT_NE(MountBank("", "", "open", true, nullptr, nullptr), nullptr);
  struct Case {
    const char *label;
    banktest::Properties properties;
    bool accepted;
    // The report line of a refusal the operator could not otherwise see.
    std::vector<std::string> report;
  } cases[] = {
      {"prefix open in other case", {{"prefix", "DATA"}}, false, {}},
      {"other prefix", {{"prefix", "data2"}}, true, {}},
      {"encryption set",
       {{"prefix", "e1"}, {"encryption", "x"}},
       false,
       {"Report: Bank b2.pbo not used: unknown encryption 'x'"}},
      {"encryption empty", {{"prefix", "e2"}, {"encryption", ""}}, true, {}},
      {"pboVersion set", {{"prefix", "v1"}, {"pboVersion", "2"}}, false, {}},
      {"pboVersion empty", {{"prefix", "v2"}, {"pboVersion", ""}}, true, {}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log.Clear();
    const std::string name = "b" + std::to_string(n++);
    ASSERT_TRUE(Write(name + ".pbo", BankWith(c.properties)));
    Ref<QFBank> bank = new QFBank();
    ASSERT_TRUE(bank->Open(name.c_str()));
    EXPECT_EQ(AcceptBank(bank), c.accepted);
    EXPECT_EQ(log.Transcript(), c.report);
  }
}

TEST_F(BankHelpersTest, CollectAddonFolderNotesConfigurationAndStringTableFolders) {
  AutoArray<RefString> folders;
  CheckAddonContext context(&folders);
  struct Step {
    const char *entry;
    bool configuration; // the flag after this entry
  } steps[] = {
      {"a\\model.p3d", false},      {"a\\stringtable.csv", false}, {"a\\config.bin", true},
      {"b\\sub\\CONFIG.CPP", true}, {"stringtable.XML", true},     {"c\\stringtable.bin", true},
      {"c\\stringtable.txt", true},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.entry);
    CollectAddonFolder(step.entry, "pre\\", context);
    EXPECT_EQ(context.HasConfiguration(), step.configuration);
  }
  EXPECT_EQ(ToStrings(folders),
            (std::vector<std::string>{"pre\\a\\", "pre\\b\\sub\\", "pre\\", "pre\\c\\"}));
}

TEST_F(BankHelpersTest, CompareByFolderUsesTheFolderPartOnly) {
  struct Case {
    const char *a;
    const char *b;
    int sign;
  } cases[] = {
      {"x\\air\\config.cpp", "x\\weapons\\config.cpp", -1},
      {"X\\AIR\\config.cpp", "x\\air\\other.bin", 0},
      {"x\\config.cpp", "x\\air\\config.cpp", -1},
      {"x\\air\\config.cpp", "x\\config.cpp", 1},
      {"c:config.cpp", "config.cpp", 1},
      {"config.cpp", "other.cpp", 0},
      {"a\\b", "a\\B\\c", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    ParamFile a, b;
    a.SetName(c.a);
    b.SetName(c.b);
    const int result = CompareByFolder(&a, &b);
    EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.sign);
  }
}

TEST_F(BankHelpersTest, FirstPatchNameSkipsValuesAndRemoveKeepsOrder) {
  struct Case {
    const char *text;
    const char *first;
  } cases[] = {
      {"class CfgPatches { a = 1; class P {}; class Q {}; };", "P"},
      {"class CfgPatches { a = 1; b = 2; };", ""},
      {"class Other {};", ""},
      {"CfgPatches = 1;", ""},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "p" + std::to_string(n++) + ".cpp";
    ASSERT_TRUE(Write(name, c.text));
    ParamFile file;
    ASSERT_EQ(ParamFileParse(file, name.c_str(), ParamParseOptions()), 0);
    EXPECT_STREQ(GetFirstPatchName(file).Data(), c.first);
  }

  ParamFile x, y, z;
  AutoArray<ParamFile *> list;
  for (ParamFile *item : {&x, &y, &x, &z, &x})
    list.Add(item);
  RemoveConfigFromList(list, &x);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[0], &y);
  EXPECT_EQ(list[1], &z);
}

// Bitwise CRC-32/BZIP2, written independently of the table-driven calculator.
uint32_t BitwiseCrc(const std::string &bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= uint32_t(byte) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

TEST_F(BankHelpersTest, FileChecksumIsCrc32Bzip2OfConfinedFiles) {
  const std::string random = banktest::RandomBytes(10 * 1024 + 7, 27);
  ASSERT_TRUE(Write("abc.txt", "abc"));
  ASSERT_TRUE(Write("digits.txt", "123456789"));
  ASSERT_TRUE(Write("empty.txt", ""));
  ASSERT_TRUE(Write("random.bin", random));
  ASSERT_TRUE(Write("x", "abc"));
  struct Case {
    const char *path;
    uint32_t checksum;
  } cases[] = {
      {"abc.txt", 0x648CBB73u},
      {"digits.txt", 0xFC891918u},
      {"empty.txt", 0},
      {"random.bin", BitwiseCrc(random)},
      {"..\\x", 0},
      {"/x", 0},
      {"\\x", 0},
      {"c:x", 0},
      {"~x", 0},
      {"missing.txt", 0},
  };
  EXPECT_EQ(BitwiseCrc("abc"), 0x648CBB73u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileChecksum(c.path), c.checksum);
  }
}

TEST_F(BankHelpersTest, FileChecksumReadsBankEntries) {
  Pack("data.pbo", {{"a.txt", "123456789"}}, "data");
  ASSERT_NE(MountBank("", "", "data", true, nullptr, nullptr), nullptr);
  EXPECT_EQ(FileChecksum("data\\a.txt"), 0xFC891918u);
}

TEST_F(BankHelpersTest, TextureHeadersOfRegisteredBanks) {
  std::ifstream fixture(testkit::FixturePath("textures/texheaders.bin"), std::ios::binary);
  const std::string headers((std::istreambuf_iterator<char>(fixture)),
                            std::istreambuf_iterator<char>());
  ASSERT_FALSE(headers.empty());
  // Written by hand: the bank tool packs lower-case files only, and the reader lowers names.
  ASSERT_TRUE(Write("one.pbo", banktest::MakeBank({{"data\\TEXHEADERS.BIN", headers},
                                                   {"texheaders.bin", "broken"},
                                                   {"x.bin", "h"}},
                                                  banktest::VersionHeader({{"prefix", "addon"}}))));
  // The second bank is not the registered bank of its prefix: its file is not read.
  Pack("two.pbo", {{"texheaders.bin", "broken too"}}, "addon");
  ASSERT_NE(MountBank("", "", "one", true, nullptr, nullptr), nullptr);
  ASSERT_NE(MountBank("", "", "two", true, nullptr, nullptr), nullptr);

  LoadTextureHeaders();
  TextureHeaderManager &table = GetTextureHeaderManager();
  EXPECT_EQ(table.HeaderCount(), 2);
  // Names get the bank prefix and the header file's folder unless they begin with them.
  EXPECT_FALSE(table.Find("addon\\data\\data\\a_co.paa").IsEmpty());
  EXPECT_TRUE(table.Find("addon\\data\\data\\a_co.paa").bankBound);
  EXPECT_FALSE(table.Find("ADDON\\data\\b_co.paa").IsEmpty());
  // Validated: the textures themselves are not in the bank.
  EXPECT_EQ(table.LastValidate().missing, 2);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{
                "Failed to load TextureHeaderManager from file \"addon\\texheaders.bin\" - invalid "
                "file structure.",
                "Failed adding texture headers from file \"addon\\texheaders.bin\""}));

  const char option[] = "-noTexHeaders";
  ParseOptionsPass3(option, option + strlen(option));
  ASSERT_FALSE(AreTexHeadersEnabled());
  LoadTextureHeaders();
  EXPECT_EQ(table.HeaderCount(), 0);
  EXPECT_FALSE(TexHeadersEnabled());
  SetTexHeadersEnabled(true);
  DoneTextureHeaders();
}

TEST_F(BankHelpersTest, ReleasedBanksAreForgottenAndMarksGoByExactPrefix) {
  GetBankList()->AddBeforeUnload(NotifyBankReleased);
  Pack("one.pbo", {{"a.txt", "a"}}, "one");
  Pack("two.pbo", {{"a.txt", "a"}}, "two");
  QFBank *one = MountBank("", "", "one", true, nullptr, nullptr);
  QFBank *two = MountBank("", "", "two", true, nullptr, nullptr);
  ASSERT_NE(two, nullptr);

  MarkBankPreloaded("ONE\\");
  MarkBankPreloaded("two\\sub\\");
  EXPECT_FALSE(one->GetMark());
  MarkBankPreloaded("one\\");
  EXPECT_TRUE(one->GetMark());
  EXPECT_FALSE(two->GetMark());

  EXPECT_TRUE(UnloadBank(one));
  EXPECT_EQ(textures.calls, (std::vector<std::string>{"release one\\"}));
}

// A shape bank with one model of two levels, each with its textures; records what the
// preload asks of it.
class ModelBank final : public ShapeBank {
public:
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    calls.push_back("load " + std::string(name) + " " + std::to_string(flags));
    return strcmp(name, "tank.p3d") == 0 ? model.GetRef() : nullptr;
  }
  void UntrackLevel(Shape *shape, ShapeRef *) override {
    calls.push_back("untrack " + std::to_string(Level(shape)));
  }
  void TrackLevel(Shape *shape) override {
    calls.push_back("track " + std::to_string(Level(shape)));
  }
  int32_t Level(const Shape *shape) const {
    for (int32_t i = 0; i < model->NLevels(); i++)
      if (model->LevelShape(i) == shape)
        return i;
    return -1;
  }

  Ref<LODShapeWithShadow> model;
  std::vector<std::string> calls;
};

TEST_F(BankHelpersTest, PreloadModelMakesEveryLevelResident) {
  ModelBank models;
  {
    ModelBuilder builder("tank.p3d");
    builder.Level(1)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2}, "l0.paa")
        .Face({0, 2, 1}, "shared.paa");
    builder.Level(2)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2}, "l1.paa");
    models.model = builder.Build();
  }
  textures.calls.clear();
  SetShapeBank(&models);
  PreloadModel("tank.p3d");
  PreloadModel("missing.p3d");
  SetShapeBank(&shapes);
  EXPECT_EQ(models.calls, (std::vector<std::string>{"load tank.p3d 2", "untrack 0", "track 0",
                                                    "untrack 1", "track 1", "load missing.p3d 2"}));
  EXPECT_EQ(textures.calls,
            (std::vector<std::string>{"preload l0.paa", "preload shared.paa", "preload l1.paa"}));
  // Each level got its buffer kind chosen: the model is static.
  EXPECT_EQ(3, models.model->VertexBufferKind());
  EXPECT_EQ(1, models.model->RefCounter());
}

} // namespace
} // namespace addontest
