#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_dummy.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/procedural.h"
#include "engine/texture/texture_headers.h"
#include "engine/texture/texture_test_support.h"
#include "files/fileserver/file_server.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// The server's engine in GEngine, the texture services, and a working folder whose "data"
// holds copies of the texture fixtures (texture names are relative, as content gives them).
class TextureDummyTest : public texturetest::TextureServicesTest {
protected:
  TextureDummyTest() : TextureServicesTest(true) {}

  void SetUp() override {
    TextureServicesTest::SetUp();
    for (const char *file : {"a_co.paa", "b_co.paa"})
      ASSERT_TRUE(_dir.Dir().Write(std::string("data/") + file,
                                   texturetest::ReadFileBytes(texturetest::Fixture(file))));
    _previous = GEngine;
    GEngine = &_engine;
  }
  void TearDown() override {
    GEngine = _previous;
    TextureServicesTest::TearDown();
  }

  TextBankDummy &Bank() { return *static_cast<TextBankDummy *>(_engine.TextBank()); }

  testkit::ScopedWorkingDir _dir;
  EngineDummy _engine;
  Engine *_previous = nullptr;
};

TEST_F(TextureDummyTest, SizeFormatAndColourComeFromTheSource) {
  struct Case {
    const char *name;
    int32_t width, height, levels, format;
    bool alpha, transparent;
    Color color;
  };
  // a_co.paa: average 0x80C0A060, maximum 0xFFF0E0D0 (its "CXAM" section).
  const Color aColor(192.0f / 255 * 240.0f / 255, 160.0f / 255 * 224.0f / 255,
                     96.0f / 255 * 208.0f / 255, 128.0f / 255);
  const Case cases[] = {
      {"data\\a_co.paa", 4, 4, 8, PixelFormatARGB4444, true, false, aColor},
      // A colour is one pixel whatever size the name asks.
      {"#(argb,8,8,3)color(1,0,0,1)", 1, 1, 8, PixelFormatARGB8888, false, false,
       Color(1, 0, 0, 1)},
      {"x.ogv", 0, 0, 8, PixelFormatARGB8888, true, false, Color(1, 1, 1, 1)},
      {"x.tga", 0, 0, 8, PixelFormatNone, false, false, BlackColor},
      // Missing: the defaults, without a line.
      {"data\\missing_co.paa", 0, 0, 8, PixelFormatNone, false, false, BlackColor},
      // Outside the data folders: never opened.
      {"..\\data\\a_co.paa", 0, 0, 8, PixelFormatNone, false, false, BlackColor},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    Ref<Texture> texture = Bank().Load(c.name);
    ASSERT_TRUE(texture.NotNull());
    EXPECT_EQ(texture->Width(0), c.width);
    EXPECT_EQ(texture->Height(3), c.height);
    EXPECT_EQ(texture->AreaOfLevel(0), c.width * c.height);
    EXPECT_EQ(texture->LevelCount(), c.levels);
    EXPECT_EQ(texture->GetFormat(), c.format);
    EXPECT_EQ(texture->IsAlpha(), c.alpha);
    EXPECT_EQ(texture->IsTransparent(), c.transparent);
    const Color color = texture->GetColor();
    EXPECT_NEAR(color.r, c.color.r, 1e-5);
    EXPECT_NEAR(color.g, c.color.g, 1e-5);
    EXPECT_NEAR(color.b, c.color.b, 1e-5);
    EXPECT_NEAR(color.a, c.color.a, 1e-5);
    EXPECT_FLOAT_EQ(texture->GetPixelColor().a, 1.0f);
    EXPECT_EQ(texture->IsReady(), 1);
  }
}

TEST_F(TextureDummyTest, AnUnknownTypeIsReportedOncePerTexture) {
  RecordingLog log;
  Ref<Texture> texture = Bank().Load("x.tga");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(texture->Width(0), 0);
    EXPECT_EQ(texture->GetFormat(), 11);
    EXPECT_FALSE(texture->HasMaxColor());
  }
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Unrecognized texture type '.tga': 'x.tga'"});
}

TEST_F(TextureDummyTest, AMissingFileIsTriedAgainAtTheNextQuestion) {
  RecordingLog log;
  Ref<Texture> texture = Bank().Load("data\\late_co.paa");
  EXPECT_EQ(texture->Width(0), 0);
  EXPECT_EQ(texture->GetFormat(), 11);
  ASSERT_TRUE(_dir.Dir().Write("data/late_co.paa",
                               texturetest::ReadFileBytes(texturetest::Fixture("b_co.paa"))));
  // The file server remembers what it found missing until it is emptied.
  GFileServer->Clear();
  EXPECT_EQ(texture->Width(0), 8);
  EXPECT_EQ(texture->GetFormat(), PixelFormatDXT1);
  EXPECT_TRUE(log.Transcript().empty());
}

TEST_F(TextureDummyTest, AHeaderTableNameNeedsNoFile) {
  TextureHeader header;
  header.state.name = RefString("data\\ghost_co.paa");
  header.state.format = PixelFormatDXT1;
  header.state.levelCount = 3;
  header.state.initialized = true;
  header.state.isPaa = true;
  header.levels.Resize(3);
  const int16_t sizes[3][2] = {{64, 32}, {32, 16}, {16, 8}};
  for (int i = 0; i < 3; ++i) {
    header.levels[i].width = sizes[i][0];
    header.levels[i].height = sizes[i][1];
    header.levels[i].sourceFormat = PixelFormatDXT1;
  }
  header.valid = true;
  GetTextureHeaderManager().Insert(header);
  Ref<Texture> texture = Bank().Load("data\\ghost_co.paa");
  EXPECT_EQ(texture->Width(0), 64);
  EXPECT_EQ(texture->Height(0), 32);
  EXPECT_EQ(texture->GetFormat(), PixelFormatDXT1);
  auto *dummy = static_cast<TextureDummy *>(texture.GetRef());
  EXPECT_EQ(dummy->UsableLevelCount(), 3);
  EXPECT_EQ(dummy->GetLevel(2).pitch, int16_t(ImageSize(PixelFormatDXT1, 16, 1)));
}

TEST_F(TextureDummyTest, LevelDataAndMaximumColourThroughTheTexture) {
  Ref<Texture> a = Bank().Load("data\\a_co.paa");
  Ref<Texture> b = Bank().Load("data\\b_co.paa");
  ASSERT_EQ(a->Width(0), 4);
  auto *dummy = static_cast<TextureDummy *>(a.GetRef());
  // 4 x 4 and 2 x 2 count; the 1 x 1 level the file does not have.
  EXPECT_EQ(dummy->UsableLevelCount(), 2);
  MipmapLevelInfo level = dummy->GetLevel(1);
  EXPECT_EQ(level.destFormat, PixelFormatARGB4444);
  level.pitch = 0; // the texture computes it from the width
  uint16_t pixels[4] = {};
  EXPECT_EQ(a->GetMipmapData(pixels, level, 1), 1);
  const uint16_t golden[4] = {0xF00F, 0x0FF0, 0x8421, 0x1248};
  EXPECT_EQ(memcmp(pixels, golden, sizeof(golden)), 0);
  EXPECT_EQ(a->RequestMipmapData(0), 1);
  EXPECT_EQ(a->RequestMipmapData(10), 0);
  EXPECT_EQ(a->RequestMipmapData(-1), 0);

  // "CXAM" 0xFFF0E0D0 in a_co.paa; b_co.paa has none.
  EXPECT_TRUE(a->HasMaxColor());
  EXPECT_FALSE(b->HasMaxColor());
  EXPECT_EQ(a->GetCategory(), 7);
  a->SetClampFlags(3);
  EXPECT_EQ(a->GetClampFlags(), 3);

  // A texture without data writes nothing.
  Ref<Texture> missing = Bank().Load("data\\missing_co.paa");
  EXPECT_EQ(missing->GetMipmapData(pixels, level, 1), 0);
  EXPECT_EQ(missing->RequestMipmapData(0), 0);
}

TEST_F(TextureDummyTest, LoadingByNameSharesAndCaches) {
  EXPECT_TRUE(LoadTextureByName(static_cast<const char *>(nullptr)).IsNull());
  EXPECT_TRUE(LoadTextureByName("").IsNull());

  Ref<Texture> first = LoadTextureByName("data\\a_co.paa");
  Ref<Texture> second = LoadTextureByName("data\\a_co.paa");
  ASSERT_TRUE(first.NotNull());
  EXPECT_EQ(first.GetRef(), second.GetRef());
  EXPECT_EQ(Bank().LiveCount(), 1);

  Texture *kept = first.GetRef();
  first.Release();
  second.Release();
  EXPECT_EQ(Bank().GenerationOf(kept), 0);
  AutoArray<LLink<Texture>> list;
  Bank().ListTextures(list);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_TRUE(list[0].IsNull());
  Ref<Texture> again = LoadTextureByName("data\\a_co.paa");
  EXPECT_EQ(again.GetRef(), kept);
  EXPECT_EQ(Bank().GenerationOf(kept), -1);
  EXPECT_EQ(again->Width(0), 4);

  Ref<Texture> made =
      CreateTextureFromSource(CreateProceduralSource(ProceduralColor, ProceduralDescription{}));
  ASSERT_TRUE(made.NotNull());
  EXPECT_TRUE(made->GetName().IsNull());
  EXPECT_EQ(made->GetSurface(), EmptySurface());
  Bank().ListTextures(list);
  EXPECT_EQ(list.Size(), 1);

  GEngine = nullptr;
  EXPECT_TRUE(LoadTextureByName("data\\a_co.paa").IsNull());
  GEngine = &_engine;
}

} // namespace
