#include "engine/texture/pixel_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PixelFormatTest, ImageSizeByFormat) {
  struct Case {
    int32_t format, width, height;
    int64_t bytes;
  };
  const Case cases[] = {
      {PixelFormatARGB8888, 8, 8, 256},
      {PixelFormatDXT1, 8, 8, 32},
      {PixelFormatDXT1, 8, 4, 16},
      {PixelFormatDXT5, 8, 8, 64},
      {PixelFormatDXT2, 4, 4, 16},
      {PixelFormatARGB4444, 8, 8, 128},
      {PixelFormatP8, 8, 8, 128},
      {PixelFormatAI88, 2, 1, 4},
      {12, 4, 4, 32},
      {PixelFormatARGB8888, 4096, 4096, 67108864},
      {PixelFormatARGB8888, 32767, 32767, int64_t(32767) * 32767 * 4},
      {PixelFormatRGB565, -4, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    EXPECT_EQ(ImageSize(c.format, c.width, c.height), c.bytes);
  }
}

TEST(PixelFormatTest, FileTags) {
  struct Case {
    uint16_t tag;
    int32_t format;
    bool alpha;
  };
  const Case cases[] = {
      {0x8080, PixelFormatAI88, true},
      {0x4444, PixelFormatARGB4444, true},
      {0x1555, PixelFormatARGB1555, false},
      {0xFF01, PixelFormatDXT1, false},
      {0xFF02, PixelFormatDXT2, false},
      {0xFF03, PixelFormatDXT3, false},
      {0xFF04, PixelFormatDXT4, false},
      {0xFF05, PixelFormatDXT5, false},
      {0x1234, 12, false},
      {0xFF06, 12, false},
      {0xFF00, 12, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tag);
    const PixelFormatTag result = PixelFormatFromFileTag(c.tag);
    EXPECT_EQ(result.format, c.format);
    EXPECT_EQ(result.alpha, c.alpha);
  }
}

TEST(PixelFormatTest, Names) {
  struct Case {
    int32_t format;
    const char *name;
    const char *shortName;
  };
  const Case cases[] = {
      {PixelFormatP8, "P8", "P8"},
      {PixelFormatAI88, "AI88", "88"},
      {PixelFormatRGB565, "RGB565", "o565"},
      {PixelFormatARGB1555, "ARGB1555", "1555"},
      {PixelFormatARGB8888, "ARGB8888", "8888"},
      {PixelFormatDXT5, "DXT5", "DXT5"},
      {PixelFormatNone, "Unknown", "xxxx"},
      {12, "", "xxxx"},
      {-1, "", "xxxx"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_STREQ(PixelFormatName(c.format), c.name);
    EXPECT_STREQ(PixelFormatShortName(c.format), c.shortName);
  }
}

TEST(PixelFormatTest, FreshLevelRecord) {
  const MipmapLevelInfo level;
  EXPECT_EQ(level.width, 0);
  EXPECT_EQ(level.height, 0);
  EXPECT_EQ(level.pitch, 0);
  EXPECT_EQ(level.sourceFormat, 0);
  EXPECT_EQ(level.destFormat, PixelFormatARGB1555);
  EXPECT_EQ(level.fileOffset, -1);
}

} // namespace
