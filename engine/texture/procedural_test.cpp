#include "engine/texture/procedural.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/math/color.h"
#include "core/math/improved_noise.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_source.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A source made from the name the way the procedural factory makes it, with up to 16 levels.
struct Made {
  std::unique_ptr<ITextureSource> source;
  MipmapLevelInfo levels[16];
};

std::unique_ptr<Made> Make(const char *name) {
  auto made = std::make_unique<Made>();
  ProceduralDescription description;
  const int32_t type = ParseProceduralName(name, description);
  if (type == ProceduralNone)
    return nullptr;
  made->source.reset(CreateProceduralSource(type, description));
  if (made->source == nullptr || !made->source->Init(made->levels, 16))
    return nullptr;
  return made;
}

// Level `index` of a source delivered in a format; rows packed.
struct Generated {
  bool ok = false;
  std::vector<uint8_t> bytes;
};

Generated Generate(ITextureSource &source, MipmapLevelInfo level, int32_t format) {
  const int32_t bytes = format == PixelFormatARGB8888 ? 4 : 2;
  level.destFormat = uint8_t(format);
  level.pitch = int16_t(level.width * bytes);
  Generated out;
  out.bytes.assign(size_t(level.pitch) * size_t(level.height), 0xEE);
  out.ok = source.GetMipmapData(out.bytes.data(), level, 0, 0);
  return out;
}

Generated Generate(const char *name, int32_t index, int32_t format) {
  std::unique_ptr<Made> made = Make(name);
  if (made == nullptr)
    return Generated();
  return Generate(*made->source, made->levels[index], format);
}

// The AI88 pixels of a level as {intensity, alpha} pairs flattened.
std::vector<uint8_t> Ai88(std::initializer_list<std::pair<int, int>> pixels) {
  std::vector<uint8_t> bytes;
  for (auto [intensity, alpha] : pixels) {
    bytes.push_back(uint8_t(intensity));
    bytes.push_back(uint8_t(alpha));
  }
  return bytes;
}

TEST(ProceduralNameTest, ParsesIntoSources) {
  struct Case {
    const char *name;
    int32_t type; // ProceduralNone: not a procedural name
    int32_t width = 0, height = 0, levels = 0, textureType = 0, format = 0;
  };
  const Case cases[] = {
      {"#(argb,8,8,3)color(1,0,0,1)", ProceduralColor, 1, 1, 1, 9, PixelFormatARGB8888},
      {"#(argb,8,8,3)color(0.5,0.5,0.5,1,co)", ProceduralColor, 1, 1, 1, 0, PixelFormatARGB8888},
      {"#(argb,8,8,3)color(0.5,0.5,0.5,1,CO)", ProceduralColor, 1, 1, 1, 0, PixelFormatARGB8888},
      {"#(argb,8,8,3)color(1,1,1,1,nohq)", ProceduralColor, 1, 1, 1, 3, PixelFormatARGB8888},
      {"#(argb,8,8,3)color(0.5,0.5,0.5,1)", ProceduralColor, 1, 1, 1, 2, PixelFormatARGB8888},
      {"#(argb,8,8,3)color(0,1,0,1)", ProceduralColor, 1, 1, 1, 0, PixelFormatARGB8888},
      {"#(ARGB,8,8,1)COLOR(1,1,1,1)", ProceduralColor, 1, 1, 1, 1, PixelFormatARGB8888},
      // Parses (64 >= 2^6), but the levels stop at 2 x 1.
      {"#(ai,64,32,7)perlinnoise(1,1,0,1)", ProceduralPerlinNoise, 64, 32, 6, 2, PixelFormatAI88},
      {"#(ai,64,32,8)perlinnoise(1,1,0,1)", ProceduralNone},
      {"#(argb,6,8,1)point()", ProceduralNone},
      {"#(argb,8,8,3)color(-1,0,0,1)", ProceduralNone},
      {"#(argb,8,8,3)color(.5,0,0,1)", ProceduralNone},
      {"#(ai,16,1,1)fresnel()", ProceduralFresnel, 16, 1, 1, 4, PixelFormatAI88},
      {"#(ai,16,1,1)fresnel(1,2)", ProceduralFresnel, 16, 1, 1, 4, PixelFormatAI88},
      {"#(ai,16,1,1)fresnel(1)", ProceduralNone},
      {"#(ai,8,8,4)dither(0,255)", ProceduralDither, 8, 8, 4, 10, PixelFormatAI88},
      {"#(ai,8,2,1)dither(0,255)", ProceduralDither, 8, 8, 4, 10, PixelFormatAI88},
      {"#(ai,8,8,1)dither(0,255,3)", ProceduralNone},
      {"#(argb,8192,8,1)point()", ProceduralNone},
      {"#(argb,99999999999,8,1)point()", ProceduralNone},
      {"#(argb,4096,4096,13)point()", ProceduralPoint, 4096, 4096, 13, 2, PixelFormatARGB8888},
      {"#(rgb,4,4,1)irradiance(2)", ProceduralIrradiance, 4, 4, 1, 4, PixelFormatARGB8888},
      {"#(a,4,4,2)waterirradiance(1.5)", ProceduralWaterIrradiance, 4, 4, 2, 4, PixelFormatAI88},
      {"#(i,8,8,1)fresnelglass()", ProceduralFresnelGlass, 8, 1, 1, 4, PixelFormatAI88},
      {"#(i,8,8,1)fresnelglass(1.5)", ProceduralFresnelGlass, 8, 1, 1, 4, PixelFormatAI88},
      {"#(i,8,8,1)fresnelglass(1,2)", ProceduralNone},
      {"#(ai,8,8,2)treecrown(0.5)", ProceduralTreeCrown, 8, 8, 2, 6, PixelFormatAI88},
      {"#(ai,8,8,1)treecrownamb(0.5)", ProceduralTreeCrownAmb, 8, 8, 1, 6, PixelFormatAI88},
      {"#(ai,8,8,1)point(ignored)trailing", ProceduralPoint, 8, 8, 1, 2, PixelFormatAI88},
      {"#(ai,8,8,1)irradiance()", ProceduralNone},
      {"#(ai,8,8,1)irradiance(1,2)", ProceduralNone},
      {"#(ai,8,8,1)irradiance(1 )", ProceduralNone},
      {"#(ai,8,8,1)irradiance(1e1)", ProceduralIrradiance, 8, 8, 1, 4, PixelFormatAI88},
      {"#(xy,8,8,1)point()", ProceduralNone},
      {"#(ai,8,8,0)point()", ProceduralNone},
      {"#(ai,-8,8,1)point()", ProceduralNone},
      {"#(ai,8,8,1 )point()", ProceduralNone},
      {"#(ai,8,8,1)point(", ProceduralNone},
      {"#(ai,8,8,1)spot()", ProceduralNone},
      {"#(ai,8,8,1)color(1,0,0,1,abcdefghijklmnopqrstuvwxyzabc)", ProceduralColor, 1, 1, 1, 0,
       PixelFormatAI88},
      {"#(ai,8,8,1)color(1,0,0,1,abcdefghijklmnopqrstuvwxyzabcd)", ProceduralNone},
      {"#(ai,8,8,1)point(0123456789012345678901234567890123456789012345678901234567890123)",
       ProceduralNone},
      {"(ai,8,8,1)point()", ProceduralNone},
      {"", ProceduralNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ProceduralDescription description;
    const int32_t type = ParseProceduralName(c.name, description);
    ASSERT_EQ(type, c.type);
    if (type == ProceduralNone)
      continue;
    std::unique_ptr<Made> made = Make(c.name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->levels[0].width, c.width);
    EXPECT_EQ(made->levels[0].height, c.height);
    EXPECT_EQ(made->source->GetMipmapCount(), c.levels);
    EXPECT_EQ(made->source->GetTextureType(), c.textureType);
    EXPECT_EQ(made->source->GetFormat(), c.format);
  }
  ProceduralDescription description;
  EXPECT_EQ(ParseProceduralName(nullptr, description), ProceduralNone);
}

TEST(ProceduralNameTest, UnknownTypeIdIsReported) {
  RecordingLog log;
  ProceduralDescription description;
  EXPECT_EQ(CreateProceduralSource(10, description), nullptr);
  EXPECT_EQ(CreateProceduralSource(-1, description), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Unsupported procedural texture type",
                                      "Unsupported procedural texture type"}));
}

TEST(ProceduralSourceTest, ConstantAnswers) {
  struct Case {
    const char *name;
    int32_t category, clampFlags;
    uint32_t average;
    bool alpha, alphaNonOpaque;
  };
  const Case cases[] = {
      {"#(ai,4,4,1)irradiance(1)", 1, 3, 0xFFFFFFFF, true, false},
      {"#(ai,4,4,1)fresnel()", 1, 3, 0xFFFFFFFF, true, false},
      {"#(ai,4,4,1)treecrown(1)", 1, 3, 0xFFFFFFFF, true, false},
      {"#(ai,4,4,1)point()", 2, 3, 0x80808080, true, false},
      {"#(ai,4,4,1)perlinnoise(1,1,0,1)", 2, 0, 0x80808080, true, false},
      {"#(ai,4,4,1)dither(10,20)", 1, 0, 0x0F0F0F0F, true, false},
      {"#(argb,4,4,1)color(1,0.5,0,1)", 0, 0, 0xFFFF8000, false, false},
      {"#(argb,4,4,1)color(1,0.5,0,0.5)", 0, 0, 0x80FF8000, true, false},
      {"#(argb,4,4,1)color(1,0.5,0,0.04)", 0, 0, 0x0AFF8000, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Made> made = Make(c.name);
    ASSERT_NE(made, nullptr);
    ITextureSource &s = *made->source;
    EXPECT_EQ(s.GetCategory(), c.category);
    EXPECT_EQ(s.GetClampFlags(), c.clampFlags);
    s.SetClampFlags(7);
    EXPECT_EQ(s.GetClampFlags(), c.clampFlags);
    EXPECT_EQ(s.GetAverageColor(), c.average);
    EXPECT_EQ(s.GetMaxColor(), 0xFFFFFFFFu);
    EXPECT_EQ(s.IsAlpha(), c.alpha);
    EXPECT_EQ(s.IsAlphaNonOpaque(), c.alphaNonOpaque);
    EXPECT_FALSE(s.IsTransparent());
    EXPECT_TRUE(s.IsInitialized());
  }
  std::unique_ptr<ITextureSource> random(CreateRandomTestSource());
  EXPECT_EQ(random->GetTextureType(), 5);
  EXPECT_EQ(random->GetAverageColor(), 0xFF000000u);
  MipmapLevelInfo levels[16];
  EXPECT_TRUE(random->Init(levels, 16));
  EXPECT_EQ(random->GetMipmapCount(), 7);
  EXPECT_EQ(levels[0].width, 64);
  EXPECT_EQ(levels[6].width, 1);
  std::unique_ptr<ITextureSource> color(CreateColorSource(Color(1, 0, 1, 1)));
  EXPECT_EQ(color->GetTextureType(), 9);
  EXPECT_EQ(color->GetFormat(), PixelFormatARGB8888);
  std::unique_ptr<ITextureSource> dither(CreateDitherSource(16, 300, 400));
  EXPECT_EQ(dither->GetAverageColor(), 0xFFFFFFFFu);
  EXPECT_EQ(dither->GetFormat(), PixelFormatAI88);
}

TEST(ProceduralSourceTest, ColourLevels) {
  struct Case {
    const char *name;
    int32_t format;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"#(argb,8,8,3)color(1,0,0,1)", PixelFormatARGB8888, {0x00, 0x00, 0xFF, 0xFF}},
      {"#(argb,8,8,3)color(0.5,0.5,0.5,1)", PixelFormatAI88, {0x80, 0xFF}},
      {"#(argb,8,8,3)color(2,0.5,0,0.4)", PixelFormatARGB8888, {0x00, 0x80, 0xFF, 0x66}},
      // 1555: 31, 16 (15.5 to even), 0, alpha 0.4 rounds to 0.
      {"#(argb,8,8,3)color(1,0.5,0,0.4)", PixelFormatARGB1555, {0x00, 0x7E}},
      {"#(argb,8,8,3)color(1,0.5,0,0.5)", PixelFormatARGB1555, {0x00, 0x7E}},
      {"#(argb,8,8,3)color(1,0.5,0,0.6)", PixelFormatARGB1555, {0x00, 0xFE}},
      // 4444: alpha 6, red 15, green 8 (7.5 to even), blue 0.
      {"#(argb,8,8,3)color(1,0.5,0,0.4)", PixelFormatARGB4444, {0x80, 0x6F}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " into " + PixelFormatName(c.format));
    const Generated g = Generate(c.name, 0, c.format);
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.bytes, c.bytes);
  }
}

TEST(ProceduralSourceTest, DitherLevels) {
  EXPECT_EQ(Generate("#(ai,8,8,4)dither(0,255)", 2, PixelFormatAI88).bytes,
            Ai88({{31, 31}, {159, 159}, {223, 223}, {95, 95}}));
  EXPECT_EQ(Generate("#(ai,8,8,4)dither(0,255)", 3, PixelFormatAI88).bytes, Ai88({{127, 127}}));
  // Totals above 255 become 255 (200 + 25 stays; 300, 350 and 250 plus 25 do not), and so do
  // totals below 0 (all of 0, -50, -75, -25 less 12).
  EXPECT_EQ(Generate("#(ai,2,2,1)dither(200,400)", 0, PixelFormatAI88).bytes,
            Ai88({{225, 225}, {255, 255}, {255, 255}, {255, 255}}));
  std::unique_ptr<ITextureSource> dark(CreateDitherSource(2, 0, -100));
  MipmapLevelInfo levels[4];
  ASSERT_TRUE(dark->Init(levels, 4));
  EXPECT_EQ(dark->GetMipmapCount(), 2);
  EXPECT_EQ(Generate(*dark, levels[0], PixelFormatAI88).bytes,
            Ai88({{255, 255}, {255, 255}, {255, 255}, {255, 255}}));
  const Generated big = Generate("#(ai,4,4,1)dither(0,255)", 0, PixelFormatAI88);
  ASSERT_TRUE(big.ok);
  // The 4 x 4 block adds 0, 32, 48, 16 to its quadrants on top of the 2 x 2 pattern, and the
  // offset becomes (63 / 4) / 2 = 7.
  EXPECT_EQ(big.bytes[0], 7);
  EXPECT_EQ(big.bytes[2 * 1], 7 + 128);
  EXPECT_EQ(big.bytes[2 * 2], 7 + 32);
  EXPECT_EQ(big.bytes[2 * (4 * 2 + 0)], 7 + 48);
  EXPECT_EQ(big.bytes[2 * (4 * 2 + 2)], 7 + 16);
  EXPECT_EQ(big.bytes[2 * (4 * 3 + 3)], 7 + 64 + 16);
  EXPECT_EQ(big.bytes[2 * (4 * 3 + 3) + 1], 7 + 64 + 16);
}

TEST(ProceduralSourceTest, LookupTables) {
  // Irradiance: alpha v^p by row, colour u by column; column 0 is 0 in both formats.
  const Generated ai = Generate("#(ai,4,4,1)irradiance(1)", 0, PixelFormatAI88);
  const Generated argb = Generate("#(argb,4,4,1)irradiance(1)", 0, PixelFormatARGB8888);
  ASSERT_TRUE(ai.ok && argb.ok);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(ai.bytes[size_t(y) * 8], 0);
    EXPECT_EQ(ai.bytes[size_t(y) * 8 + 1], 0);
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(argb.bytes[size_t(y) * 16 + size_t(i)], 0);
  }
  EXPECT_EQ(ai.bytes[2 * (4 * 2 + 1)], 85);      // u = 1/3
  EXPECT_EQ(ai.bytes[2 * (4 * 2 + 1) + 1], 170); // v = 2/3
  EXPECT_EQ(argb.bytes[4 * (4 * 2 + 1) + 2], 85);
  EXPECT_EQ(argb.bytes[4 * (4 * 2 + 1) + 3], 170);
  // Water: grazing light reflects fully, straight light ((W - A) / (W + A))^2 = 2 %.
  const Generated water = Generate("#(ai,4,4,1)waterirradiance(1)", 0, PixelFormatAI88);
  EXPECT_EQ(water.bytes[1], 255);
  EXPECT_EQ(water.bytes[2 * 3 + 1], 5);
  EXPECT_EQ(water.bytes[2 * (4 * 3 + 3)], 255); // v = 1
  // Conductor: grazing light reflects fully; every row is the same and has no colour.
  const Generated fresnel = Generate("#(argb,8,8,1)fresnel()", 0, PixelFormatARGB8888);
  EXPECT_EQ(fresnel.bytes.size(), 8u * 4u);
  EXPECT_EQ(fresnel.bytes[3], 255);
  EXPECT_EQ(fresnel.bytes[0], 0);
  // Tree crowns: d^u and d^v; 0.5 * 255 = 127.5 rounds to 128.
  EXPECT_EQ(Generate("#(ai,2,2,1)treecrown(0.5)", 0, PixelFormatAI88).bytes,
            Ai88({{255, 255}, {128, 255}, {255, 128}, {128, 128}}));
  EXPECT_EQ(Generate("#(ai,2,2,1)treecrown(0)", 0, PixelFormatAI88).bytes,
            Ai88({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  const Generated amb = Generate("#(ai,4,4,1)treecrownamb(0.5)", 0, PixelFormatAI88);
  EXPECT_EQ(amb.bytes[2 * 4], 138); // u = 0, v = 1/3: 0.5^(8/9)
  EXPECT_EQ(amb.bytes[0], 255);     // outside the half disc
  // The spot is white; its alpha vanishes at the corners.
  EXPECT_EQ(Generate("#(ai,4,4,1)point()", 0, PixelFormatAI88).bytes[0], 255);
  EXPECT_EQ(Generate("#(ai,4,4,1)point()", 0, PixelFormatAI88).bytes[1], 0);
}

TEST(ProceduralSourceTest, NoiseAndRandomPattern) {
  const Generated ai = Generate("#(ai,8,4,1)perlinnoise(3,5,0.25,0.75)", 0, PixelFormatAI88);
  const Generated argb =
      Generate("#(argb,8,4,1)perlinnoise(3,5,0.25,0.75)", 0, PixelFormatARGB8888);
  ASSERT_TRUE(ai.ok && argb.ok);
  for (auto [x, y] : {std::pair{1, 2}, std::pair{6, 3}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const float noise = ImprovedNoise((x + 0.5f) / 8 * 3, (y + 0.5f) / 4 * 5, 0);
    const int expected = int(std::rint(255.0f * (0.25f + (0.5f + 0.5f * noise) * 0.5f)));
    EXPECT_EQ(ai.bytes[size_t(2 * (8 * y + x))], expected);
    EXPECT_EQ(ai.bytes[size_t(2 * (8 * y + x) + 1)], expected);
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(argb.bytes[size_t(4 * (8 * y + x) + i)], expected);
  }
  std::unique_ptr<ITextureSource> random(CreateRandomTestSource());
  MipmapLevelInfo levels[8];
  random->Init(levels, 8);
  const Generated first = Generate(*random, levels[0], PixelFormatAI88);
  const Generated second = Generate(*random, levels[0], PixelFormatAI88);
  EXPECT_EQ(first.bytes, second.bytes);
  // Intensity 0; the first draw of seed 0 is 12345 / 2^31, so alpha 0; later ones vary.
  EXPECT_EQ(first.bytes[0], 0);
  EXPECT_EQ(first.bytes[1], 0);
  int32_t distinct = 0;
  for (size_t i = 1; i < first.bytes.size(); i += 2)
    distinct += first.bytes[i] != first.bytes[1] ? 1 : 0;
  EXPECT_GT(distinct, 1000);
}

TEST(ProceduralSourceTest, BadValuesAreReportedAndReplaced) {
  RecordingLog log;
  const Generated zeroN = Generate("#(ai,8,1,1)fresnel(0,0.5)", 0, PixelFormatAI88);
  const Generated smallN = Generate("#(ai,8,1,1)fresnel(0.001,0.5)", 0, PixelFormatAI88);
  EXPECT_TRUE(zeroN.ok);
  EXPECT_EQ(zeroN.bytes, smallN.bytes);
  const Generated zeroK = Generate("#(ai,8,1,1)fresnel(1.5,0)", 0, PixelFormatAI88);
  EXPECT_EQ(zeroK.bytes, Generate("#(ai,8,1,1)fresnel(1.5,0.001)", 0, PixelFormatAI88).bytes);
  const Generated glass = Generate("#(ai,8,1,1)fresnelglass(0)", 0, PixelFormatAI88);
  EXPECT_EQ(glass.bytes, Generate("#(ai,8,1,1)fresnelglass(0.001)", 0, PixelFormatAI88).bytes);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Fresnel n must be >0, given n=0,k=0.5",
                                      "Fresnel k must be >0, given n=1.5,k=0",
                                      "Glass refraction index must be >0, given 0"}));
}

TEST(ProceduralSourceTest, DestinationFormats) {
  struct Case {
    const char *name;
    int32_t format;
    bool ok;
    bool logged;
  };
  const Case cases[] = {
      {"#(ai,4,4,1)irradiance(1)", PixelFormatRGB565, false, true},
      {"#(ai,4,4,1)fresnel()", PixelFormatARGB4444, false, true},
      {"#(ai,4,4,1)dither(0,255)", PixelFormatARGB8888, false, true},
      {"#(argb,4,4,1)color(1,1,1,1)", PixelFormatRGB565, false, true},
      {"#(ai,4,4,1)point()", PixelFormatRGB565, true, false},
      {"#(ai,4,4,1)perlinnoise(1,1,0,1)", PixelFormatARGB1555, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    const Generated g = Generate(c.name, 0, c.format);
    EXPECT_EQ(g.ok, c.ok);
    EXPECT_EQ(g.bytes, std::vector<uint8_t>(g.bytes.size(), 0xEE)) << "nothing written";
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.logged
                                                ? std::vector<std::string>{"Unsupported format"}
                                                : std::vector<std::string>{});
  }
}

} // namespace
