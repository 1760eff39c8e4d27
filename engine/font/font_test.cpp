#include "engine/font/font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/texture/texture_source.h"
#include "engine/texture/texture_test_support.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A screen of any size (UI area the whole screen) whose bank answers the mipmap level a test
// chooses and records the requests.
class FontTestBank final : public AbstractTextBank {
public:
  Ref<Texture> Load(const SharedString &name) override {
    Ref<Texture> texture(new TextureDummy);
    texture->Init(name);
    return texture;
  }
  Ref<Texture> CreateTexture(ITextureSource *source) override {
    delete source;
    return Ref<Texture>();
  }
  MipInfo UseMipmap(Texture *texture, int32_t level, int32_t topLevel, int32_t priority) override {
    requests.push_back(std::string(texture->GetName()) + " " + std::to_string(level) + "," +
                       std::to_string(topLevel) + "," + std::to_string(priority));
    return MipInfo{texture, answerLevel};
  }
  int32_t answerLevel = 0;
  std::vector<std::string> requests;
};

class FontTestEngine final : public EngineDummy {
public:
  FontTestEngine(int width, int height) : _width(width), _height(height) {
    uiTopLeftX = uiTopLeftY = 0.0f;
    uiBottomRightX = uiBottomRightY = 1.0f;
  }
  int GetWidth() override { return _width; }
  int GetHeight() override { return _height; }
  AbstractTextBank *TextBank() override { return &bank; }

  FontTestBank bank;

private:
  int _width, _height;
};

// Texture whose readiness a test sets; records the usage hint.
class HintTexture final : public Texture {
public:
  HintTexture(const char *name, bool ready) : _ready(ready) { Init(name); }
  int32_t IsReady() override { return _ready ? 1 : 0; }
  void SetUsageHint(int32_t hint) override { usageHint = hint; }
  int32_t usageHint = 0;

private:
  bool _ready;
};

// A size of the given height with glyphs 'a' (advance 7, width 6), 'o' (advance 9, width 8) and
// the no-break space 160; maximum width 11.
Ref<FontWithSize> MakeSize(int32_t height) {
  Ref<FontWithSize> size(new FontWithSize);
  size->SetInfo("test", height, 11, 0x101);
  FontGlyph *a = size->AddGlyph('a');
  a->width = 6;
  a->advance = 7;
  FontGlyph *o = size->AddGlyph('o');
  o->width = 8;
  o->advance = 9;
  size->AddGlyph(160)->advance = 30;
  return size;
}

Ref<Font> MakeFont(const char *name, std::initializer_list<int32_t> heights) {
  FontID id;
  id.name = name;
  Ref<Font> font(new Font(id));
  for (int32_t height : heights)
    font->AddSize(MakeSize(height));
  return font;
}

TEST(FontTest, GlyphsKeepTheirCodesInAnyOrder) {
  FontWithSize size;
  const int32_t codes[] = {70, 68, 65, 300, 66, 72};
  for (int32_t code : codes)
    size.AddGlyph(code)->advance = static_cast<uint8_t>(code);
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    ASSERT_NE(size.GetGlyph(code), nullptr);
    EXPECT_EQ(size.GetGlyph(code)->advance, static_cast<uint8_t>(code));
  }
  // Gaps inside a run are zeroed glyphs; outside the run, on a missing page or for negative
  // codes there is none.
  ASSERT_NE(size.GetGlyph(67), nullptr);
  EXPECT_EQ(size.GetGlyph(67)->advance, 0);
  EXPECT_EQ(size.GetGlyph(64), nullptr);
  EXPECT_EQ(size.GetGlyph(73), nullptr);
  EXPECT_EQ(size.GetGlyph(200), nullptr);
  EXPECT_EQ(size.GetGlyph(1000), nullptr);
  EXPECT_EQ(size.GetGlyph(-1), nullptr);
  // A second glyph of the same code is the same glyph.
  size.AddGlyph(70)->advance = 1;
  EXPECT_EQ(size.GetGlyph(70)->advance, 1);
}

TEST(FontTest, SizeChoiceNearAndClosest) {
  const struct {
    std::initializer_list<int32_t> heights;
    float pixels;
    int32_t near;    // -1: none
    int32_t closest; // -1: none
  } cases[] = {
      // 22 lies more than 1.3 above 20; 16 qualifies but is farther than 19.
      {{16, 19, 22}, 20, 19, 19}, {{22}, 20, -1, 22},     {{15}, 20, -1, 15}, {{21}, 20, 21, 21},
      {{32, 64}, 48, -1, 32},     {{20, 20}, 20, 20, 20}, {{}, 20, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pixels);
    Ref<Font> font = MakeFont("f", c.heights);
    const FontWithSize *near = font->FindNearSize(c.pixels);
    const FontWithSize *closest = font->FindClosestSize(c.pixels);
    EXPECT_EQ(near ? near->GetHeight() : -1, c.near);
    EXPECT_EQ(closest ? closest->GetHeight() : -1, c.closest);
  }
  // The earliest of equal candidates.
  Ref<Font> twins = MakeFont("f", {20, 20});
  EXPECT_EQ(twins->FindNearSize(20), twins->GetSize(0));
  EXPECT_EQ(twins->FindClosestSize(20), twins->GetSize(0));
}

TEST(FontTest, TextWidthOnAnExactAndAScaledSize) {
  // 1024 x 768 with the default field of view: aspect 1, so a size within 1.3 pixels of the
  // wanted height is used as it is.
  FontTestEngine engine(1024, 768);
  Ref<Font> font = MakeFont("f", {20});
  TextDrawAttr attr;
  attr.font = font;
  attr.size = 20.0f / 768.0f;
  bool exact = false;
  float sY = 0, sX = 0;
  EXPECT_EQ(engine.SelectFontSize(attr, "", &exact, &sY, &sX), font->GetSize(0));
  EXPECT_TRUE(exact);
  EXPECT_FLOAT_EQ(sY, 1.0f);
  EXPECT_FLOAT_EQ(sX, 1.0f);

  // Blanks advance by the width of 'o' (8); the no-break space is a blank even with a glyph;
  // characters without a glyph too; a two-byte character is one character.
  const struct {
    const char *text;
    float pixels;
  } cases[] = {
      {"", 0}, {"a", 7}, {"ao", 16}, {"a a", 22}, {"\xC2\xA0", 8}, {"z", 8}, {"\xC3\xA9", 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(engine.GetTextWidth(attr, c.text), c.pixels / 1024.0f);
  }
  // Spacing adds a gap after every character, rounded to whole pixels on an exact size.
  font->SetSpacing(2.0f, 0.3f);
  EXPECT_FLOAT_EQ(engine.GetTextWidth(attr, "a a"), (7 + 2 + 16 + 2 + 7 + 2) / 1024.0f);
  font->SetSpacing(1.0f, 0.0f);
  // Fixed width: every character with a glyph advances by the maximum width.
  attr.fixedWidth = true;
  EXPECT_FLOAT_EQ(engine.GetTextWidth(attr, "aoa"), 33 / 1024.0f);
  attr.fixedWidth = false;

  // Twice the height: the size is scaled by 2 in both directions.
  attr.size = 40.0f / 768.0f;
  EXPECT_EQ(engine.SelectFontSize(attr, "", &exact, &sY, &sX), font->GetSize(0));
  EXPECT_FALSE(exact);
  EXPECT_FLOAT_EQ(sY, 2.0f);
  EXPECT_FLOAT_EQ(sX, 2.0f);
  EXPECT_FLOAT_EQ(engine.GetTextWidth(attr, "a a"), 44 / 1024.0f);

  // A wider screen shape is never exact: sX = sY x aspect.
  engine.fovTop = 1.0f;
  attr.size = 20.0f / 768.0f;
  engine.SelectFontSize(attr, "", &exact, &sY, &sX);
  EXPECT_FALSE(exact);
  EXPECT_FLOAT_EQ(sY, 1.0f);
  EXPECT_FLOAT_EQ(sX, 1024.0f / 768.0f);
}

TEST(FontTest, FontsWithoutSizesOrWithoutAFontMeasureZero) {
  FontTestEngine engine(1024, 768);
  Ref<Font> empty = MakeFont("f", {});
  TextDrawAttr attr;
  attr.font = empty;
  attr.size = 0.1f;
  bool exact = true;
  float sY = 0, sX = 0;
  EXPECT_EQ(engine.SelectFontSize(attr, "a", &exact, &sY, &sX), nullptr);
  EXPECT_FALSE(exact);
  EXPECT_EQ(engine.GetTextWidth(attr, "abc"), 0.0f);
  EXPECT_EQ(engine.GetTextWidth(0.1f, nullptr, "abc"), 0.0f);
  EXPECT_FALSE(engine.PreloadFont(empty));
  EXPECT_FALSE(engine.PreloadFont(nullptr));
  // A size without height cannot be scaled to any height.
  Ref<Font> flat = MakeFont("f", {0});
  attr.font = flat;
  EXPECT_EQ(engine.GetTextWidth(attr, "abc"), 0.0f);
}

TEST(FontTest, KoreanTextIsMarkedAsUnfinished) {
  RecordingLog log;
  FontTestEngine engine(1024, 768);
  FontID id;
  id.name = "f";
  id.langID = 18;
  Ref<Font> font(new Font(id));
  font->AddSize(MakeSize(20));
  TextDrawAttr attr;
  attr.font = font;
  attr.size = 20.0f / 768.0f;
  // Characters above 127 take one square cell each.
  EXPECT_FLOAT_EQ(engine.GetTextWidth(attr, "a\xEA\xB0\x80"), (7 + 20) / 1024.0f);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"Korean support needs to be reworked"});
}

TEST(FontTest, PreloadAsksEveryPageTexture) {
  FontTestEngine engine(1024, 768);
  Engine *previous = GEngine;
  GEngine = &engine;
  Ref<FontWithSize> size = MakeSize(20);
  EXPECT_TRUE(size->Preload(&engine.bank));
  Ref<HintTexture> first(new HintTexture("f-00.paa", false));
  Ref<HintTexture> third(new HintTexture("f-02.paa", true));
  size->SetPageTexture(0, first);
  size->SetPageTexture(2, third);
  EXPECT_EQ(size->PageTextureCount(), 3);
  EXPECT_EQ(size->GetPageTexture(1), nullptr);

  // A page not ready fails without a bank request; the others are still asked.
  EXPECT_FALSE(size->Preload(&engine.bank));
  EXPECT_EQ(first->usageHint, 3);
  EXPECT_EQ(third->usageHint, 3);
  EXPECT_EQ(engine.bank.requests, std::vector<std::string>{"f-02.paa 1,0,300"});

  // Ready pages count only when the bank gives level 0.
  size->SetPageTexture(0, nullptr);
  EXPECT_TRUE(size->Preload(&engine.bank));
  engine.bank.answerLevel = 1;
  EXPECT_FALSE(size->Preload(&engine.bank));

  // The font's reference size is the one closest to 48 pixels.
  Ref<Font> font = MakeFont("f", {12});
  font->AddSize(size);
  engine.bank.requests.clear();
  EXPECT_FALSE(engine.PreloadFont(font));
  engine.bank.answerLevel = 0;
  EXPECT_TRUE(engine.PreloadFont(font));
  EXPECT_EQ(engine.bank.requests,
            (std::vector<std::string>{"f-02.paa 1,0,300", "f-02.paa 1,0,300"}));
  GEngine = previous;
}

// --- The glyph table -----------------------------------------------------------------------

TEST(FontGlyphTableTest, LookupFollowsPagesAndRuns) {
  FontWithSize none;
  FontWithSize twoPages;
  twoPages.AddGlyph(0);
  twoPages.AddGlyph(255)->advance = 55;
  FontWithSize printable;
  for (int32_t code = 32; code <= 126; ++code)
    printable.AddGlyph(code)->advance = static_cast<uint8_t>(code);
  FontWithSize second;
  for (int32_t code = 128; code < 208; ++code)
    second.AddGlyph(code);
  FontWithSize sparse;
  sparse.AddGlyph(65)->advance = 1;
  sparse.AddGlyph(70)->advance = 2;

  struct Case {
    const char *what;
    const FontWithSize *size;
    int32_t code;
    const FontGlyph *expected;
  };
  const Case cases[] = {
      {"negative", &printable, -1, nullptr},
      {"no pages", &none, 0, nullptr},
      {"no pages, high", &none, 1000, nullptr},
      {"page 1 of two", &twoPages, 255, twoPages.GetGlyph(255)},
      {"past the pages", &twoPages, 256, nullptr},
      {"below the run", &printable, 31, nullptr},
      {"first of the run", &printable, 32, printable.GetGlyph(32)},
      {"last of the run", &printable, 126, printable.GetGlyph(126)},
      {"past the run", &printable, 127, nullptr},
      {"inside page 1", &second, 200, second.GetGlyph(128) + 72},
      {"empty record inside a run", &sparse, 67, sparse.GetGlyph(65) + 2},
  };
  // Lookups only read: nothing is allocated, whatever the code.
  testkit::CountingAllocator counter;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.size->GetGlyph(c.code), c.expected);
  }
  EXPECT_EQ(counter.Allocations(), 0);
  EXPECT_EQ(twoPages.GetGlyph(255)->advance, 55);
  EXPECT_EQ(printable.GetGlyph(126)->advance, 126);
  const FontGlyph *empty = sparse.GetGlyph(67);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->texture.IsNull());
  EXPECT_EQ(empty->x + empty->y + empty->width + empty->height + empty->advance, 0);
}

// --- Font files, families and drawing over the fixtures --------------------------------------

// The server's engine on 160 x 120 (UI area 12, 9, 136 x 102) that records every quad.
class RecordingEngine final : public EngineDummy {
public:
  struct Quad {
    Draw2DParameters pars;
    Rect rect, clip;
  };
  void Draw2D(const Draw2DParameters &pars, const Rect &rect, const Rect &clip) override {
    quads.push_back(Quad{pars, rect, clip});
  }
  std::vector<Quad> quads;
};

// The texture services, an empty game configuration, the recording engine in GEngine and a
// working folder holding the font fixtures under "fonts".
class FontFilesTest : public texturetest::TextureServicesTest {
protected:
  FontFilesTest() : TextureServicesTest(false) { InitConfigStatics(); }

  void SetUp() override {
    TextureServicesTest::SetUp();
    InitGlobalConfig();
    for (const char *name : {"tahoma12.fxy", "old8.fxy", "v100.fxy", "new.fxy", "cut.fxy",
                             "empty.fxy", "tahoma12-00.paa", "tahoma12-02.paa"})
      ASSERT_TRUE(_dir.Dir().Write(
          std::string("fonts/") + name,
          texturetest::ReadFileBytes(testkit::FixturePath(std::string("fonts/") + name))));
    _previous = GEngine;
    _engine = std::make_unique<RecordingEngine>();
    GEngine = _engine.get();
  }
  void TearDown() override {
    _engine->ClearFonts();
    GEngine = _previous;
    _engine.reset();
    ExitGlobalConfig();
    TextureServicesTest::TearDown();
  }

  static void SetConfig(const std::string &text) {
    GlobalConfig().Clear();
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  static Ref<FontWithSize> LoadSize(const char *name) {
    Ref<FontWithSize> size(new FontWithSize);
    size->Load(name);
    return size;
  }

  // A family of the named files, in order.
  static Ref<Font> FamilyOf(std::initializer_list<const char *> files, int32_t langID = 9) {
    FontID id;
    id.name = "test";
    id.langID = langID;
    Ref<Font> font(new Font(id));
    for (const char *file : files)
      font->AddSize(LoadSize(file));
    return font;
  }

  testkit::ScopedWorkingDir _dir;
  std::unique_ptr<RecordingEngine> _engine;
  Engine *_previous = nullptr;
};

struct GlyphCheck {
  int32_t code;
  int32_t x, width, height, advance;
};

TEST_F(FontFilesTest, ReadsEveryFileForm) {
  struct Case {
    const char *file;
    int32_t height, maxWidth, version;
    std::vector<GlyphCheck> glyphs;
    std::vector<int32_t> absent;
    std::vector<std::string> report, debug;
  };
  const Case cases[] = {
      {"fonts\\tahoma12",
       12,
       8,
       0x101,
       {{'o', 0, 7, 12, 8},
        {'a', 8, 6, 11, 7},
        {160, 16, 3, 1, 4},
        {256, 0, 9, 10, 10},
        {257, 10, 5, 10, 6},
        {'b', 30, 6, 11, 7},
        {'z', 40, 5, 8, 6},
        {'y', 46, 4, 8, 5},
        {'x', 52, 3, 8, 4},
        {' ', 0, 7, 0, 8},
        // Inside a run, a code the file does not name is an empty record.
        {'c', 0, 0, 0, 0}},
       {31, 233, 258},
       {},
       {}},
      {"fonts\\old8",
       8,
       6,
       0,
       {{'A', 0, 6, 8, 6}, {'B', 8, 7, 8, 7}, {'C', 16, 5, 7, 5}, {' ', 0, 6, 0, 6}},
       {'o'},
       {},
       {}},
      {"Fonts\\V100",
       10,
       4,
       0x100,
       {{'o', 0, 5, 10, 5}, {'i', 6, 2, 10, 2}, {' ', 0, 5, 0, 5}},
       {},
       {},
       {}},
      {"fonts\\cut",
       10,
       4,
       0x101,
       {{'o', 0, 5, 10, 6}, {'a', 6, 4, 9, 5}, {'b', 0, 0, 0, 0}},
       {'p'},
       {},
       {"Font fonts\\cut: 9 trailing bytes ignored"}},
      {"fonts\\empty", 0, 0, 0, {}, {'o', ' '}, {"Cannot load font fonts\\empty"}, {}},
      {"fonts\\absent", 0, 0, 0, {}, {' '}, {"Cannot load font fonts\\absent"}, {}},
      {"..\\fonts\\tahoma12", 0, 0, 0, {}, {' '}, {"Cannot load font ..\\fonts\\tahoma12"}, {}},
      {"fonts\\new", 0, 0, 0, {}, {'o', ' '}, {"fonts\\new: Too new font (version 102)"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    testkit::RecordingLog log;
    Ref<FontWithSize> size = LoadSize(c.file);
    EXPECT_EQ(size->GetHeight(), c.height);
    EXPECT_EQ(size->GetMaxWidth(), c.maxWidth);
    EXPECT_EQ(size->GetVersion(), c.version);
    for (const GlyphCheck &g : c.glyphs) {
      SCOPED_TRACE(g.code);
      const FontGlyph *glyph = size->GetGlyph(g.code);
      ASSERT_NE(glyph, nullptr);
      EXPECT_EQ(glyph->x, g.x);
      EXPECT_EQ(glyph->width, g.width);
      EXPECT_EQ(glyph->height, g.height);
      EXPECT_EQ(glyph->advance, g.advance);
    }
    for (int32_t code : c.absent)
      EXPECT_EQ(size->GetGlyph(code), nullptr) << code;
    EXPECT_EQ(log.Lines(LogChannel::Report), c.report);
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.debug);
  }
}

TEST_F(FontFilesTest, GlyphsHoldTheirPageTextures) {
  Ref<FontWithSize> size = LoadSize("fonts\\tahoma12");
  EXPECT_STREQ(size->GetName().Data(), "fonts\\tahoma12");
  ASSERT_EQ(size->PageTextureCount(), 3);
  Texture *first = size->GetPageTexture(0);
  Texture *third = size->GetPageTexture(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(size->GetPageTexture(1), nullptr);
  EXPECT_STREQ(first->GetName().Data(), "fonts\\tahoma12-00.paa");
  EXPECT_STREQ(third->GetName().Data(), "fonts\\tahoma12-02.paa");
  EXPECT_EQ(first->Width(0), 64);
  EXPECT_EQ(first->Height(0), 64);
  for (int32_t code : {int32_t('o'), int32_t('a'), 160, int32_t('x'), int32_t('b')})
    EXPECT_EQ(size->GetGlyph(code)->texture.GetRef(), first) << code;
  EXPECT_EQ(size->GetGlyph(256)->texture.GetRef(), third);
  EXPECT_EQ(size->GetGlyph(257)->texture.GetRef(), third);
  // The blank keeps what the file gave it: no record, no texture.
  EXPECT_TRUE(size->GetGlyph(' ')->texture.IsNull());
}

TEST_F(FontFilesTest, FamiliesFromTheConfiguration) {
  SetConfig("class CfgFontFamilies {\n"
            "  class Base { spaceWidth = 0.5; spacing = 0.25; };\n"
            "  class Tahoma : Base { fonts[] = {\"\\fonts\\Tahoma12\", \"fonts\\Missing\", "
            "\"fonts\\old8\"}; };\n"
            "  class Mixed { fonts[] = {\"fonts\\new\", \"fonts\\v100\"}; };\n"
            "  class NoFonts {};\n"
            "};\n");
  testkit::RecordingLog log;
  Ref<Font> tahoma(new Font(FontID()));
  tahoma->Load("tahoma");
  ASSERT_EQ(tahoma->SizeCount(), 2);
  EXPECT_STREQ(tahoma->GetSize(0)->GetName().Data(), "fonts\\tahoma12");
  EXPECT_STREQ(tahoma->GetSize(1)->GetName().Data(), "fonts\\old8");
  EXPECT_FLOAT_EQ(tahoma->GetSpaceWidth(), 0.5f);
  EXPECT_FLOAT_EQ(tahoma->GetSpacing(), 0.25f);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Cannot load font fonts\\missing",
                                      "Fonts file fonts\\Missing not found"}));

  // A too new file is refused like a missing one; the family keeps its other sizes.
  log.Clear();
  Ref<Font> mixed(new Font(FontID()));
  mixed->Load("mixed");
  ASSERT_EQ(mixed->SizeCount(), 1);
  EXPECT_EQ(mixed->GetSize(0)->GetVersion(), 0x100);
  EXPECT_FLOAT_EQ(mixed->GetSpaceWidth(), 1.0f);
  EXPECT_FLOAT_EQ(mixed->GetSpacing(), 0.0f);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"fonts\\new: Too new font (version 102)",
                                      "Fonts file fonts\\new not found"}));

  // A class without "fonts", or no class: one line of the configuration reader each.
  for (const char *name : {"nofonts", "absent"}) {
    SCOPED_TRACE(name);
    log.Clear();
    Ref<Font> none(new Font(FontID()));
    none->Load(name);
    EXPECT_EQ(none->SizeCount(), 0);
    EXPECT_EQ(log.Count(LogChannel::WarningLevel), 1u);
    EXPECT_EQ(log.Count(LogChannel::Report), 0u);
  }
}

TEST_F(FontFilesTest, TooNewFilesAreRefusedAtStartUpAndLater) {
  SetConfig("class CfgInGameUI { class DebugFont { font = \"Debug\"; size = 0.02; }; };\n"
            "class CfgFonts {};\n"
            "class CfgSurfaces {};\n"
            "class CfgFontFamilies {\n"
            "  class Debug { fonts[] = {\"fonts\\new\", \"fonts\\v100\"}; };\n"
            "  class Later { fonts[] = {\"fonts\\tahoma12\", \"fonts\\new\"}; };\n"
            "};\n");
  const std::vector<std::string> refused = {"fonts\\new: Too new font (version 102)",
                                            "Fonts file fonts\\new not found"};
  // The start-up step that loads the debug font.
  testkit::RecordingLog log;
  _engine->InitDebugFont();
  ASSERT_FALSE(_engine->debugFontCopy.IsNull());
  ASSERT_EQ(_engine->debugFontCopy->SizeCount(), 1);
  EXPECT_EQ(_engine->debugFontCopy->GetSize(0)->GetVersion(), 0x100);
  EXPECT_EQ(log.Lines(LogChannel::Report), refused);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);

  // A family loaded on first use later on.
  log.Clear();
  FontID id;
  id.name = "Later";
  Ref<Font> later = _engine->LoadFont(id);
  ASSERT_EQ(later->SizeCount(), 1);
  EXPECT_EQ(later->GetSize(0)->GetHeight(), 12);
  EXPECT_EQ(log.Lines(LogChannel::Report), refused);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
}

TEST_F(FontFilesTest, LoadFontCachesFamiliesByLowerCaseName) {
  SetConfig("class CfgFontFamilies { class Tahoma { fonts[] = {\"fonts\\tahoma12\"}; }; };\n");
  FontID id;
  id.name = "Tahoma";
  id.langID = 3;
  Ref<Font> first = _engine->LoadFont(id);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName().Data(), "tahoma");
  EXPECT_EQ(first->SizeCount(), 1);
  EXPECT_EQ(first->GetLangID(), 3);
  id.name = "tahoma";
  id.langID = 9;
  Ref<Font> second = _engine->LoadFont(id);
  EXPECT_EQ(second.GetRef(), first.GetRef());
  EXPECT_EQ(second->GetLangID(), 3);
  EXPECT_EQ(_engine->GetFontCache().Size(), 1);

  // A name too long for the lookup: one report line, an empty family that is not cached.
  testkit::RecordingLog log;
  const std::string longName(300, 'm');
  id.name = longName.c_str();
  Ref<Font> tooLong = _engine->LoadFont(id);
  ASSERT_NE(tooLong, nullptr);
  EXPECT_EQ(tooLong->SizeCount(), 0);
  EXPECT_EQ(_engine->GetFontCache().Size(), 1);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Font name too long: " + longName.substr(0, 255)});

  // Clearing the cache drops the sizes also of fonts held elsewhere.
  _engine->ClearFonts();
  EXPECT_EQ(_engine->GetFontCache().Size(), 0);
  EXPECT_EQ(first->SizeCount(), 0);
}

TEST_F(FontFilesTest, MeasuresTheFileAdvances) {
  Ref<Font> font = FamilyOf({"fonts\\tahoma12"});
  TextDrawAttr attr;
  attr.font = font;
  attr.size = 12.0f / 102.0f;
  bool exact = false;
  float sY = 0, sX = 0;
  EXPECT_EQ(_engine->SelectFontSize(attr, "", &exact, &sY, &sX), font->GetSize(0));
  EXPECT_TRUE(exact);
  // Blanks, no-break spaces (though the file has a glyph) and codes without glyphs advance by
  // the width of 'o' (7); a code inside a run that the file does not name advances by 0.
  const struct {
    const char *text;
    float pixels;
  } cases[] = {
      {"", 0},         {"a", 7},        {"oa", 15}, {" ", 7},
      {"\xC2\xA0", 7}, {"\xC3\xA9", 7}, {"q", 0},   {"\xC4\x80", 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(_engine->GetTextWidth(attr, c.text), c.pixels / 136.0f);
  }
  EXPECT_FLOAT_EQ(_engine->GetTextWidthF(attr.size, font, "%c%s", 'o', "a"), 15 / 136.0f);
  attr.fixedWidth = true;
  EXPECT_FLOAT_EQ(_engine->GetTextWidth(attr, "oab"), 3 * 8 / 136.0f);
}

TEST_F(FontFilesTest, DrawsGlyphByGlyph) {
  // old8 has no pages of its own: it borrows tahoma12's first.
  ASSERT_TRUE(_dir.Dir().Write("fonts/old8-00.paa", _dir.Dir().Read("fonts/tahoma12-00.paa")));
  Ref<Font> tahoma = FamilyOf({"fonts\\tahoma12"});
  Ref<Font> old8 = FamilyOf({"fonts\\old8"});
  Ref<Font> empty = FamilyOf({});
  auto &quads = _engine->quads;

  // Version 0x101 in pixel-exact mode: one texel of border left and top.
  _engine->DrawTextNoClip(0.5f, 0.5f, 12.0f / 102.0f, tahoma, 0xFF102030, 0,
                          "o\xC3\xA9"
                          "a");
  ASSERT_EQ(quads.size(), 2u);
  const RecordingEngine::Quad &o = quads[0];
  EXPECT_EQ(o.rect.x, 79.0f);
  EXPECT_EQ(o.rect.y, 59.0f);
  EXPECT_EQ(o.rect.w, 8.0f);
  EXPECT_EQ(o.rect.h, 13.0f);
  EXPECT_FLOAT_EQ(o.pars.uTL, -1.0f / 64);
  EXPECT_FLOAT_EQ(o.pars.vTL, -1.0f / 64);
  EXPECT_FLOAT_EQ(o.pars.uBR, 7.0f / 64);
  EXPECT_FLOAT_EQ(o.pars.vBR, 12.0f / 64);
  EXPECT_EQ(o.pars.flags, 0x0108C108);
  EXPECT_EQ(o.pars.colorTL, 0xFF102030u);
  EXPECT_EQ(o.pars.colorBR, 0xFF102030u);
  EXPECT_EQ(o.pars.mip.texture, tahoma->GetSize(0)->GetPageTexture(0));
  // 233 has no glyph: the pen moves by a blank (7) after o's advance (8).
  EXPECT_EQ(quads[1].rect.x, 80.0f + 8 + 7 - 1);
  EXPECT_FLOAT_EQ(quads[1].pars.uTL, 7.0f / 64);
  // The no-clip rectangle in pixels, snapped, then grown by the border.
  EXPECT_EQ(o.clip.x, -135988.0f - 1);
  EXPECT_EQ(o.clip.y, -101990.0f - 1);
  EXPECT_EQ(o.clip.w, 272000.0f + 2);
  EXPECT_EQ(o.clip.h, 203999.0f + 2);

  // A file without header: no border; shadow 2 marks the quads.
  quads.clear();
  _engine->DrawTextNoClip(0.5f, 0.5f, 8.0f / 102.0f, old8, 0xFFFFFFFF, 2, "AB");
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].rect.x, 80.0f);
  EXPECT_EQ(quads[0].rect.y, 60.0f);
  EXPECT_EQ(quads[0].rect.w, 6.0f);
  EXPECT_EQ(quads[0].rect.h, 8.0f);
  EXPECT_FLOAT_EQ(quads[0].pars.uTL, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].pars.uBR, 6.0f / 64);
  EXPECT_EQ(quads[0].pars.flags, 0x1108C108);
  EXPECT_EQ(quads[0].clip.x, -135988.0f);
  EXPECT_EQ(quads[0].clip.w, 272000.0f);
  EXPECT_EQ(quads[1].rect.x, 86.0f);

  // Nothing for an empty text or a family without sizes; the obsolete forms only report.
  quads.clear();
  testkit::RecordingLog log;
  TextDrawAttr attr;
  attr.font = tahoma;
  attr.size = 12.0f / 102.0f;
  _engine->DrawTextNoClip(0.5f, 0.5f, attr, "");
  _engine->DrawTextNoClipF(0.5f, 0.5f, 0.1f, empty, 0xFFFFFFFF, 0, "%s", "abc");
  _engine->DrawTextSized(0.5f, 0.5f, 0.1f, 0.1f, attr, "abc");
  _engine->DrawTextSizedF(0.5f, 0.5f, 0.1f, 0.1f, TextNoClipRect, attr, "%d", 1);
  EXPECT_TRUE(quads.empty());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Obsolete, sizeH and sizeW calculation missing",
                                      "Obsolete, sizeH and sizeW calculation missing"}));

  // Korean: characters above 127 take a cell of the size's height and draw their own glyph.
  quads.clear();
  Ref<Font> korean = FamilyOf({"fonts\\tahoma12"}, 18);
  _engine->DrawTextNoClip(0.5f, 0.5f, 12.0f / 102.0f, korean, 0xFFFFFFFF, 0,
                          "\xC4\x80\xC3\xA9"
                          "a");
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].rect.x, 79.0f);
  EXPECT_EQ(quads[0].rect.w, 10.0f);
  EXPECT_EQ(quads[1].rect.x, 80.0f + 12 + 12 - 1);
  log.Clear();

  // Pixel positions are used as given; a scaled size draws scaled quads without border.
  quads.clear();
  _engine->DrawTextPixelsNoClipF(10.0f, 20.0f, 24.0f / 102.0f, tahoma, 0xFFFFFFFF, 0, "%s", "a");
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].rect.x, 10.0f);
  EXPECT_EQ(quads[0].rect.y, 20.0f);
  EXPECT_FLOAT_EQ(quads[0].rect.w, 12.0f);
  EXPECT_FLOAT_EQ(quads[0].rect.h, 22.0f);
  EXPECT_FLOAT_EQ(quads[0].pars.uTL, 8.0f / 64);
  EXPECT_EQ(quads[0].clip.w, 1000000.0f);
}

} // namespace
