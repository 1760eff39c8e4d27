#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "config/param_bin_test_util.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "ui/richtext/richtext.h"
#include "ui/richtext/richtext_test_engine.h"
#include "ui/richtext/richtext_viewport.h"

namespace {

using testkit::LogChannel;

class RichTextTest : public configtest::ConfigTest {
protected:
  // Fonts "fontmain" and "fontbase"; every texture loads.
  RichTextTest() {
    InitStructuredText();
    InstallParamClassDbHook();
    engine.AddFont("fontmain", {true});
    engine.AddFont("fontbase", {true});
  }
  ~RichTextTest() override { GetDefaultTextAttributes().Clear(); }

  richtexttest::TestEngine engine;
  configtest::BinFileLayer files;
};

// The tree as text: S(...) groups, A'text' (A- for a null text), I images, B breaks; set
// attribute ids in braces.
std::string Dump(const INode *node) {
  if (node == nullptr)
    return "null";
  std::string out;
  const std::string type = node->GetTypeName().Data();
  if (type == "NodeStructured")
    out = "S";
  else if (type == "TextASCII") {
    const TextASCII *text = static_cast<const TextASCII *>(node);
    out = text->text.IsNull() ? "A-" : "A'" + std::string(text->text.Data()) + "'";
  } else if (type == "TextImage")
    out = "I";
  else
    out = "B";
  std::string ids;
  for (int32_t i = 0; i < node->attributes.Size(); ++i)
    if (node->attributes[i].NotNull())
      ids += (ids.empty() ? "" : ",") + std::to_string(i);
  if (!ids.empty())
    out += "{" + ids + "}";
  if (type == "NodeStructured") {
    const NodeStructured *group = static_cast<const NodeStructured *>(node);
    out += "(";
    for (int32_t i = 0; i < group->children.Size(); ++i)
      out += (i ? " " : "") + Dump(group->children[i]);
    out += ")";
  }
  return out;
}

TEST_F(RichTextTest, RegistriesHoldTheTypesInOrderAndTheAttributeListIsClosed) {
  const char *const types[] = {"NodeStructured", "TextASCII", "TextImage", "TextBreak"};
  const char *const attrs[] = {"size",  "align",  "valign",       "color",       "font",
                               "image", "shadow", "shadowOffset", "shadowColor", "underline"};
  ASSERT_EQ(GetNodeTypeRegistry().Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(GetNodeTypeRegistry().GetName(i), types[i]);
    Ref<INode> node = GetNodeTypeRegistry().Create(i);
    EXPECT_STREQ(node->GetTypeName().Data(), types[i]);
  }
  ASSERT_EQ(GetAttributeRegistry().Count(), AttrIdCount);
  for (int32_t i = 0; i < AttrIdCount; ++i)
    EXPECT_EQ(GetAttributeRegistry().Find(attrs[i]), i) << attrs[i];
  EXPECT_TRUE(GetAttributeRegistry().IsClosed());
  EXPECT_EQ(GetAttributeRegistry().Register("extra", nullptr), -1);
  InitStructuredText();
  EXPECT_EQ(GetAttributeRegistry().Count(), AttrIdCount);
}

TEST_F(RichTextTest, ParseColorAcceptsSixOrEightDigitsAndLogsTheRest) {
  const struct {
    const char *text;
    uint32_t color;
    const char *line;
  } cases[] = {
      {"#ff0000", 0xFFFF0000u, nullptr},
      {"#80ff0000", 0x80FF0000u, nullptr},
      {"#00AbCd", 0xFF00ABCDu, nullptr},
      {"ff0000", 0xFFFFFFFFu, "Wrong color format ff0000"},
      {"#ff00", 0xFFFFFFFFu, "Wrong color format size #ff00"},
      {"#ffgg00", 0xFFFFFFFFu, "Wrong color format #ffgg00"},
      {"", 0xFFFFFFFFu, "Wrong color format "},
      {"#", 0xFFFFFFFFu, "Wrong color format size #"},
      {"#1234567890", 0xFFFFFFFFu, "Wrong color format size #1234567890"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    EXPECT_EQ(ParseColor(RefString(c.text)), c.color);
    if (c.line)
      EXPECT_EQ(Lines(LogChannel::Report), std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(log.Entries().empty());
  }
}

TEST_F(RichTextTest, AttributesParseTheirTexts) {
  const struct {
    const char *name;
    const char *text;
    int32_t value;
  } cases[] = {
      {"align", "RIGHT", 2},   {"align", "Center", 1},
      {"align", "left", 0},    {"align", "", 0},
      {"align", "justify", 0}, {"valign", "BOTTOM", 2},
      {"valign", "Middle", 1}, {"valign", "top", 0},
      {"valign", "center", 0}, {"underline", "TRUE", 1},
      {"underline", "yes", 0}, {"underline", "1", 1},
      {"underline", "01", 0},  {"shadow", "2", 2},
      {"shadow", "-7x", -7},   {"color", "#10203040", 0x10203040},
      {"color", "red", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    Ref<INode> node = CreateTextImage(nullptr);
    node->AddAttribute(RefString(c.name), RefString(c.text));
    IAttribute *attr = node->attributes.Get(GetAttributeRegistry().Find(c.name));
    ASSERT_NE(attr, nullptr);
    if (std::string(c.name) == "underline")
      EXPECT_EQ(static_cast<AttrBool *>(attr)->GetValue(), c.value != 0);
    else
      EXPECT_EQ(static_cast<AttrInt *>(attr)->GetValue(), c.value);
  }
  Ref<INode> node = CreateTextImage(nullptr);
  node->AddAttribute(RefString("size"), RefString("1.5e0"));
  EXPECT_EQ(static_cast<AttrFloat *>(node->attributes.Get(AttrIdSize))->GetValue(), 1.5f);
}

TEST_F(RichTextTest, UnknownAttributeNameIsLoggedAndChangesNothing) {
  Ref<INode> node = CreateTextASCII(nullptr, RefString("x"));
  node->AddAttribute(RefString("Size"), RefString("2"));
  EXPECT_EQ(Lines(LogChannel::Report), std::vector<std::string>{"Unknown attribute Size"});
  EXPECT_EQ(node->attributes.Size(), 0);
}

TEST_F(RichTextTest, FontAndImageAttributesLoadByName) {
  Ref<INode> node = CreateTextImage(nullptr);
  node->AddAttribute(RefString("font"), RefString("fontMain"));
  node->AddAttribute(RefString("image"), RefString("Pics\\Flag.PAA"));
  auto *font = static_cast<AttrFont *>(node->attributes.Get(AttrIdFont));
  ASSERT_NE(font->GetValue(), nullptr);
  // The engine finds fonts under their lower-case names.
  EXPECT_STREQ(font->GetValue()->GetName().Data(), "fontmain");
  auto *image = static_cast<AttrImage *>(node->attributes.Get(AttrIdImage));
  ASSERT_NE(image->GetValue(), nullptr);
  EXPECT_STREQ(image->GetValue()->GetName().Data(), "pics\\flag.paa");
  EXPECT_EQ(static_cast<richtexttest::TestTexture *>(image->GetValue())->usageHint, 3);

  // A family that is not configured loads without sizes.
  node->AddAttribute(RefString("font"), RefString("missing"));
  Font *missing = static_cast<AttrFont *>(node->attributes.Get(AttrIdFont))->GetValue();
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing->GetName().Data(), "missing");
  EXPECT_EQ(missing->SizeCount(), 0);
}

TEST_F(RichTextTest, PictureNamesOutsideTheGameTreeGiveNoTexture) {
  for (const char *name :
       {"/etc/passwd", "\\x.paa", "c:\\x.paa", "..\\x.paa", "a/../../b.paa", "a\\..", ""}) {
    SCOPED_TRACE(name);
    engine.bank.lastTexture = "none";
    Ref<INode> node = CreateTextImage(nullptr);
    node->AddAttribute(RefString("image"), RefString(name));
    EXPECT_EQ(static_cast<AttrImage *>(node->attributes.Get(AttrIdImage))->GetValue(), nullptr);
    EXPECT_EQ(engine.bank.lastTexture, "none");
  }
  EXPECT_STREQ(FindPicture("a..b\\c.paa").Data(), "a..b\\c.paa");
}

TEST_F(RichTextTest, DirectSettersMakeTheAttributeOnce) {
  Ref<INode> node = CreateTextASCII(nullptr, RefString("x"));
  node->SetColor(0x80112233u);
  node->SetShadow(2);
  node->SetShadowColor(0xFF000000u);
  node->SetColor(0x01020304u);
  EXPECT_EQ(Dump(node), "A'x'{3,6,8}");
  EXPECT_EQ(static_cast<AttrColor *>(node->attributes.Get(AttrIdColor))->GetColor(), 0x01020304u);
  EXPECT_EQ(static_cast<AttrInt *>(node->attributes.Get(AttrIdShadow))->GetValue(), 2);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RichTextTest, EqualityIgnoresTrailingNullAttributesOnly) {
  Ref<INode> a = CreateTextStructured(nullptr, RefString());
  Ref<INode> b = CreateTextStructured(nullptr, RefString());
  a->AddAttribute(RefString("size"), RefString("2"));
  b->AddAttribute(RefString("size"), RefString("2"));
  b->attributes.GetOrCreate(AttrIdUnderline, GetAttributeRegistry());
  b->attributes[AttrIdUnderline] = nullptr;
  EXPECT_TRUE(a->IsEqual(b));
  EXPECT_TRUE(b->IsEqual(a));

  a->AddAttribute(RefString("color"), RefString("#ff0000"));
  b->AddAttribute(RefString("color"), RefString("#00ff00"));
  EXPECT_FALSE(a->IsEqual(b));
  b->AddAttribute(RefString("color"), RefString("#ff0000"));
  EXPECT_TRUE(a->IsEqual(b));
  b->AddAttribute(RefString("shadow"), RefString("0"));
  EXPECT_FALSE(a->IsEqual(b));

  Ref<INode> nullText = CreateTextASCII(nullptr, RefString());
  Ref<INode> emptyText = CreateTextASCII(nullptr, RefString(""));
  EXPECT_TRUE(nullText->IsEqual(emptyText));
  Ref<INode> other = CreateTextASCII(nullptr, RefString("X"));
  EXPECT_FALSE(nullText->IsEqual(other));
  Ref<INode> image = CreateTextImage(nullptr);
  EXPECT_FALSE(nullText->IsEqual(image));

  // Children compare pairwise; a null child equals only a null child.
  Ref<INode> g1 = CreateTextPlain(nullptr, RefString("a\\nb"));
  Ref<INode> g2 = CreateTextPlain(nullptr, RefString("a\\nb"));
  EXPECT_TRUE(g1->IsEqual(g2));
  static_cast<NodeStructured *>(g2.GetRef())->children[1] = nullptr;
  EXPECT_FALSE(g1->IsEqual(g2));
  EXPECT_FALSE(g2->IsEqual(g1));
}

TEST_F(RichTextTest, PlainTextBreaksAtBackslashN) {
  const struct {
    const char *text;
    const char *tree;
  } cases[] = {
      {"", "S()"},
      {"hello world", "S(A'hello world')"},
      {"a\\nb", "S(A'a' B A'b')"},
      {"ab\\n", "S(A'ab' B A-)"},
      {"\\n\\n", "S(A- B A- B A-)"},
      {"line\nfeed", "S(A'line\nfeed')"},
      {"back\\slash", "S(A'back\\slash')"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Ref<INode> node = CreateTextPlain(nullptr, RefString(c.text));
    EXPECT_EQ(Dump(node), c.tree);
  }
}

TEST_F(RichTextTest, BuildersOfferTheNodeToTheParent) {
  Ref<INode> root = CreateTextStructured(nullptr, RefString());
  INode *child = CreateTextPlain(root, RefString("x"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->RefCounter(), 1);
  EXPECT_NE(CreateTextBreak(root), nullptr);
  Ref<INode> image = CreateTextImage(root);
  EXPECT_EQ(CreateTextASCII(image, RefString("refused")), nullptr);
  EXPECT_EQ(CreateTextStructured(image, RefString("<t>x</t>")), nullptr);
  EXPECT_EQ(Dump(root), "S(S(A'x') B I)");
}

TEST_F(RichTextTest, MarkupBuildsTrees) {
  const struct {
    const char *markup;
    const char *tree;
    std::vector<std::string> lines;
  } cases[] = {
      {"", "S()", {}},
      {"plain", "S(A'plain')", {}},
      {"a<br/>b", "S(A'a' B A'b')", {}},
      {"a<br>b", "S(A'a' B)", {}},
      {"<t color='#ff0000' size='2'>x</t>", "S(S{0,3}(A'x'))", {}},
      {"<T>x</T>y", "S(A'y')", {"Wrong text element 'T'"}},
      {"<img image='p'>x</img>", "S(I{5})", {"Cannot add text 'x'"}},
      {"<img><t>x</t><br/></img>",
       "S(I)",
       {"Cannot add text section 't'", "Cannot add line break"}},
      {"<t colour='red'>x</t>", "S(S(A'x'))", {"Unknown attribute colour"}},
      {"<t size='1' size='3' align='right'>x</t>", "S(S{0,1}(A'x'))", {}},
      {"a</t></t>b<t>c</t>", "S(A'a')", {}},
      {"<t>a &amp; b</t>", "S(S(A'a & b'))", {}},
      {"a  \r\nb", "S(A'a b')", {}},
      {"<t valign='bottom'><t underline='true'>u</t>v</t>", "S(S{2}(S{9}(A'u') A'v'))", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.markup);
    log.Clear();
    Ref<INode> node = CreateTextStructured(nullptr, RefString(c.markup));
    EXPECT_EQ(Dump(node), c.tree);
    EXPECT_EQ(Lines(LogChannel::Report), c.lines);
  }
  Ref<INode> node = CreateTextStructured(nullptr, RefString("<t size='2'>x</t>"));
  const INode *inner = static_cast<NodeStructured *>(node.GetRef())->children[0];
  EXPECT_EQ(static_cast<AttrFloat *>(inner->attributes.Get(AttrIdSize))->GetValue(), 2.0f);
}

TEST_F(RichTextTest, DeepMarkupIsCappedAndReportedOnce) {
  std::string markup;
  for (int i = 0; i < 10000; ++i)
    markup += "<t>";
  markup += "deep";
  for (int i = 0; i < 10000; ++i)
    markup += "</t>";
  markup += "after";
  Ref<INode> root = CreateTextStructured(nullptr, RefString(markup.c_str()));
  int32_t depth = 0;
  const INode *node = root;
  while (std::string(node->GetTypeName().Data()) == "NodeStructured") {
    const auto *group = static_cast<const NodeStructured *>(node);
    if (group->children.Size() == 0)
      break;
    node = group->children[0];
    ++depth;
  }
  EXPECT_EQ(depth, MaxStructuredTextDepth);
  EXPECT_EQ(Dump(static_cast<NodeStructured *>(root.GetRef())->children[1]), "A'after'");
  EXPECT_EQ(Lines(LogChannel::Report),
            std::vector<std::string>{"Text nested deeper than 64 levels"});
  Ref<INode> copy = CreateTextStructured(nullptr, RefString(markup.c_str()));
  EXPECT_TRUE(root->IsEqual(copy));
}

// Saves the tree under "Text", then loads it in two passes.
Ref<INode> RoundTrip(Ref<INode> tree, bool binary, int32_t &result);

TEST_F(RichTextTest, DeepestMarkupTreeRoundTripsThroughAnArchive) {
  std::string markup;
  for (int i = 0; i < MaxStructuredTextDepth; ++i)
    markup += "<t>";
  markup += "deep";
  Ref<INode> root = CreateTextStructured(nullptr, RefString(markup.c_str()));
  EXPECT_TRUE(log.Entries().empty());
  int32_t result = -1;
  Ref<INode> loaded = RoundTrip(root, true, result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsEqual(root));
}

TEST_F(RichTextTest, DefaultAttributesComeFromAConfigClassWithItsBases) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "class Base { size = 0.5; font = \"fontBase\"; };\n"
                                        "class Text : Base { color = \"#ff0000\"; Size = 3; "
                                        "shadow = 2; };\n"),
            0);
  ParamEntryRef cls = file.GetClass("Text");
  ASSERT_NE(cls.GetEntry(), nullptr);
  LoadDefaultTextAttributes(*cls->GetClassInterface());
  const AttributeTable &table = GetDefaultTextAttributes();
  // Entry names compare without case, so "Size" of the class wins over the base's "size".
  ASSERT_NE(table.Get(AttrIdSize), nullptr);
  EXPECT_EQ(static_cast<AttrFloat *>(table.Get(AttrIdSize))->GetValue(), 3.0f);
  EXPECT_EQ(static_cast<AttrColor *>(table.Get(AttrIdColor))->GetColor(), 0xFFFF0000u);
  EXPECT_STREQ(static_cast<AttrFont *>(table.Get(AttrIdFont))->GetValue()->GetName(), "fontbase");
  EXPECT_EQ(static_cast<AttrInt *>(table.Get(AttrIdShadow))->GetValue(), 2);
  EXPECT_EQ(table.Get(AttrIdAlign), nullptr);
  EXPECT_EQ(table.Get(AttrIdUnderline), nullptr);
}

Ref<INode> RoundTrip(Ref<INode> tree, bool binary, int32_t &result) {
  ParamArchiveSave save(1);
  result = SerializeStructuredText("Text", tree, save);
  if (result)
    return nullptr;
  QOStrStream out;
  if (!save.Save(out, binary))
    return result = -1, nullptr;
  QIStrStream in(out.GetData(), out.GetLength());
  ParamArchiveLoad load;
  if (!load.Load(in, binary))
    return result = -1, nullptr;
  Ref<INode> loaded;
  load.SetPass(1);
  if ((result = SerializeStructuredText("Text", loaded, load)))
    return loaded;
  load.SetPass(2);
  result = SerializeStructuredText("Text", loaded, load);
  return loaded;
}

TEST_F(RichTextTest, TreesRoundTripThroughTextAndBinaryArchives) {
  Ref<INode> tree = CreateTextStructured(
      nullptr, RefString("<t font='fontMain' color='#80ff0000' size='1.25' align='center' "
                         "valign='middle'>head<br/><img image='Pics\\Flag.paa' "
                         "shadow='1' shadowOffset='0.5' shadowColor='#ff000000'/>"
                         "<t align='left' valign='top' underline='1'>tail</t></t>"));
  CreateTextASCII(tree, RefString());
  ASSERT_EQ(Dump(tree), "S(S{0,1,2,3,4}(A'head' B I{5,6,7,8} S{1,2,9}(A'tail')) A-)");
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    int32_t result = 0;
    Ref<INode> loaded = RoundTrip(tree, binary, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Dump(loaded), Dump(tree));
    EXPECT_TRUE(loaded->IsEqual(tree));
    const INode *head = static_cast<NodeStructured *>(loaded.GetRef())->children[0];
    EXPECT_EQ(static_cast<AttrInt *>(head->attributes.Get(AttrIdAlign))->GetValue(), 1);
    EXPECT_EQ(static_cast<AttrInt *>(head->attributes.Get(AttrIdVAlign))->GetValue(), 1);
    EXPECT_STREQ(static_cast<AttrFont *>(head->attributes.Get(AttrIdFont))->GetValue()->GetName(),
                 "fontmain");
  }
  int32_t result = 0;
  Ref<INode> none = RoundTrip(Ref<INode>(), false, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(none, nullptr);
}

// Loads "Text" from archive text in pass 1.
int32_t LoadFromText(const char *text, Ref<INode> &node) {
  const std::string versioned = std::string("version=1;\n") + text;
  QIStrStream in(versioned.data(), int(versioned.size()));
  ParamArchiveLoad load;
  if (!load.Load(in, false))
    return -1;
  load.SetPass(1);
  return SerializeStructuredText("Text", node, load);
}

TEST_F(RichTextTest, BadArchivesFailWithTheirCodes) {
  const struct {
    const char *text;
    int32_t code;
    bool node;
  } cases[] = {
      {"class Text { type=\"TextBreak\"; };", 10, true},
      {"class Text { type=\"Nope\"; class Attributes {}; };", 3, false},
      {"class Text { type=\"TextBreak\"; class Attributes { count=11; }; };", 3, true},
      {"class Text { type=\"TextBreak\"; class Attributes { count=-1; }; };", 3, true},
      {"class Text { type=\"NodeStructured\"; class Attributes {}; count=1000000000; };", 3, true},
      {"class Text { type=\"NodeStructured\"; class Attributes {}; count=-1; };", 3, true},
      {"class Text { type=\"NodeStructured\"; class Attributes {}; };", 0, true},
      {"class Other {};", 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Ref<INode> node = CreateTextBreak(nullptr);
    EXPECT_EQ(LoadFromText(c.text, node), c.code);
    EXPECT_EQ(node.NotNull(), c.node);
    if (node.NotNull()) {
      EXPECT_LE(node->attributes.Size(), AttrIdCount);
    }
  }
}

TEST_F(RichTextTest, ArchiveDepthIsCapped) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "class " + std::string(i ? "Item0" : "Text") +
            " { type=\"NodeStructured\"; class Attributes {}; count=1; ";
  for (int i = 0; i < 200; ++i)
    text += "};";
  Ref<INode> node;
  EXPECT_EQ(LoadFromText(text.c_str(), node), 3);

  Ref<INode> deep = CreateTextStructured(nullptr, RefString());
  INode *at = deep;
  for (int i = 0; i < MaxStructuredTextDepth; ++i)
    at = CreateTextStructured(at, RefString());
  at = CreateTextStructured(at, RefString());
  ParamArchiveSave fits(1);
  EXPECT_EQ(SerializeStructuredText("Text", deep, fits), 0);
  CreateTextBreak(at);
  ParamArchiveSave tooDeep(1);
  EXPECT_EQ(SerializeStructuredText("Text", deep, tooDeep), 3);
}

} // namespace
