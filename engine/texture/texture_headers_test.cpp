#include "engine/texture/texture_headers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/texture/texture_names.h"
#include "engine/texture/texture_test_support.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;
using texturetest::Fixture;

class TextureHeadersTest : public texturetest::TextureServicesTest {
protected:
  TextureHeadersTest() : TextureServicesTest(true) {}

  static TextureHeader Named(const std::string &name) {
    TextureHeader header;
    header.state.name = RefString(name.c_str());
    header.valid = true;
    return header;
  }

  TextureHeaderManager manager;
};

TEST_F(TextureHeadersTest, TableGrowsPastSixteenPerBucketAndShrinksWhenEmptied) {
  for (int i = 0; i < 240; ++i)
    ASSERT_GE(manager.Insert(Named("t" + std::to_string(i))), 0);
  EXPECT_EQ(manager.BucketCount(), 15);
  manager.Insert(Named("t240"));
  EXPECT_EQ(manager.BucketCount(), 31);
  EXPECT_EQ(manager.HeaderCount(), 241);
  // Every header is still found after the rehash; inserting a held name overwrites it.
  for (int i = 0; i <= 240; ++i)
    ASSERT_STREQ(manager.Find(("t" + std::to_string(i)).c_str()).Name(),
                 ("t" + std::to_string(i)).c_str());
  TextureHeader changed = Named("t7");
  changed.fileSize = 77;
  manager.Insert(changed);
  EXPECT_EQ(manager.HeaderCount(), 241);
  EXPECT_EQ(manager.Find("t7").fileSize, 77u);
  for (int i = 0; i <= 240; ++i)
    ASSERT_TRUE(manager.Remove(("t" + std::to_string(i)).c_str()));
  EXPECT_EQ(manager.BucketCount(), 15);
  EXPECT_EQ(manager.HeaderCount(), 0);
  EXPECT_FALSE(manager.Remove("t1"));
}

TEST_F(TextureHeadersTest, GeneratedFileLoadsToItsFieldValues) {
  ASSERT_TRUE(manager.LoadFromFile(Fixture("texheaders.bin").c_str(), false, true, ""));
  EXPECT_EQ(manager.HeaderCount(), 2);
  const TextureHeader &a = manager.Find("data\\a_co.paa");
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.state.palette.count, 0);
  EXPECT_FLOAT_EQ(a.state.palette.averageRed, 192.0f / 255.0f);
  EXPECT_FLOAT_EQ(a.state.palette.averageGreen, 160.0f / 255.0f);
  EXPECT_FLOAT_EQ(a.state.palette.averageBlue, 96.0f / 255.0f);
  EXPECT_FLOAT_EQ(a.state.palette.averageAlpha, 128.0f / 255.0f);
  EXPECT_EQ(a.state.palette.averageColor, 0x80C0A060u);
  EXPECT_EQ(a.state.palette.maxColor, 0xFFF0E0D0u);
  EXPECT_EQ(a.state.palette.transparentIndex, -1);
  EXPECT_TRUE(a.state.palette.hasMaxColor);
  EXPECT_TRUE(a.state.palette.alpha);
  EXPECT_FALSE(a.state.palette.alphaNotOpaque);
  EXPECT_EQ(a.state.levelCount, 2);
  EXPECT_EQ(a.state.format, PixelFormatARGB4444);
  EXPECT_TRUE(a.state.initialized);
  EXPECT_TRUE(a.state.isPaa);
  EXPECT_EQ(a.state.textureType, 99);
  ASSERT_EQ(a.levels.Size(), 2);
  EXPECT_EQ(a.levels[0].width, 4);
  EXPECT_EQ(a.levels[1].height, 2);
  EXPECT_EQ(a.levels[0].sourceFormat, PixelFormatARGB4444);
  EXPECT_EQ(a.levels[0].destFormat, PixelFormatARGB1555);
  EXPECT_EQ(a.levels[0].fileOffset, 70);
  EXPECT_EQ(a.levels[1].fileOffset, 117);
  EXPECT_EQ(a.fileSize, 141u);
  EXPECT_TRUE(a.bankBound);
  EXPECT_TRUE(a.valid);
  const TextureHeader &b = manager.Find("ADDON\\data\\b_co.paa");
  EXPECT_EQ(b.state.format, PixelFormatDXT1);
  EXPECT_EQ(b.levels[1].fileOffset, 63);

  // Saving and loading again gives the same headers.
  testkit::ScopedWorkingDir dir;
  const std::string saved = "saved.bin";
  ASSERT_TRUE(manager.SaveToFile(saved.c_str()));
  TextureHeaderManager again;
  ASSERT_TRUE(again.LoadFromFile(saved.c_str(), false, true, ""));
  EXPECT_EQ(again.HeaderCount(), 2);
  const TextureHeader &a2 = again.Find("data\\a_co.paa");
  EXPECT_EQ(a2.state.palette.averageColor, a.state.palette.averageColor);
  EXPECT_EQ(a2.state.palette.maxColor, a.state.palette.maxColor);
  EXPECT_EQ(a2.state.textureType, a.state.textureType);
  EXPECT_EQ(a2.levels.Size(), a.levels.Size());
  EXPECT_EQ(a2.levels[1].fileOffset, a.levels[1].fileOffset);
  EXPECT_EQ(a2.fileSize, a.fileSize);
  // The generator's entries are written field by field as the table writes them: the saved
  // file holds the same entries (in bucket order).
  EXPECT_EQ(texturetest::ReadFileBytes(saved).size(),
            texturetest::ReadFileBytes(Fixture("texheaders.bin")).size());
  remove(saved.c_str());
}

TEST_F(TextureHeadersTest, PrefixNamesAndLookups) {
  ASSERT_TRUE(manager.LoadFromFile(Fixture("texheaders.bin").c_str(), false, false, "ADDON\\"));
  const TextureHeader &a = manager.Find("addon\\data\\a_co.paa");
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.state.textureType, TextureTypeOfName("addon\\data\\a_co.paa"));
  EXPECT_FALSE(manager.Find("ADDON\\data\\b_co.paa").IsEmpty());
  EXPECT_TRUE(manager.Find("addon\\ADDON\\data\\b_co.paa").IsEmpty());
  EXPECT_NE(manager.FindNormalized("Addon\\Data\\A_co.paa"), nullptr);
  EXPECT_TRUE(manager.Find("Addon\\Data\\A_co.paa").IsEmpty());
  EXPECT_TRUE(manager.Contains("ADDON\\DATA\\A_CO.PAA"));
  TextureHeaderManager empty;
  EXPECT_EQ(empty.FindNormalized("x"), nullptr);
  EXPECT_TRUE(empty.Find("x").IsEmpty());
}

TEST_F(TextureHeadersTest, DamagedAndDisagreeingFiles) {
  struct Case {
    const char *file;
    bool loaded;
    int headers;                    // held afterwards (after texheaders.bin was loaded first)
    std::vector<std::string> lines; // report lines of the second load
  };
  auto invalid = [](const char *file) {
    return "Failed to load TextureHeaderManager from file \"" + Fixture(file) +
           "\" - invalid file structure.";
  };
  const Case cases[] = {
      {"texheaders.bin", true, 2, {}},
      {"texheaders_changed.bin",
       true,
       1,
       {"Texture header \"data\\a_co.paa\" already in the manager and new header is different! "
        "Removing header from the manager."}},
      {"texheaders_magic.bin", false, 2, {invalid("texheaders_magic.bin")}},
      {"texheaders_count.bin", false, 2, {invalid("texheaders_count.bin")}},
      {"texheaders_damaged.bin",
       true,
       2,
       {"Texture header \"data\\x_co.paa\" is damaged, ignored"}},
      {"missing.bin",
       false,
       2,
       {"Failed to load TextureHeaderManager from file \"" + Fixture("missing.bin") +
        "\" - failed to open the file."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TextureHeaderManager table;
    ASSERT_TRUE(table.LoadFromFile(Fixture("texheaders.bin").c_str(), false, false, ""));
    RecordingLog log;
    EXPECT_EQ(table.LoadFromFile(Fixture(c.file).c_str(), true, false, ""), c.loaded);
    EXPECT_EQ(table.HeaderCount(), c.headers);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.lines);
  }
  // A file cut inside its second entry keeps the first; a fresh load of a bad magic adds
  // nothing.
  RecordingLog log;
  TextureHeaderManager cut;
  EXPECT_FALSE(cut.LoadFromFile(Fixture("texheaders_cut.bin").c_str(), false, false, ""));
  EXPECT_EQ(cut.HeaderCount(), 1);
  TextureHeaderManager magic;
  EXPECT_FALSE(magic.LoadFromFile(Fixture("texheaders_magic.bin").c_str(), false, false, ""));
  EXPECT_EQ(magic.HeaderCount(), 0);
  TextureHeaderManager damaged;
  EXPECT_TRUE(damaged.LoadFromFile(Fixture("texheaders_damaged.bin").c_str(), false, false, ""));
  EXPECT_TRUE(damaged.Find("data\\x_co.paa").IsEmpty());
}

TEST_F(TextureHeadersTest, HostileCountAllocatesLittle) {
  RecordingLog log;
  testkit::CountingAllocator allocator(testkit::CountingAllocator::Install::ThisThread);
  EXPECT_FALSE(manager.LoadFromFile(Fixture("texheaders_count.bin").c_str(), false, false, ""));
  EXPECT_LT(allocator.BytesAllocated(), 1 << 20);
  EXPECT_EQ(manager.BucketCount(), 15);
}

TEST_F(TextureHeadersTest, SourcesUseValidHeadersWithoutOpeningTheirFile) {
  testkit::ScopedWorkingDir dir;
  const std::string path = "t_co.paa";
  ASSERT_TRUE(dir.Dir().Write("t_co.paa", texturetest::ReadFileBytes(Fixture("a_co.paa"))));
  TextureHeaderManager &table = GetTextureHeaderManager();
  ASSERT_TRUE(table.InsertTexture(path.c_str(), path.c_str()));
  const TextureHeader *header = table.FindNormalized(path.c_str());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->fileSize, 141u);
  EXPECT_EQ(header->levels.Size(), 2);
  EXPECT_TRUE(table.Validate());
  EXPECT_EQ(table.LastValidate().good, 1);

  // A header for a name whose file never existed: the source never opens a file.
  TextureHeader ghost = *header;
  ghost.state.name = RefString("ghost_co.paa");
  table.Insert(ghost);
  MipmapLevelInfo levels[16];
  TextureSourcePac source;
  source.SetName("Ghost_co.paa");
  ASSERT_TRUE(source.Init(levels, 16));
  EXPECT_EQ(source.GetMipmapCount(), 2);
  EXPECT_EQ(source.GetAverageColor(), 0x80C0A060u);
  EXPECT_EQ(levels[1].fileOffset, 117);
  // Only one level wanted: one record copied.
  MipmapLevelInfo one[2];
  TextureSourcePac limited;
  limited.SetName("ghost_co.paa");
  ASSERT_TRUE(limited.Init(one, 1));
  EXPECT_EQ(one[1].width, 0);

  // Switched off, the file is needed.
  SetTexHeadersEnabled(false);
  TextureSourcePac off;
  off.SetName("ghost_co.paa");
  EXPECT_FALSE(off.Init(levels, 16));
  SetTexHeadersEnabled(true);

  // Validation finds the ghost's size changed (no file): its header is no longer used.
  EXPECT_FALSE(table.Validate());
  EXPECT_EQ(table.LastValidate().changed, 1);
  EXPECT_EQ(table.LastValidate().good, 1);
  TextureSourcePac after;
  after.SetName("ghost_co.paa");
  EXPECT_FALSE(after.Init(levels, 16));
  remove(path.c_str());
}

TEST_F(TextureHeadersTest, BankBoundHeaderOutsideItsBankIsSkipped) {
  testkit::ScopedWorkingDir dir;
  const std::string path = "u_co.paa";
  ASSERT_TRUE(dir.Dir().Write("u_co.paa", texturetest::ReadFileBytes(Fixture("a_co.paa"))));
  TextureHeader header = Named(path);
  header.bankBound = true;
  header.state.levelCount = 1;
  header.levels.Resize(1);
  header.fileSize = 141;
  GetTextureHeaderManager().Insert(header);
  // Init reads the file instead: two levels.
  MipmapLevelInfo levels[16];
  TextureSourcePac source;
  source.SetName(path.c_str());
  ASSERT_TRUE(source.Init(levels, 16));
  EXPECT_EQ(source.GetMipmapCount(), 2);
  EXPECT_TRUE(GetTextureHeaderManager().Validate());
  EXPECT_EQ(GetTextureHeaderManager().LastValidate().missing, 1);
  remove(path.c_str());
}

TEST_F(TextureHeadersTest, ForEachSurvivesAFunctionThatChangesTheTable) {
  for (int i = 0; i < 40; ++i)
    manager.Insert(Named("h" + std::to_string(i)));
  int calls = 0;
  struct Context {
    int *calls;
  } context{&calls};
  manager.ForEach(
      [](TextureHeader &header, TextureHeaderManager &table, void *data) {
        ++*static_cast<Context *>(data)->calls;
        table.Remove(header.Name());
      },
      &context);
  EXPECT_EQ(manager.HeaderCount(), 0);
  EXPECT_EQ(calls, 40);
}

} // namespace
