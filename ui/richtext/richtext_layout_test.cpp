#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "engine/engine.h"
#include "ui/richtext/richtext.h"
#include "ui/richtext/richtext_layout.h"
#include "ui/richtext/richtext_test_engine.h"
#include "ui/richtext/richtext_viewport.h"

namespace {

using testkit::LogChannel;

// Every call as text.
class RecordingViewport final : public UIViewport {
public:
  void DrawText(float x, float y, const Rect &, const TextDrawAttr &attr,
                const char *text) override {
    Add("text", x, y, attr, text);
  }
  void DrawTextAlt(float x, float y, const Rect &, const TextDrawAttr &attr,
                   const char *text) override {
    Add("textAlt", x, y, attr, text);
  }
  void Draw2D(const Draw2DParametersExt &params, const Rect &rect, const Rect &) override {
    AddQuad("quad", params, rect);
  }
  void Draw2DNoClip(const Draw2DParametersExt &params, const Rect &rect) override {
    AddQuad("quadNoClip", params, rect);
  }
  void DrawLine(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t, const Rect &,
                int32_t width) override {
    AddLine("line", x1, y1, x2, y2, c1, float(width));
  }
  void DrawLineNoClip(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t,
                      float width) override {
    AddLine("lineNoClip", x1, y1, x2, y2, c1, width);
  }
  std::vector<std::string> calls;

private:
  static std::string Num(float v) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%g", v);
    return buffer;
  }
  static std::string Hex(uint32_t v) {
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%08X", v);
    return buffer;
  }
  void Add(const char *kind, float x, float y, const TextDrawAttr &attr, const char *text) {
    calls.push_back(std::string(kind) + " '" + text + "' " + Num(x) + "," + Num(y) + " " +
                    Hex(attr.color) + " s" + std::to_string(attr.shadow));
  }
  void AddQuad(const char *kind, const Draw2DParametersExt &p, const Rect &r) {
    calls.push_back(std::string(kind) + " " + Num(r.x) + "," + Num(r.y) + " " + Num(r.w) + "x" +
                    Num(r.h) + " " + Hex(p.colorTL) + " f" + Hex(uint32_t(p.flags)));
  }
  void AddLine(const char *kind, float x1, float y1, float x2, float y2, uint32_t c, float w) {
    calls.push_back(std::string(kind) + " " + Num(x1) + "," + Num(y1) + "-" + Num(x2) + "," +
                    Num(y2) + " " + Hex(c) + " w" + Num(w));
  }
};

const char *const FullAttributes =
    "font='fontA' color='#ff102030' size='1' align='left' valign='top' shadow='0' "
    "shadowOffset='0.1' shadowColor='#80000000' underline='0'";

class RichTextLayoutTest : public configtest::ConfigTest {
protected:
  // Fonts "fonta" and "fontloading" (its one size still loading) with a 20-pixel size each,
  // "fontnosizes" without sizes; 10 pixels per character (an e with acute accent 20).
  RichTextLayoutTest() {
    InitStructuredText();
    engine.AddFont("fonta", {true});
    engine.AddFont("fontloading", {false});
    engine.AddFont("fontnosizes", {});
  }

  // The content inside a group that sets all nine attributes.
  Ref<INode> Make(const std::string &content) {
    return CreateTextStructured(
        nullptr, RefString(("<t " + std::string(FullAttributes) + ">" + content + "</t>").c_str()));
  }

  // Lines as "h=<height>: <left>'<text>'<width> ..." of a layout in the rectangle.
  std::vector<std::string> Layout(INode *node, Rect rect, float unit) {
    struct Record {
      std::string line;
      std::vector<std::string> lines;
    } record;
    ProcessTextBuffer buffer;
    buffer.x = rect.x;
    buffer.y = rect.y;
    buffer.w = rect.w;
    buffer.h = rect.h;
    buffer.curY = rect.y;
    buffer.unit = unit;
    buffer.user = &record;
    buffer.itemCallback = [](const TextLayoutItem &item, const Rect &r, const Rect &, float,
                             void *user) {
      Record &rec = *static_cast<Record *>(user);
      char buffer[96];
      const std::string text = item.text.IsNull() ? "IMG"
                                                  : std::string(item.text.Data() + item.start,
                                                                size_t(item.end - item.start));
      snprintf(buffer, sizeof(buffer), " %g'%s'%g", r.x, text.c_str(), r.w);
      rec.line += buffer;
      return false;
    };
    buffer.lineCallback = [](ProcessTextBuffer &, float h, void *user) {
      Record &rec = *static_cast<Record *>(user);
      char buffer[32];
      snprintf(buffer, sizeof(buffer), "h=%g:", h);
      rec.lines.push_back(buffer + rec.line);
      rec.line.clear();
      return false;
    };
    if (!ProcessStructuredText(node, buffer))
      buffer.Flush();
    return record.lines;
  }

  std::vector<std::string> Draw(INode *node, Rect rect, float unit, float alpha = 1,
                                bool altForm = false) {
    RecordingViewport viewport;
    DrawStructuredTextPixels(viewport, node, rect, unit, alpha, nullptr, altForm);
    return viewport.calls;
  }

  richtexttest::TestEngine engine;
};

using Texts = std::vector<std::string>;

TEST_F(RichTextLayoutTest, MeasuresEmptyTreesAndSingleWords) {
  Ref<INode> empty = CreateTextStructured(nullptr, RefString());
  EXPECT_EQ(GetStructuredTextWidthPixels(empty, 20, nullptr), 0.0f);
  EXPECT_EQ(GetStructuredTextHeightPixels(empty, Rect{0, 0, 500, 500}, 20, nullptr), 0.0f);
  EXPECT_EQ(GetStructuredTextWidthPixels(nullptr, 20, nullptr), 0.0f);
  Ref<INode> word = Make("abc");
  EXPECT_NEAR(GetStructuredTextWidthPixels(word, 20, nullptr), 32.0f, 1e-3);
  EXPECT_NEAR(GetStructuredTextHeightPixels(word, Rect{0, 0, 500, 500}, 20, nullptr), 20.0f, 1e-3);
  // Screen units: unit = 750 x size; widths divide by 1000, heights by 750. A unit of 15 pixels
  // scales the font's 20-pixel size by 0.75: 3 x 7.5 + 2 pixels.
  EXPECT_NEAR(GetStructuredTextWidth(word, 0.02f, nullptr), 0.0245f, 1e-5);
  EXPECT_NEAR(GetStructuredTextHeight(word, Rect{0, 0, 0.5f, 0.5f}, 0.02f, nullptr), 0.02f, 1e-5);
  // White space at the very end stays in the width.
  EXPECT_NEAR(GetStructuredTextWidthPixels(Make("abc  "), 20, nullptr), 52.0f, 1e-3);
}

TEST_F(RichTextLayoutTest, BreaksLinesAtSpacesAndSplitsLongWords) {
  const struct {
    const char *content;
    float width;
    Texts lines;
  } cases[] = {
      {"aaa bbb", 60, {"h=20: 1'aaa'30", "h=20: 1'bbb'30"}},
      {"aaa bbb", 200, {"h=20: 1'aaa'30 41'bbb'30"}},
      {"aaa    bbb", 60, {"h=20: 1'aaa'30", "h=20: 1'bbb'30"}},
      {"abcdefgh", 52, {"h=20: 1'abcde'50", "h=20: 1'fgh'30"}},
      // A two-byte character is never split.
      {"abcd\xC3\xA9"
       "fg",
       52,
       {"h=20: 1'abcd'40", "h=20: 1'\xC3\xA9"
                           "fg'40"}},
      // The unbreakable tail (no break after "x") moves with the word.
      {"aa x<t size='1'>yy</t>", 52, {"h=20: 1'aa'20", "h=20: 1'x'10 11'yy'20"}},
      {"a<br/>", 200, {"h=20: 1'a'10"}},
      // Twice the size: the 20-pixel size scaled to 40.
      {"<t size='2'>a<br/><br/>b</t>", 200, {"h=40: 1'a'20", "h=20:", "h=40: 1'b'20"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    Ref<INode> node = Make(c.content);
    EXPECT_EQ(Layout(node, Rect{0, 0, c.width, 1000}, 20), c.lines);
  }
  EXPECT_NEAR(GetStructuredTextHeightPixels(Make("<t size='2'>a<br/><br/>b</t>"),
                                            Rect{0, 0, 200, 1000}, 20, nullptr),
              100.0f, 1e-3);
}

TEST_F(RichTextLayoutTest, CharacterWiderThanTheLineAtTheEndTripsTheProgressGuard) {
  // The last character of a text is never taken by a split, so one wider than the line cannot
  // be placed: the walk reports it and stops.
  EXPECT_EQ(Layout(Make("ab"), Rect{0, 0, 7, 1000}, 20), (Texts{"h=20: 1'a'10", "h=20: 1''0"}));
  EXPECT_EQ(Lines(LogChannel::Debug), Texts{"TextASCII.Process infinite loop for ab at 1"});
}

TEST_F(RichTextLayoutTest, ThreeRunsShareALine) {
  Ref<INode> node = Make("<t align='left'>ll</t><t align='center'>c</t><t align='right'>rrr</t>");
  // Centre run at x + (w + widthLeft - widthCenter - widthRight) / 2 = 10 + (200 + 20 - 10 - 30)
  // / 2.
  EXPECT_EQ(Layout(node, Rect{10, 0, 200, 100}, 20), Texts{"h=20: 11'll'20 100'c'10 179'rrr'30"});
}

TEST_F(RichTextLayoutTest, LeavesLackingAnAttributeAreSkipped) {
  const char *const names[] = {"font",   "color",        "size",        "align",    "valign",
                               "shadow", "shadowOffset", "shadowColor", "underline"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    std::string markup = "<t ";
    for (const char *other : names)
      if (strcmp(other, name) != 0) {
        const char *at = strstr(FullAttributes, (std::string(other) + "=").c_str());
        // The value follows the name in the full list.
        if (at != FullAttributes && at[-1] != ' ')
          at = strstr(at + 1, (std::string(" ") + other + "=").c_str()) + 1;
        const char *end = strchr(strchr(at, '\'') + 1, '\'');
        markup += std::string(at, size_t(end - at + 1)) + " ";
      }
    markup += ">abc</t>";
    Ref<INode> node = CreateTextStructured(nullptr, RefString(markup.c_str()));
    EXPECT_EQ(GetStructuredTextWidthPixels(node, 20, nullptr), 0.0f);
  }
  // A font that did not load is a family without sizes: its text measures as such a family's.
  EXPECT_EQ(GetStructuredTextWidthPixels(Make("<t font='missing'>abc</t>"), 20, nullptr),
            GetStructuredTextWidthPixels(Make("<t font='fontNoSizes'>abc</t>"), 20, nullptr));
}

TEST_F(RichTextLayoutTest, NarrowBoxStopsAtTheFirstText) {
  Ref<INode> node = Make("a<br/>b");
  ProcessTextBuffer buffer;
  buffer.w = 2;
  buffer.unit = 20;
  EXPECT_TRUE(ProcessStructuredText(node, buffer));
  EXPECT_EQ(buffer.left.Size(), 0);
  EXPECT_EQ(GetStructuredTextHeightPixels(node, Rect{0, 0, 2, 100}, 20, nullptr), 0.0f);
}

TEST_F(RichTextLayoutTest, ImagesWiderThanTheLineFollowAnEmptyLine) {
  EXPECT_EQ(Layout(Make("<img image='pic' size='5'/>"), Rect{0, 0, 300, 1000}, 20),
            (Texts{"h=20:", "h=100: 1'IMG'400"}));
  EXPECT_EQ(Layout(Make("a<img image='pic' size='5'/>"), Rect{0, 0, 300, 1000}, 20),
            (Texts{"h=20: 1'a'10", "h=20:", "h=100: 1'IMG'400"}));
  EXPECT_EQ(Layout(Make("a<img image='pic' size='0.5'/>b"), Rect{0, 0, 300, 1000}, 20),
            (Texts{"h=20: 1'a'10 11'IMG'40 51'b'10"}));
}

TEST_F(RichTextLayoutTest, PlainTextJoinsTheTexts) {
  Ref<INode> plain = CreateTextPlain(nullptr, RefString("a\\nb"));
  EXPECT_STREQ(GetStructuredTextPlain(plain, nullptr), "ab");
  EXPECT_TRUE(GetStructuredTextPlain(Make("<img image='p'/>"), nullptr).IsNull());
  EXPECT_STREQ(GetStructuredTextPlain(Make("x<t>y</t><br/>z"), nullptr), "xyz");
}

TEST_F(RichTextLayoutTest, ReadyCheckReportsFontsAndPictures) {
  const struct {
    const char *content;
    bool ready;
    Texts lines;
  } cases[] = {
      {"abc<img image='pic'/>", true, {}},
      {"<t font='missing'>abc</t>", false, {"Font missing, size 750 not found"}},
      {"<t font='fontNoSizes'>abc</t>", false, {"Font fontnosizes, size 750 not found"}},
      {"<t font='fontLoading'>abc</t>", false, {}},
      {"<img image='pending'/>", false, {}},
      {"<img image='unready'/>", false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    log.Clear();
    engine.bank.requests.clear();
    EXPECT_EQ(IsStructuredTextReady(Make(c.content), 1.0f), c.ready);
    EXPECT_EQ(Lines(LogChannel::Report), c.lines);
  }
  engine.bank.requests.clear();
  IsStructuredTextReady(Make("<img image='pic'/>"), 1.0f);
  EXPECT_EQ(engine.bank.requests, Texts{"1,0,100"});
}

TEST_F(RichTextLayoutTest, WithoutAnEngineTextIsNeitherMeasuredNorDrawn) {
  Ref<INode> text = Make("abc");
  Ref<INode> picture = Make("<img image='pic' size='1'/>");
  Engine *saved = GEngine;
  GEngine = nullptr;
  EXPECT_EQ(GetStructuredTextWidthPixels(text, 20, nullptr), 0.0f);
  EXPECT_EQ(GetStructuredTextWidth(text, 0.02f, nullptr), 0.0f);
  EXPECT_EQ(GetStructuredTextHeight(text, Rect{0, 0, 1, 1}, 0.02f, nullptr), 0.0f);
  EXPECT_FALSE(IsStructuredTextReady(text, 1.0f));
  EXPECT_FALSE(IsStructuredTextReady(picture, 1.0f));
  // A picture keeps its width (texture size), but nothing is drawn.
  EXPECT_NEAR(GetStructuredTextWidthPixels(picture, 20, nullptr), 82.0f, 1e-3);
  RecordingViewport viewport;
  DrawStructuredTextPixels(viewport, picture, Rect{0, 0, 200, 100}, 20, 1.0f, nullptr, false);
  DrawStructuredText(viewport, text, Rect{0, 0, 1, 1}, 0.02f, 1.0f, nullptr, false);
  EXPECT_TRUE(viewport.calls.empty());
  // Markup read without an engine has no font.
  Ref<INode> later = Make("x");
  GEngine = saved;
  const INode *group = static_cast<NodeStructured *>(later.GetRef())->children[0];
  EXPECT_EQ(static_cast<AttrFont *>(group->attributes.Get(AttrIdFont))->GetValue(), nullptr);
}

TEST_F(RichTextLayoutTest, ScalesAlphaHalfEvenModulo256) {
  EXPECT_EQ(ScaleColorAlpha(0xFF102030u, 0.5f), 0x7F102030u);
  // 200 x 2 - 0.5 = 399.5 rounds to 400, which wraps to 144.
  EXPECT_EQ(ScaleColorAlpha(0xC8102030u, 2.0f), 0x90102030u);
  EXPECT_EQ(ScaleColorAlpha(0xFF102030u, 0.0f), 0x00102030u);
  EXPECT_EQ(ScaleColorAlpha(0x03000000u, 0.5f), 0x01000000u);
  EXPECT_EQ(Draw(Make("a"), Rect{0, 0, 100, 100}, 20, 0.5f),
            Texts{"text 'a' 0.5,-0.5 7F102030 s0"});
}

TEST_F(RichTextLayoutTest, DrawsShadowsUnderlinesAndAlignments) {
  const struct {
    const char *content;
    Rect rect;
    bool altForm;
    Texts calls;
  } cases[] = {
      // Alpha 1 draws 255 as 254 (255 - 0.5 rounds to even); a small text: the shadow moves by at
      // least one pixel, drawn first in the shadow colour.
      {"<t shadow='1' size='0.1'>a</t>",
       {0, 0, 100, 100},
       false,
       {"text 'a' 1.5,0.5 80000000 s1", "text 'a' 0.5,-0.5 FE102030 s1"}},
      {"<t underline='1'>ab</t>",
       {0, 0, 100, 100},
       false,
       {"text 'ab' 0.5,-0.5 FE102030 s0", "line 0.5,19.5-20.5,19.5 FE102030 w1"}},
      {"<t underline='1'>abcdefgh</t>",
       {0, 0, 52, 100},
       false,
       {"text 'abcde' 0.5,-0.5 FE102030 s0", "line 0.5,19.5-50.5,19.5 FE102030 w1",
        "text 'fgh' 0.5,19.5 FE102030 s0", "line 0.5,39.5-30.5,39.5 FE102030 w1"}},
      {"<t underline='1'>ab</t>",
       {0, 0, 100, 100},
       true,
       {"textAlt 'ab' 0.5,-0.5 FE102030 s0", "lineNoClip 0.5,19.5-20.5,19.5 FE102030 w1"}},
      // Line 40 high; a 20-pixel text in the middle and at the bottom (rect y 5.3).
      {"<t size='2'>A</t><t valign='middle'>b</t><t valign='bottom'>c</t>",
       {0, 5.3f, 100, 100},
       false,
       {"text 'A' 0.5,5.5 FE102030 s0", "text 'b' 20.5,15.5 FE102030 s0",
        "text 'c' 30.5,25.5 FE102030 s0"}},
      {"<img image='pic' size='0.5'/>",
       {0, 0, 100, 100},
       false,
       {"quad 0.5,0 40x10 FE102030 f0008C108"}},
      {"<img image='pic' size='0.5' shadow='2'/>",
       {0, 0, 100, 100},
       true,
       {"quadNoClip 0.5,0 40x10 FE102030 f1008C108"}},
      {"<img image='pic' size='1' shadow='1' valign='bottom'/><t size='2'>x</t>",
       {0, 0, 200, 100},
       false,
       {"quad 2,22 80x20 80000000 f0008C108", "quad 0.5,20 80x20 FE102030 f0008C108",
        "text 'x' 80.5,-0.5 FE102030 s0"}},
      // Stops after the first line reaching the bottom (that line is drawn).
      {"a<br/>b<br/>c",
       {0, 0, 100, 30},
       false,
       {"text 'a' 0.5,-0.5 FE102030 s0", "text 'b' 0.5,19.5 FE102030 s0"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Draw(Make(c.content), c.rect, 20, 1.0f, c.altForm), c.calls);
  }
}

TEST_F(RichTextLayoutTest, SnapsHalfwayToEven) {
  const struct {
    float in, out;
  } cases[] = {{0, -0.5f},     {5.3f, 5.5f}, {1.0f, 0.5f},  {1.001f, 1.5f},
               {2.001f, 1.5f}, {2.0f, 1.5f}, {-3.2f, -3.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(SnapCoordinate(c.in), c.out);
  }
}

} // namespace
