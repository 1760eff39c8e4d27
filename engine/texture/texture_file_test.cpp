#include "engine/texture/texture_file_source.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "engine/texture/lzw_decode.h"
#include "engine/texture/pixel_access.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_headers.h"
#include "engine/texture/texture_test_support.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;
using texturetest::Fixture;

// The file server and bank list that file sources read through, and an empty header table.
class TextureFileTest : public texturetest::TextureServicesTest {
protected:
  TextureFileTest() : TextureServicesTest(true) {}

  // A named-file source over a fixture after Init; null when Init failed.
  std::unique_ptr<TextureSourcePac> Open(const std::string &name, MipmapLevelInfo *levels,
                                         int32_t maxLevels = 16) {
    auto source = std::make_unique<TextureSourcePac>();
    source->SetName(Fixture(name).c_str());
    if (!source->Init(levels, maxLevels))
      return nullptr;
    return source;
  }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(uint8_t(v));
  return out;
}

// --- DecodeLzw -----------------------------------------------------------------------------

TEST(DecodeLzwTest, DecodesItemsAndChecksItsSum) {
  struct Case {
    const char *what;
    std::vector<uint8_t> input;
    int32_t count;
    int32_t result;
    std::vector<uint8_t> output; // the decoded bytes (when result is 0)
    const char *line;            // the debug line, if any
    int32_t consumed;            // bytes read from the input
  };
  std::vector<uint8_t> eighteen(19, 'A');
  const Case cases[] = {
      {"count 0 reads nothing", Bytes({0xFF, 1, 2}), 0, 0, {}, nullptr, 0},
      {"eight literals", Bytes({0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 36, 0, 0, 0}), 8, 0,
       Bytes({1, 2, 3, 4, 5, 6, 7, 8}), nullptr, 13},
      // Literal 'A', then a match of distance 1, length 18 (0x0F + 3).
      {"distance 1 length 18",
       Bytes({0x01, 'A', 0x01, 0x0F, 19 * 'A' & 0xFF, (19 * 'A') >> 8, 0, 0}), 19, 0, eighteen,
       nullptr, 8},
      // A match reaching 100 back at the start reads the initial spaces.
      {"match into the window", Bytes({0x00, 100, 0x00, 0x60, 0, 0, 0}), 3, 0,
       Bytes({0x20, 0x20, 0x20}), nullptr, 7},
      {"match cut at the count", Bytes({0x01, 'A', 0x01, 0x0F, 0x45, 0x01, 0, 0}), 5, 0,
       Bytes({'A', 'A', 'A', 'A', 'A'}), nullptr, 8},
      {"distance 0 reads 4096 back", Bytes({0x00, 0x00, 0x00, 0x60, 0, 0, 0}), 3, 0,
       Bytes({0x20, 0x20, 0x20}), nullptr, 7},
      {"signed sum 0x80 0x01", Bytes({0x03, 0x80, 0x01, 0x81, 0xFF, 0xFF, 0xFF}), 2, 0,
       Bytes({0x80, 0x01}), nullptr, 7},
      {"unsigned sum refused", Bytes({0x03, 0x80, 0x01, 129, 0, 0, 0}), 2, -1, {}, "Checksum", 7},
      {"cut data", Bytes({0xFF, 1, 2}), 4, -1, {}, "LZW: stream read failed", 3},
      {"missing checksum", Bytes({0xFF, 1, 2, 0}), 2, -1, {}, "LZW: end of stream", 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingLog log;
    QIStrStream in(c.input.data(), int(c.input.size()));
    std::vector<uint8_t> out(size_t(c.count > 0 ? c.count : 1) + 8, 0xEE);
    EXPECT_EQ(DecodeLzw(in, out.data(), c.count, c.count, c.count, nullptr), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.count), c.output);
      EXPECT_EQ(in.TellG(), c.consumed);
    }
    for (size_t i = size_t(c.count > 0 ? c.count : 0); i < out.size(); ++i)
      ASSERT_EQ(out[i], 0xEE) << i;
    if (c.line != nullptr)
      EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());
  }
}

TEST(DecodeLzwTest, MatchCrossingTheCountIsCutAndRowsFollowThePitch) {
  // 'A' then a match of 18 where only 4 more bytes are wanted; the checksum covers 5 bytes.
  const uint8_t input[] = {0x01, 'A', 0x01, 0x0F, (5 * 'A') & 0xFF, (5 * 'A') >> 8, 0, 0};
  uint8_t out[16];
  memset(out, 0xEE, sizeof(out));
  QIStrStream in(input, int(sizeof(input)));
  // Rows of 2 bytes, 4 apart: guard bytes between the rows stay.
  ASSERT_EQ(DecodeLzw(in, out, 5, 2, 4, nullptr), 0);
  const uint8_t expected[16] = {'A', 'A',  0xEE, 0xEE, 'A',  'A',  0xEE, 0xEE,
                                'A', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(memcmp(out, expected, sizeof(out)), 0);

  // Through a table: two bytes per item.
  uint16_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = uint16_t(0x1000 + i);
  const uint8_t literals[] = {0x03, 7, 9, 16, 0, 0, 0};
  uint16_t words[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  QIStrStream tabled(literals, int(sizeof(literals)));
  ASSERT_EQ(DecodeLzw(tabled, words, 2, 4, 4, table), 0);
  EXPECT_EQ(words[0], 0x1007);
  EXPECT_EQ(words[1], 0x1009);
  EXPECT_EQ(words[2], 0xEEEE);
}

TEST(DecodeRunLengthTest, RunsAndLiteralsThroughTheTableAreCutAtTheLevel) {
  uint16_t table[256] = {};
  for (int i = 0; i < 256; ++i)
    table[i] = uint16_t(i * 3);
  // A run of 4 x 5, literals 7 and 9, then a run of 100 where 2 pixels are left.
  const uint8_t input[] = {0x83, 5, 0x01, 7, 9, 0xE3, 4};
  uint16_t out[10];
  for (uint16_t &v : out)
    v = 0xEEEE;
  QIStrStream in(input, int(sizeof(input)));
  ASSERT_TRUE(DecodeRunLength(in, out, 4, 2, 8, table));
  const uint16_t expected[10] = {15, 15, 15, 15, 21, 27, 12, 12, 0xEEEE, 0xEEEE};
  EXPECT_EQ(memcmp(out, expected, sizeof(out)), 0);

  QIStrStream cut(input, 3);
  EXPECT_FALSE(DecodeRunLength(cut, out, 4, 2, 8, table));
}

// --- Init ----------------------------------------------------------------------------------

struct LevelExpect {
  int width;
  int height;
  int offset;
};

TEST_F(TextureFileTest, InitReadsFormatAndLevelHeaders) {
  struct Case {
    const char *file;
    int maxLevels;
    int format;
    std::vector<LevelExpect> levels;
  };
  const Case cases[] = {
      {"a_co.paa", 16, PixelFormatARGB4444, {{4, 4, 70}, {2, 2, 117}}},
      // One header read; the second level's size halved from the first, its offset the table's.
      {"b_co.paa", 16, PixelFormatDXT1, {{8, 8, 24}, {4, 4, 63}}},
      // Stops after 4 x 4 although no end marker follows.
      {"i_co.paa",
       16,
       PixelFormatDXT1,
       {{64, 64, 4}, {32, 32, 2059}, {16, 16, 2578}, {8, 8, 2713}, {4, 4, 2752}}},
      {"i_co.paa", 1, PixelFormatDXT1, {{64, 64, 4}}},
      {"c_ca.paa", 16, PixelFormatDXT5, {{8, 8, 4}, {4, 4, 79}}},
      {"g_ca.paa", 16, PixelFormatAI88, {{2, 2, 4}}},
      {"h_co.paa", 16, PixelFormatARGB1555, {{2, 2, 4}}},
      {"e.paa", 16, PixelFormatARGB4444, {{2, 2, 2}}},
      {"d.pac", 16, PixelFormatP8, {{4, 2, 26}, {2, 2, 40}}},
      {"f.pac", 16, PixelFormatARGB4444, {{2, 2, 4}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " max " + std::to_string(c.maxLevels));
    MipmapLevelInfo levels[16];
    auto source = Open(c.file, levels, c.maxLevels);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFormat(), c.format);
    ASSERT_EQ(source->GetMipmapCount(), int(c.levels.size()));
    for (size_t i = 0; i < c.levels.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(levels[i].width, c.levels[i].width);
      EXPECT_EQ(levels[i].height, c.levels[i].height);
      EXPECT_EQ(levels[i].fileOffset, c.levels[i].offset);
      EXPECT_EQ(levels[i].sourceFormat, c.format);
    }
    EXPECT_TRUE(source->IsInitialized());
    EXPECT_EQ(source->GetCategory(), 7);
  }
}

TEST_F(TextureFileTest, UntaggedFormatFollowsTheExactExtension) {
  const std::string bytes = texturetest::ReadFileBytes(Fixture("e.paa"));
  ASSERT_FALSE(bytes.empty());
  struct Case {
    const char *name;
    int format;
  };
  const Case cases[] = {
      {"x.paa", PixelFormatARGB4444}, {"x.PAA", PixelFormatP8}, {"x.pac", PixelFormatP8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TextureSourcePacMem source(new QIStrStream(bytes.data(), int(bytes.size())), c.name);
    MipmapLevelInfo levels[4];
    ASSERT_TRUE(source.Init(levels, 4));
    EXPECT_EQ(source.GetFormat(), c.format);
  }
}

TEST_F(TextureFileTest, OffsetTableSparesReadingLaterLevelHeaders) {
  // DXT1 64 x 64 with a table of 5 offsets; only the first level is in the file, so reading any
  // further level header would fail.
  std::string bytes;
  auto add16 = [&](uint32_t v) { bytes.append({char(v), char(v >> 8)}); };
  auto add32 = [&](uint32_t v) {
    add16(v);
    add16(v >> 16);
  };
  add16(0xFF01);
  bytes += "GGATSFFO";
  add32(20);
  for (uint32_t offset : {36u, 2091u, 2610u, 2745u, 2784u})
    add32(offset);
  add16(0);
  ASSERT_EQ(bytes.size(), 36u);
  add16(64);
  add16(64);
  bytes.append({char(0x00), char(0x08), char(0x00)});
  bytes.append(2048, char(0x55));
  TextureSourcePacMem source(new QIStrStream(bytes.data(), int(bytes.size())), "x.paa");
  MipmapLevelInfo levels[12];
  ASSERT_TRUE(source.Init(levels, 12));
  ASSERT_EQ(source.GetMipmapCount(), 5);
  const int sizes[] = {64, 32, 16, 8, 4};
  const int offsets[] = {36, 2091, 2610, 2745, 2784};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(levels[i].width, sizes[i]);
    EXPECT_EQ(levels[i].height, sizes[i]);
    EXPECT_EQ(levels[i].fileOffset, offsets[i]);
  }
}

TEST_F(TextureFileTest, PaletteSectionsAndFlags) {
  MipmapLevelInfo levels[16];
  auto a = Open("a_co.paa", levels);
  ASSERT_NE(a, nullptr);
  // The average colour's length of 8 covers only 4 bytes: the flags and maximum were found.
  EXPECT_EQ(a->GetAverageColor(), 0x80C0A060u);
  EXPECT_EQ(a->GetMaxColor(), 0xFFF0E0D0u);
  EXPECT_TRUE(a->IsAlpha());
  EXPECT_FALSE(a->IsAlphaNonOpaque());
  EXPECT_FLOAT_EQ(a->GetPalette().averageAlpha, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(a->GetPalette().averageRed, 192.0f / 255.0f);

  auto d = Open("d.pac", levels);
  ASSERT_NE(d, nullptr);
  const TexturePalette &palette = d->GetPalette();
  ASSERT_EQ(palette.count, 8);
  EXPECT_EQ(palette.transparentIndex, 7);
  EXPECT_TRUE(d->IsTransparent());
  EXPECT_EQ(palette.colors[7], 0x802020u); // the default average without alpha
  EXPECT_EQ(palette.colors[3], 0xFF00FFu);

  // Alpha flag with an average alpha below 0x80: not opaque. A file with a maximum colour
  // keeps ForceAlpha from setting alpha.
  struct Case {
    uint32_t average;
    bool cxam;
    bool alphaNotOpaque;
  };
  const Case cases[] = {{0x7F000000, false, true}, {0x80000000, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.average);
    std::string bytes;
    auto add32 = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k)
        bytes.push_back(char(v >> (8 * k)));
    };
    bytes += "GGATCGVA";
    add32(4);
    add32(c.average);
    bytes += "GGATGALF";
    add32(4);
    add32(1);
    bytes.append("\x00\x00", 2);
    QIStrStream in(bytes.data(), int(bytes.size()));
    TexturePalette loaded;
    ASSERT_EQ(loaded.Load(in, nullptr, 0, PixelFormatARGB4444), 0);
    EXPECT_TRUE(loaded.alpha);
    EXPECT_EQ(loaded.alphaNotOpaque, c.alphaNotOpaque);
  }
  std::string cxam("GGATCXAM\x04\x00\x00\x00\x01\x02\x03\x04\x00\x00", 18);
  QIStrStream in(cxam.data(), int(cxam.size()));
  TexturePalette withMax;
  ASSERT_EQ(withMax.Load(in, nullptr, 0, PixelFormatDXT1), 0);
  withMax.ForceAlpha();
  EXPECT_FALSE(withMax.alpha);
  TexturePalette plain;
  plain.ForceAlpha();
  EXPECT_TRUE(plain.alpha);
}

TEST_F(TextureFileTest, DamagedFilesFailInit) {
  struct Case {
    const char *file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"bad/cut.paa", {}},
      {"bad/palette257.pac", {}},
      {"bad/tiny.paa", {"Extreme texture size (1x1)", "Texture init failed."}},
      {"bad/wide.paa", {"Extreme texture size (4097x2)", "Texture init failed."}},
      {"bad/past_end.paa", {"Texture init failed."}},
      {"bad/sffo20.paa", {"Extreme texture size (1x1)", "Texture init failed."}},
      {"missing.paa", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    RecordingLog log;
    MipmapLevelInfo levels[16];
    EXPECT_EQ(Open(c.file, levels), nullptr);
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.lines);
    EXPECT_EQ(levels[0].width, 0);
  }
}

// --- GetMipmapData -------------------------------------------------------------------------

TEST_F(TextureFileTest, LevelsLoadIntoTheCallersFormat) {
  struct Case {
    const char *file;
    int level;
    int destFormat;
    int pitch;
    int height; // rows the destination holds (0: the level's)
    bool loaded;
    std::vector<uint8_t> golden; // the first bytes of the destination
    std::vector<std::string> lines;
  };
  auto le32 = [](std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
      for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
    return out;
  };
  auto le16 = [](std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
      for (int k = 0; k < 2; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
    return out;
  };
  const Case cases[] = {
      {"g_ca.paa",
       0,
       PixelFormatARGB8888,
       8,
       0,
       true,
       le32({0x80FFFFFF, 0x00000000, 0xFF808080, 0x7F010101}),
       {}},
      {"g_ca.paa", 0, PixelFormatARGB4444, 4, 0, true, le16({0x8FFF, 0x0000, 0xF888, 0x7000}), {}},
      {"g_ca.paa", 0, PixelFormatAI88, 4, 0, true, le16({0x80FF, 0x0000, 0xFF80, 0x7F01}), {}},
      {"h_co.paa",
       0,
       PixelFormatARGB8888,
       8,
       0,
       true,
       le32({0x00FFFFFF, 0xFF000000, 0xFF0000FF, 0x0000FF00}),
       {}},
      {"h_co.paa",
       0,
       PixelFormatARGB1555,
       6,
       0,
       true,
       le16({0x7FFF, 0x8000, 0xEEEE, 0x801F, 0x03E0, 0xEEEE}),
       {}},
      {"a_co.paa", 1, PixelFormatARGB4444, 4, 0, true, le16({0xF00F, 0x0FF0, 0x8421, 0x1248}), {}},
      // The run-length level: four of colour 5, then 7 and 9, then two of colour 2.
      {"d.pac",
       0,
       PixelFormatARGB1555,
       8,
       0,
       true,
       le16({0x8886, 0x8886, 0x8886, 0x8886, 0x4084, 0x0000, 0x83E0, 0x83E0}),
       {"Obsolette P8 format"}},
      {"d.pac",
       0,
       PixelFormatRGB565,
       8,
       0,
       true,
       le16({0x1106, 0x1106, 0x1106, 0x1106, 0x8104, 0x0000, 0x07E0, 0x07E0}),
       {"Obsolette P8 format"}},
      // The LZW level behind the 1234/8765 marker; index 200 lies beyond the palette: 0.
      {"d.pac",
       1,
       PixelFormatARGB1555,
       4,
       0,
       true,
       le16({0x801F, 0x83E0, 0xA14C, 0x0000}),
       {"Obsolette P8 format"}},
      {"d.pac",
       0,
       PixelFormatARGB4444,
       8,
       0,
       false,
       {},
       {"Obsolette P8 format", "Bad destination format for P8 source 0"}},
      {"f.pac", 0, PixelFormatARGB4444, 4, 0, false, {}, {"Bad source texture format 4"}},
      {"e.paa", 0, PixelFormatARGB8888, 8, 0, false, {}, {"Error: Unsupported source format"}},
      {"a_co.paa", 0, PixelFormatARGB4444, 6, 0, false, {}, {"Size out of range"}},
      {"a_co.paa", 0, PixelFormatARGB4444, 8, 3, false, {}, {"Size out of range"}},
      {"h_co.paa", 0, PixelFormatARGB8888, 4, 0, false, {}, {"Size out of range"}},
      {"bad/checksum.paa",
       0,
       PixelFormatARGB4444,
       4,
       0,
       false,
       {},
       {"Checksum", "LZW Decode error"}},
      {"bad/dxt3_255.paa", 0, PixelFormatDXT3, 16, 0, false, {}, {"Bad DXT2-5 mipmap size"}},
      {"bad/lzo_garbage.paa", 0, PixelFormatDXT5, 8, 0, false, {}, {"LZO decompression failed"}},
      {"c_ca.paa",
       0,
       PixelFormatDXT5,
       16,
       0,
       false,
       {},
       {"Unexpected pitch for compressed texture"}},
      {"c_ca.paa", 0, PixelFormatDXT1, 8, 0, false, {}, {"Conversion DXT5 to DXT1 not supported"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " level " + std::to_string(c.level) + " format " +
                 std::to_string(c.destFormat) + " pitch " + std::to_string(c.pitch));
    MipmapLevelInfo levels[16];
    auto source = Open(c.file, levels);
    ASSERT_NE(source, nullptr);
    MipmapLevelInfo level = levels[c.level];
    level.destFormat = uint8_t(c.destFormat);
    level.pitch = int16_t(c.pitch);
    if (c.height > 0)
      level.height = int16_t(c.height);
    std::vector<uint8_t> memory(size_t(c.pitch) * size_t(level.height) + 16, 0xEE);
    RecordingLog log;
    EXPECT_EQ(source->GetMipmapData(memory.data(), level, c.level, 0), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + c.golden.size()), c.golden);
    }
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.lines);
    // Nothing beyond the caller's rows is written.
    for (size_t i = size_t(c.pitch) * size_t(level.height); i < memory.size(); ++i)
      ASSERT_EQ(memory[i], 0xEE) << i;
  }
}

TEST_F(TextureFileTest, DxtLevelsByBlockRowsLzoAndConverters) {
  const std::string bytes = texturetest::ReadFileBytes(Fixture("i_co.paa"));
  MipmapLevelInfo levels[16];
  auto i = Open("i_co.paa", levels);
  ASSERT_NE(i, nullptr);
  // 64 x 64 DXT1 at pitch 40: 16 block rows of 128 bytes, 160 bytes apart.
  MipmapLevelInfo level = levels[0];
  level.destFormat = PixelFormatDXT1;
  level.pitch = 40;
  std::vector<uint8_t> memory(40 * 64, 0xEE);
  ASSERT_TRUE(i->GetMipmapData(memory.data(), level, 0, 0));
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(memcmp(memory.data() + row * 160, bytes.data() + 4 + 7 + row * 128, 128), 0);
    EXPECT_EQ(memory[size_t(row) * 160 + 128], 0xEE);
  }
  // Into ARGB1555 through the block converter: rows of 64 pixels.
  level.destFormat = PixelFormatARGB1555;
  level.pitch = 128;
  std::vector<uint16_t> pixels(64 * 64, 0xEEEE);
  ASSERT_TRUE(i->GetMipmapData(pixels.data(), level, 0, 0));
  std::vector<uint16_t> direct(64 * 64, 0);
  ConvertDxt1To1555(direct.data(), reinterpret_cast<const uint8_t *>(bytes.data()) + 4 + 7, 64, 64);
  EXPECT_EQ(pixels, direct);

  // The LZO DXT5 level in its own format equals the raw blocks the generator packed; into
  // ARGB4444 it converts.
  MipmapLevelInfo cLevels[16];
  auto c = Open("c_ca.paa", cLevels);
  ASSERT_NE(c, nullptr);
  const std::string cbytes = texturetest::ReadFileBytes(Fixture("c_ca.paa"));
  level = cLevels[0];
  level.destFormat = PixelFormatDXT5;
  level.pitch = 8;
  std::vector<uint8_t> blocks(64, 0xEE);
  ASSERT_TRUE(c->GetMipmapData(blocks.data(), level, 0, 0));
  // The literal run starts one byte after the level header of 7 bytes.
  EXPECT_EQ(memcmp(blocks.data(), cbytes.data() + 4 + 7 + 1, 64), 0);
  level.destFormat = PixelFormatARGB4444;
  level.pitch = 16;
  std::vector<uint16_t> converted(64, 0xEEEE);
  ASSERT_TRUE(c->GetMipmapData(converted.data(), level, 0, 0));
  std::vector<uint16_t> expected(64, 0);
  ConvertDxt5To4444(expected.data(), blocks.data(), 8, 8);
  EXPECT_EQ(converted, expected);

  // The end marker offset answers false.
  MipmapLevelInfo aLevels[16];
  auto a = Open("a_co.paa", aLevels);
  ASSERT_NE(a, nullptr);
  level = aLevels[1];
  level.fileOffset = 137;
  level.destFormat = PixelFormatARGB4444;
  level.pitch = 4;
  uint16_t small[4];
  EXPECT_FALSE(a->GetMipmapData(small, level, 1, 0));
}

TEST_F(TextureFileTest, VideoSourceHasOneEmptyLevelAndDecodesNothing) {
  ITextureSourceFactory *factory = SelectTextureSourceFactory("clip.ogv");
  ASSERT_NE(factory, nullptr);
  MipmapLevelInfo levels[4];
  ITextureSource *source = factory->Create("clip.ogv", levels, 4);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetMipmapCount(), 1);
  EXPECT_EQ(source->GetFormat(), PixelFormatARGB8888);
  EXPECT_EQ(levels[0].width, 0);
  EXPECT_NE(source->GetVideoDecoder(), nullptr);
  EXPECT_FALSE(source->IsDataRequested());
  uint8_t guard = 0xEE;
  EXPECT_TRUE(source->GetMipmapData(&guard, levels[0], 0, 0));
  EXPECT_EQ(guard, 0xEE);
  EXPECT_TRUE(source->IsDataRequested());
  delete source;
}

TEST_F(TextureFileTest, SourceSlotsAndHeaderTransfer) {
  MipmapLevelInfo levels[16];
  auto a = Open("a_co.paa", levels);
  ASSERT_NE(a, nullptr);
  // A colour texture keeps the value; a "_nohq" one has no limit.
  EXPECT_EQ(a->LimitByType(3.0f), 3.0f);
  TextureSourcePacMem nohq(new QIStrStream("", 0), "x_nohq.paa");
  EXPECT_EQ(nohq.LimitByType(3.0f), FLT_MAX);
  EXPECT_EQ(a->GetClampFlags(), 0);
  a->SetClampFlags(5);
  EXPECT_EQ(a->GetClampFlags(), 5);
  EXPECT_EQ(a->GetFileTime(), 0u);
  EXPECT_FALSE(a->IsDataRequested());
  EXPECT_EQ(a->GetVideoDecoder(), nullptr);
  (void)a->RequestMipmapData(levels, 1, 0, 100);

  // The header state goes through a binary stream and back unchanged.
  QOStrStream out;
  SerializeBinStream save(&out);
  a->SerializeHeader(save);
  QIStrStream in(out.GetData(), out.GetLength());
  SerializeBinStream load(&in);
  TextureSourcePacMem copy(new QIStrStream("", 0), "y.pac");
  copy.SerializeHeader(load);
  EXPECT_EQ(load.GetError(), 0);
  EXPECT_STREQ(copy.GetName(), a->GetName());
  EXPECT_EQ(copy.GetFormat(), a->GetFormat());
  EXPECT_EQ(copy.GetMipmapCount(), 2);
  EXPECT_EQ(copy.GetClampFlags(), 5);
  EXPECT_EQ(copy.GetAverageColor(), 0x80C0A060u);
  EXPECT_TRUE(copy.IsAlpha());
  EXPECT_TRUE(copy.IsInitialized());
  // The first level record is 12 bytes, field by field.
  QOStrStream levelOut;
  SerializeBinStream levelSave(&levelOut);
  levels[0].Serialize(levelSave);
  const uint8_t record[12] = {4, 0, 4, 0, 0, 0, 4, 3, 70, 0, 0, 0};
  ASSERT_EQ(levelOut.GetLength(), 12);
  EXPECT_EQ(memcmp(levelOut.GetData(), record, 12), 0);
}

TEST_F(TextureFileTest, FileFactoryMakesSourcesThatInitialised) {
  ITextureSourceFactory *factory = SelectTextureSourceFactory(Fixture("a_co.paa").c_str());
  ASSERT_EQ(factory, FileTextureSourceFactory());
  MipmapLevelInfo levels[16];
  ITextureSource *source = factory->Create(Fixture("a_co.paa").c_str(), levels, 16);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetMipmapCount(), 2);
  delete source;
  RecordingLog log;
  EXPECT_EQ(factory->Create(Fixture("bad/tiny.paa").c_str(), levels, 16), nullptr);
}

} // namespace
