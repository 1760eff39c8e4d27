#include "engine/texture/pixel_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/texture/pixel_format.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

MipmapLevelInfo Level(int32_t format, int32_t width, int32_t height, int32_t pitch = 0) {
  MipmapLevelInfo level;
  level.width = int16_t(width);
  level.height = int16_t(height);
  level.pitch = int16_t(pitch);
  level.sourceFormat = level.destFormat = uint8_t(format);
  return level;
}

// The first DXT1 colour block: c0 red (0xF800) > c1 blue (0x001F), every row's indices 0, 1, 2,
// 3 from the left.
const std::vector<uint8_t> RedBlue = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
// c0 blue < c1 red: the one-bit mode.
const std::vector<uint8_t> BlueRed = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
// c0 = c1 = red.
const std::vector<uint8_t> RedRed = {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
// A white colour block with every index 0, the second half of DXT3 and DXT5 blocks.
const std::vector<uint8_t> White = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

TEST(GetPixelTest, SixteenAndThirtyTwoBitFormats) {
  struct Case {
    int32_t format;
    std::vector<uint8_t> data; // a 2 x 2 level
    int32_t x, y;
    uint32_t argb;
  };
  const Case cases[] = {
      {PixelFormatAI88, {0xFF, 0x80, 0, 0, 0, 0, 0, 0}, 0, 0, 0x80FFFFFF},
      {PixelFormatAI88, {0, 0, 0, 0, 0, 0, 0x12, 0x34}, 1, 1, 0x34121212},
      {PixelFormatRGB565, {0x00, 0xF8, 0, 0, 0, 0, 0, 0}, 0, 0, 0xFFF80000},
      {PixelFormatRGB565, {0, 0, 0xE0, 0x07, 0, 0, 0, 0}, 1, 0, 0xFF00FC00},
      {PixelFormatARGB1555, {0x00, 0x80, 0, 0, 0, 0, 0, 0}, 0, 0, 0xFF000000},
      {PixelFormatARGB1555, {0, 0, 0, 0, 0xFF, 0x7F, 0, 0}, 0, 1, 0x00F8F8F8},
      {PixelFormatARGB4444, {0x3C, 0x8F, 0, 0, 0, 0, 0, 0}, 0, 0, 0x88FF33CC},
      {PixelFormatARGB8888,
       {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0},
       1,
       0,
       0x12345678},
      // Outside the level.
      {PixelFormatAI88, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2, 0, 0},
      {PixelFormatAI88, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    EXPECT_EQ(Hex(GetPixel(Level(c.format, 2, 2), c.data.data(), c.x, c.y)), Hex(c.argb));
  }
}

TEST(GetPixelTest, Dxt1ColourModes) {
  struct Case {
    const char *what;
    const std::vector<uint8_t> &block;
    uint32_t row[4];
  };
  const Case cases[] = {
      {"four colours", RedBlue, {0xFFFF0000, 0xFF0000FF, 0xFFAC0052, 0xFF5200AC}},
      {"one-bit mode", BlueRed, {0xFF0000FF, 0xFFFF0000, 0xFF7B007B, 0x007B007B}},
      {"equal ends", RedRed, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT1, 4, 4), c.block.data(), x, y)), Hex(c.row[x]))
            << x << "," << y;
  }
}

TEST(GetPixelTest, BlocksRunRowByRow) {
  // Two blocks side by side in an 8 x 4 level, and one above the other in a 4 x 8 level.
  const std::vector<uint8_t> data = Join(RedBlue, BlueRed);
  EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT1, 8, 4), data.data(), 5, 0)), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT1, 8, 4), data.data(), 7, 3)), Hex(0x007B007B));
  EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT1, 4, 8), data.data(), 1, 5)), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT1, 4, 8), data.data(), 1, 1)), Hex(0xFF0000FF));
}

TEST(GetPixelTest, AlphaBlocks) {
  struct Case {
    const char *what;
    int32_t format;
    std::vector<uint8_t> alpha; // the first 8 bytes of the block
    int32_t x, y;
    uint32_t alphaValue;
  };
  // Interpolated alpha codes: pixel 0 code 2, pixel 1 code 7 (bits 3 * (x + 4y)).
  const std::vector<uint8_t> codes27 = {255, 0, 0x3A, 0, 0, 0, 0, 0};
  // Pixels 0 to 3 codes 2, 5, 6, 7.
  const std::vector<uint8_t> codes2567 = {0, 255, 0xAA, 0x0F, 0, 0, 0, 0};
  // Pixel (3, 3): code 7 in the top bits of the last byte.
  const std::vector<uint8_t> lastPixel = {255, 0, 0, 0, 0, 0, 0, 0xE0};
  // Explicit alpha: row 1's word has the nibble 5 at pixel 2.
  const std::vector<uint8_t> nibble5 = {0, 0, 0, 0x05, 0, 0, 0, 0};
  const Case cases[] = {
      {"eight values, code 2", PixelFormatDXT5, codes27, 0, 0, 219},
      {"eight values, code 7", PixelFormatDXT5, codes27, 1, 0, 36},
      {"eight values, code 0", PixelFormatDXT5, codes27, 2, 0, 255},
      {"six values, code 2", PixelFormatDXT5, codes2567, 0, 0, 51},
      {"six values, code 5", PixelFormatDXT5, codes2567, 1, 0, 204},
      {"six values, code 6", PixelFormatDXT5, codes2567, 2, 0, 0},
      {"six values, code 7", PixelFormatDXT4, codes2567, 3, 0, 255},
      {"last pixel", PixelFormatDXT5, lastPixel, 3, 3, 36},
      {"nibble 5", PixelFormatDXT3, nibble5, 2, 1, 85},
      {"nibble 0", PixelFormatDXT3, nibble5, 1, 1, 0},
      {"nibble 5 of DXT2", PixelFormatDXT2, nibble5, 2, 1, 85},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> block = Join(c.alpha, White);
    EXPECT_EQ(Hex(GetPixel(Level(c.format, 4, 4), block.data(), c.x, c.y)),
              Hex(c.alphaValue << 24 | 0xFFFFFF));
  }
  // The colour half is always decoded with four colours, even when c0 < c1.
  const std::vector<uint8_t> block = Join(codes27, BlueRed);
  EXPECT_EQ(Hex(GetPixel(Level(PixelFormatDXT5, 4, 4), block.data(), 3, 0)), Hex(0xFFAC0052));
}

TEST(GetPixelTest, UnreadableFormatsAndBlocksBeyondTheData) {
  RecordingLog log;
  const std::vector<uint8_t> data(64, 0xFF);
  EXPECT_EQ(GetPixel(Level(PixelFormatP8, 2, 2), data.data(), 0, 0), 0u);
  EXPECT_EQ(GetPixel(Level(12, 2, 2), data.data(), 0, 0), 0u);
  // A 16 x 2 DXT1 level holds 16 bytes: the block of (12, 1) would start at byte 24.
  EXPECT_EQ(GetPixel(Level(PixelFormatDXT1, 16, 2), data.data(), 12, 1), 0u);
  // A 2 x 2 DXT5 level holds 4 bytes, less than one block.
  EXPECT_EQ(GetPixel(Level(PixelFormatDXT5, 2, 2), data.data(), 0, 0), 0u);
  EXPECT_EQ(
      log.Lines(LogChannel::Debug),
      (std::vector<std::string>{"Unsupported format palette 8", "Bad texture format in GetPixel"}));
}

TEST(SampleClampedTest, NearestColumnWithHalvesToEven) {
  // An 8 x 1 ARGB8888 level whose pixels hold their column.
  std::vector<uint32_t> data(8);
  for (uint32_t i = 0; i < 8; ++i)
    data[i] = i;
  struct Case {
    float u;
    uint32_t column;
  };
  const Case cases[] = {
      {1.0f, 7}, {0.0f, 0}, {0.375f, 2}, {0.5f, 4}, {0.3f, 2}, {-3.0f, 0}, {7.0f, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.u);
    EXPECT_EQ(SampleClamped(Level(PixelFormatARGB8888, 8, 1), data.data(), c.u, 0.7f), c.column);
  }
}

TEST(ConvertBlocksTest, Dxt1To1555) {
  struct Case {
    const char *what;
    const std::vector<uint8_t> &block;
    uint16_t row[4];
  };
  const Case cases[] = {
      {"four colours", RedBlue, {0xFC00, 0x801F, 0xD40A, 0xA815}},
      {"one-bit mode", BlueRed, {0x801F, 0xFC00, 0xBC0F, 0x3C0F}},
      {"equal ends", RedRed, {0xFC00, 0xFC00, 0xFC00, 0x7C00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t out[16] = {};
    ConvertDxt1To1555(out, c.block.data(), 4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(out[y * 4 + x], c.row[x]) << x << "," << y;
  }
}

TEST(ConvertBlocksTest, AlphaBlocksTo4444) {
  uint16_t out[16] = {};
  // Six-value mode, pixels 0 to 3 codes 2, 5, 6, 7: 51, 204, 0 and 255 divided by 16.
  const std::vector<uint8_t> dxt5 = Join({0, 255, 0xAA, 0x0F, 0, 0, 0, 0}, White);
  ConvertDxt5To4444(out, dxt5.data(), 4, 4);
  EXPECT_EQ(out[0], 0x3FFF);
  EXPECT_EQ(out[1], 0xCFFF);
  EXPECT_EQ(out[2], 0x0FFF);
  EXPECT_EQ(out[3], 0xFFFF);
  // DXT3: the stored nibble; the colour half's c0 < c1 gives the mean for entries 2 and 3.
  const std::vector<uint8_t> dxt3 = Join({0, 0, 0, 0x05, 0, 0, 0, 0}, BlueRed);
  ConvertDxt3To4444(out, dxt3.data(), 4, 4);
  EXPECT_EQ(out[0], 0x000F);     // blue, alpha 0
  EXPECT_EQ(out[4 + 1], 0x0F00); // red
  EXPECT_EQ(out[4 + 2], 0x5707); // the mean, alpha 5
  EXPECT_EQ(out[4 + 3], 0x0707); // the mean again: no transparent entry
}

TEST(ConvertBlocksTest, BlocksLandInPlaceAndOnlyWholeBlocksConvert) {
  const std::vector<uint8_t> data = Join(RedBlue, RedRed);
  std::vector<uint16_t> out(32, 0x1234);
  ConvertDxt1To1555(out.data(), data.data(), 8, 4);
  EXPECT_EQ(out[3], 0xA815);         // block 0, row 0, last column
  EXPECT_EQ(out[4], 0xFC00);         // block 1, row 0, first column
  EXPECT_EQ(out[3 * 8 + 7], 0x7C00); // block 1, row 3, last column
  EXPECT_EQ(out[3 * 8 + 0], 0xFC00); // block 0, row 3
  // A 16 x 2 level has no whole block: nothing is written.
  std::vector<uint16_t> narrow(32, 0x1234);
  ConvertDxt1To1555(narrow.data(), data.data(), 16, 2);
  ConvertDxt5To4444(narrow.data(), data.data(), 16, 2);
  EXPECT_EQ(narrow, std::vector<uint16_t>(32, 0x1234));
}

TEST(FillLevelTest, EveryFormat) {
  struct Case {
    int32_t format;
    uint32_t argb;
    std::vector<uint8_t> pixel; // the bytes of the first pixel or block
  };
  const Case cases[] = {
      {PixelFormatAI88, 0x40102030, {0x20, 0x40}},
      {PixelFormatRGB565, 0x80FF8040, {0x08, 0xFC}},
      {PixelFormatARGB1555, 0x80FF8040, {0x08, 0xFE}},
      {PixelFormatARGB1555, 0x7FFF8040, {0x08, 0x7E}},
      {PixelFormatARGB4444, 0x80FF8040, {0x84, 0x8F}},
      {PixelFormatARGB8888, 0x80FF8040, {0x40, 0x80, 0xFF, 0x80}},
      // P(3) = 0x33FFF3FF, its high half first.
      {PixelFormatDXT1, 0x30FF0000, {0x00, 0xF8, 0x00, 0xF8, 0xFF, 0x33, 0xFF, 0xF3}},
      {PixelFormatDXT1, 0xFF0000FF, {0x1F, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + Hex(c.argb));
    // 8 x 4: every format's level holds at least two pixels or blocks.
    const MipmapLevelInfo level = Level(c.format, 8, 4);
    std::vector<uint8_t> data(size_t(ImageSize(c.format, 8, 4)) + 8, 0xEE);
    EXPECT_TRUE(FillLevel(data.data(), level, c.argb));
    const size_t size = c.pixel.size();
    for (size_t at = 0; at + size <= size_t(ImageSize(c.format, 8, 4)); at += size)
      ASSERT_EQ(std::vector<uint8_t>(data.begin() + long(at), data.begin() + long(at + size)),
                c.pixel)
          << "at " << at;
    EXPECT_EQ(data.back(), 0xEE) << "past the level";
  }
}

TEST(FillLevelTest, RowsFollowThePitchAndUnsupportedFormatsFail) {
  RecordingLog log;
  std::vector<uint8_t> data(16, 0xEE);
  EXPECT_TRUE(FillLevel(data.data(), Level(PixelFormatARGB1555, 2, 2, 8), 0x80FF8040));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x08, 0xFE, 0x08, 0xFE, 0xEE, 0xEE, 0xEE, 0xEE, 0x08, 0xFE,
                                        0x08, 0xFE, 0xEE, 0xEE, 0xEE, 0xEE}));
  std::vector<uint8_t> untouched(16, 0xEE);
  EXPECT_FALSE(FillLevel(untouched.data(), Level(PixelFormatP8, 2, 2), 0xFFFFFFFF));
  EXPECT_FALSE(FillLevel(untouched.data(), Level(PixelFormatDXT5, 4, 4), 0xFFFFFFFF));
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Unsupported fill format", "Unsupported fill format"}));
}

TEST(BlendLevelsTest, WeightsAndFormats) {
  struct Case {
    int32_t format;
    uint16_t own, other;
    float t;
    uint16_t result;
  };
  const Case cases[] = {
      {PixelFormatRGB565, 0x0000, 0xFFFF, 0.5f, 0x8410},
      {PixelFormatRGB565, 0x0000, 0xFFFF, 1.0f, 0xFFFF},
      {PixelFormatRGB565, 0xFFFF, 0x0000, 0.0f, 0xFFFF},
      {PixelFormatRGB565, 0x1234, 0xFFFF, -2.0f, 0x1234},
      {PixelFormatARGB1555, 0x0000, 0x7FFF, 0.5f, 0xC210},
      {PixelFormatARGB1555, 0x7FFF, 0x0000, 0.0f, 0xFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " t " + std::to_string(c.t));
    uint16_t own[4] = {c.own, c.own, c.own, c.own};
    const uint16_t other[4] = {c.other, c.other, c.other, c.other};
    BlendLevels(own, Level(c.format, 2, 2), other, Level(c.format, 2, 2), c.t);
    for (uint16_t p : own)
      EXPECT_EQ(p, c.result);
  }
}

TEST(BlendLevelsTest, FailuresChangeNothing) {
  RecordingLog log;
  uint16_t own[4] = {1, 2, 3, 4};
  const uint16_t other[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  BlendLevels(own, Level(PixelFormatRGB565, 2, 2), other, Level(PixelFormatARGB1555, 2, 2), 0.5f);
  BlendLevels(own, Level(PixelFormatARGB4444, 2, 2), other, Level(PixelFormatARGB4444, 2, 2), 0.5f);
  EXPECT_EQ(std::vector<uint16_t>(own, own + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Interpolated surface format does not match.",
                                      "Unsupported interpolation format."}));
}

} // namespace
