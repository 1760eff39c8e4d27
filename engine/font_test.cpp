#include "engine/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/texture/texture_source.h"
#include "testing/recording_log.h"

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

TEST(FontTest, LoadFontFindsCachedFamiliesByLowerCaseName) {
  FontTestEngine engine(1024, 768);
  Ref<Font> font = MakeFont("mono", {20});
  engine.GetFontCache().Add(font);
  FontID id;
  id.name = "MoNo";
  id.langID = 3;
  // The language is not compared, and the found font keeps its own.
  Ref<Font> found = engine.LoadFont(id);
  EXPECT_EQ(found.GetRef(), font.GetRef());
  EXPECT_EQ(found->GetLangID(), 9);
  id.name = "other";
  EXPECT_EQ(engine.LoadFont(id), nullptr);
  id.name = std::string(300, 'm').c_str();
  EXPECT_EQ(engine.LoadFont(id), nullptr);

  // Clearing the cache drops the sizes also of fonts held elsewhere.
  engine.ClearFonts();
  EXPECT_EQ(engine.GetFontCache().Size(), 0);
  EXPECT_EQ(font->SizeCount(), 0);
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
  EXPECT_TRUE(size->Preload());
  Ref<HintTexture> first(new HintTexture("f-00.paa", false));
  Ref<HintTexture> third(new HintTexture("f-02.paa", true));
  size->SetPageTexture(0, first);
  size->SetPageTexture(2, third);
  EXPECT_EQ(size->PageTextureCount(), 3);
  EXPECT_EQ(size->GetPageTexture(1), nullptr);

  // A page not ready fails without a bank request; the others are still asked.
  EXPECT_FALSE(size->Preload());
  EXPECT_EQ(first->usageHint, 3);
  EXPECT_EQ(third->usageHint, 3);
  EXPECT_EQ(engine.bank.requests, std::vector<std::string>{"f-02.paa 1,0,300"});

  // Ready pages count only when the bank gives level 0.
  size->SetPageTexture(0, nullptr);
  EXPECT_TRUE(size->Preload());
  engine.bank.answerLevel = 1;
  EXPECT_FALSE(size->Preload());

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

} // namespace
