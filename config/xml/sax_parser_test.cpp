#include "config/xml/sax_parser.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/streams/input_stream.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;
using Events = std::vector<std::string>;

// Writes every event as one line: "start a [x=1] [y=(null)]", "end a", "text <...>", "doc end".
class RecordingParser : public SAXParser {
public:
  explicit RecordingParser(bool trim = true) { trimText = trim; }
  std::string stopAt;
  // Null values read as "" for the comparison with a reader that has no such notion.
  bool markNull = true;
  Events events;

  void OnEndDocument() override { events.push_back("doc end"); }
  void OnStartElement(RefString name, XMLAttributes &attributes) override {
    std::string line = "start " + std::string(name.Data());
    for (const XMLAttribute &attribute : attributes) {
      line += " [" + std::string(attribute.name.Data()) + "=" +
              (attribute.value.IsNull() && markNull ? "(null)" : attribute.value.Data()) + "]";
    }
    events.push_back(line);
    if (!stopAt.empty() && stopAt == name.Data())
      stopParsing = true;
  }
  void OnEndElement(RefString name) override {
    events.push_back("end " + std::string(name.Data()));
  }
  void OnCharacters(RefString text) override {
    events.push_back("text <" + std::string(text.Data()) + ">");
  }
};

Events ParseText(const std::string &xml, bool trim = true, bool *result = nullptr,
                 bool markNull = true) {
  QIStrStream in(xml.data(), static_cast<int>(xml.size()));
  RecordingParser parser(trim);
  parser.markNull = markNull;
  bool ok = parser.Parse(in);
  if (result)
    *result = ok;
  return parser.events;
}

TEST(SAXParser, GoldenEvents) {
  const struct {
    const char *xml;
    bool trim;
    Events events;
  } cases[] = {
      {"<a/>", true, {"start a", "end a", "doc end"}},
      {"<a></a>", true, {"start a", "end a", "doc end"}},
      {"<t size=1.5 align=left>", true, {"start t [size=1] [.5=(null)] [align=left]", "doc end"}},
      // The attribute name runs on through '>' and the text is lost.
      {"<t bold>x</t>", true, {"start t [bold>x</t>=(null)]", "doc end"}},
      {"<my-tag>", true, {"start my [-tag>=(null)]", "doc end"}},
      {"<!-- a > b -->c", false, {"text < b -->c>", "doc end"}},
      {"a  \n   b", false, {"text <a    b>", "doc end"}},
      {"  x  ", true, {"text <x>", "doc end"}},
      {"  x  ", false, {"text <  x  >", "doc end"}},
      {"a\r\nb", true, {"text <a b>", "doc end"}},
      {"<t>&AMP;</t>", true, {"start t", "text <&>", "end t", "doc end"}},
      {"<t>&#65;&lt;&GT;&quot;&apos;</t>", true, {"start t", "text <A<>\"'>", "end t", "doc end"}},
      {"<t>x&#x41;y</t>", true, {"start t", "text <x>", "end t", "doc end"}},
      {"a & b <t>c</t>; d",
       true,
       {"text <a & b>", "start t", "text <c>", "end t", "text <; d>", "doc end"}},
      {"<t a=\"1 &amp; 2\" b='x\"y' c = v>", true, {"start t [a=1 & 2] [b=x\"y] [c=v]", "doc end"}},
      {"<?xml version=\"1.0\"?><r>t</r>", true, {"start r", "text <t>", "end r", "doc end"}},
      {"</ x>", true, {"end ", "doc end"}},
      {"<x a=\"open", true, {"start x [a=open]", "doc end"}},
      {"<cut", true, {"start cut", "doc end"}},
      {"<t a=\"1\" a=\"2\"/>", true, {"start t [a=1] [a=2]", "end t", "doc end"}},
      {"", true, {"doc end"}},
      {"   \n ", true, {"doc end"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xml);
    RecordingLog log;
    bool ok = false;
    EXPECT_EQ(ParseText(c.xml, c.trim, &ok), c.events);
    EXPECT_TRUE(ok);
  }
}

TEST(SAXParser, EmptyAttributeNameIsReported) {
  RecordingLog log;
  EXPECT_EQ(ParseText("<t =\"x\">"), (Events{"start t", "doc end"}));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"XML parsing error: empty attribute name", "  <t"}));
  log.Clear();
  EXPECT_EQ(ParseText("<t a=\"1\" b =\"x\" = y c>"),
            (Events{"start t [a=1] [b=x] [c>=(null)]", "doc end"}));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"XML parsing error: empty attribute name", "  <t",
                                      "    a = \"1\"", "    b = \"x\""}));
}

TEST(SAXParser, UnknownEntityLogsAndGivesQuestionMark) {
  RecordingLog log;
  EXPECT_EQ(ParseText("<t>&foo;</t>"), (Events{"start t", "text <?>", "end t", "doc end"}));
  EXPECT_EQ(log.Lines(LogChannel::Debug), (std::vector<std::string>{"Unknown entity: 'foo'"}));
}

TEST(SAXParser, AmpersandThatStartsNoEntityStaysWithEverythingAfterIt) {
  const std::string longName(31, 'n');
  const struct {
    const char *label;
    std::string xml;
    Events events;
    int reports; // lines of the stray '&' report
  } cases[] = {
      {"entity within the limit",
       "<t>&" + longName + ";</t>",
       {"start t", "text <?>", "end t", "doc end"},
       0},
      {"name one past the limit",
       "<t>&" + longName + "n;</t>",
       {"start t", "text <&" + longName + "n;>", "end t", "doc end"},
       1},
      {"blank after the ampersand",
       "<r><e>AT & T</e><e>x</e></r>",
       {"start r", "start e", "text <AT & T>", "end e", "start e", "text <x>", "end e", "end r",
        "doc end"},
       1},
      {"no semicolon before the next tag",
       "<e>a&b</e><e>c;</e>",
       {"start e", "text <a&b>", "end e", "start e", "text <c;>", "end e", "doc end"},
       1},
      {"several in one document, one report",
       "<e>1 & 2 && 3 &;</e>",
       {"start e", "text <1 & 2 && 3 &;>", "end e", "doc end"},
       1},
      {"at the end of the input", "a &", {"text <a &>", "doc end"}, 1},
      {"in an attribute value",
       "<e a=\"x & y\" b='&amp;'/>",
       {"start e [a=x & y] [b=&]", "end e", "doc end"},
       1},
      {"valid entities next to a stray one",
       "<e>&lt;&amp &gt;</e>",
       {"start e", "text <<&amp >>", "end e", "doc end"},
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    RecordingLog log;
    bool ok = false;
    EXPECT_EQ(ParseText(c.xml, true, &ok), c.events);
    EXPECT_TRUE(ok);
    const auto report = log.Lines(LogChannel::Report);
    EXPECT_EQ(std::count(report.begin(), report.end(),
                         std::string("XML: '&' that starts no entity kept as text")),
              c.reports);
  }
}

TEST(SAXParser, AttributeEntitiesCanBeLeftAlone) {
  class Raw : public RecordingParser {
  public:
    Raw() { decodeAttributeEntities = false; }
  } parser;
  std::string xml = "<t a=\"&amp;\">&amp;</t>";
  QIStrStream in(xml.data(), static_cast<int>(xml.size()));
  EXPECT_TRUE(parser.Parse(in));
  EXPECT_EQ(parser.events, (Events{"start t [a=&amp;]", "text <&>", "end t", "doc end"}));
}

TEST(SAXParser, StopParsingEndsWithoutEndDocument) {
  for (const char *xml : {"<a><b/><c/></a>", "<a><b></b><c/></a>"}) {
    SCOPED_TRACE(xml);
    QIStrStream in(xml, static_cast<int>(strlen(xml)));
    RecordingParser parser;
    parser.stopAt = "b";
    EXPECT_TRUE(parser.Parse(in));
    EXPECT_EQ(parser.events, (Events{"start a", "start b"}));
    // The next parse starts afresh.
    QIStrStream again("<x/>", 4);
    parser.stopAt.clear();
    parser.events.clear();
    EXPECT_TRUE(parser.Parse(again));
    EXPECT_EQ(parser.events, (Events{"start x", "end x", "doc end"}));
  }
}

TEST(SAXParser, StreamErrorFails) {
  RecordingLog log;
  QIFStream in;
  in.Open("/nonexistent-folder/missing.xml");
  RecordingParser parser;
  EXPECT_FALSE(parser.Parse(in));
  EXPECT_EQ(parser.events, Events{});
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"XML parsing error: cannot read the source file"}));
}

TEST(SAXParser, LongNamesAndTextsMoveToTheHeap) {
  std::string name(1000, 'n'), value(3000, 'v'), text(5000, 't');
  std::string xml = "<" + name + " a=\"" + value + "\">" + text + "</" + name + ">";
  EXPECT_EQ(ParseText(xml), (Events{"start " + name + " [a=" + value + "]", "text <" + text + ">",
                                    "end " + name, "doc end"}));
}

// ---- Differential test against libexpat over well-formed documents of the common subset.

// This parser's text-run rules applied to already decoded text.
std::string NormaliseText(const std::string &decoded) {
  std::string out;
  size_t i = 0;
  while (i < decoded.size() && uint8_t(decoded[i]) <= 0x20)
    ++i;
  for (; i < decoded.size(); ++i) {
    char c = decoded[i];
    if (c == '\r')
      continue;
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ')
        out.pop_back();
      if (!out.empty())
        out += ' ';
    } else if (uint8_t(c) <= 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && uint8_t(out.back()) <= 0x20)
    out.pop_back();
  return out;
}

struct ExpatRecorder {
  Events events;
  std::string text;
  void Flush() {
    std::string t = NormaliseText(text);
    if (!t.empty())
      events.push_back("text <" + t + ">");
    text.clear();
  }
};

Events ParseWithExpat(const std::string &xml) {
  ExpatRecorder recorder;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &recorder);
  XML_SetElementHandler(
      parser,
      [](void *data, const XML_Char *name, const XML_Char **attributes) {
        auto *r = static_cast<ExpatRecorder *>(data);
        r->Flush();
        std::string line = std::string("start ") + name;
        for (int i = 0; attributes[i]; i += 2)
          line += std::string(" [") + attributes[i] + "=" + attributes[i + 1] + "]";
        r->events.push_back(line);
      },
      [](void *data, const XML_Char *name) {
        auto *r = static_cast<ExpatRecorder *>(data);
        r->Flush();
        r->events.push_back(std::string("end ") + name);
      });
  XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *s, int len) {
    static_cast<ExpatRecorder *>(data)->text.append(s, size_t(len));
  });
  XML_SetCommentHandler(
      parser, [](void *data, const XML_Char *) { static_cast<ExpatRecorder *>(data)->Flush(); });
  bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  recorder.Flush();
  recorder.events.push_back(ok ? "doc end" : "expat error");
  return recorder.events;
}

class DocumentGenerator {
public:
  explicit DocumentGenerator(uint32_t seed) : _random(seed) {}

  std::string Document() {
    std::string out;
    Element(out, 0);
    return out;
  }

private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  std::string Name() {
    static const char Chars[] = "abcXYZ019";
    std::string name(1, "abcXYZ"[Pick(6)]);
    for (int i = Pick(6); i > 0; --i)
      name += Chars[Pick(9)];
    return name;
  }
  void Text(std::string &out, bool inAttribute) {
    static const char *const Pieces[] = {"a",    "Z",    "9",      " ",      "  ",  "&amp;",
                                         "&lt;", "&gt;", "&quot;", "&apos;", "x.y", "-"};
    static const char *const TextOnly[] = {"\n", "\t", " \n  ", "'", "\""};
    for (int i = Pick(8); i > 0; --i) {
      if (!inAttribute && Pick(4) == 0)
        out += TextOnly[Pick(5)];
      else
        out += Pieces[Pick(12)];
    }
  }
  void Element(std::string &out, int depth) {
    std::string name = Name();
    out += "<" + name;
    std::vector<std::string> used;
    for (int i = Pick(4); i > 0; --i) {
      std::string attribute = Name();
      if (std::find(used.begin(), used.end(), attribute) != used.end())
        continue;
      used.push_back(attribute);
      out += (Pick(2) ? " " : "\n  ") + attribute + "=\"";
      Text(out, true);
      out += "\"";
    }
    if (Pick(5) == 0) {
      out += Pick(2) ? "/>" : " />";
      return;
    }
    out += ">";
    for (int i = Pick(depth < 4 ? 5 : 1); i >= 0; --i) {
      switch (Pick(4)) {
      case 0:
        if (depth < 4) {
          Element(out, depth + 1);
          break;
        }
        [[fallthrough]];
      case 1:
      case 2:
        Text(out, false);
        break;
      default:
        out += "<!-- note - x -->";
        break;
      }
    }
    out += "</" + name + (Pick(3) == 0 ? " >" : ">");
  }

  std::mt19937 _random;
};

TEST(SAXParser, MatchesExpatOnWellFormedDocuments) {
  const uint32_t seed = 20240515;
  DocumentGenerator generator(seed);
  for (int i = 0; i < 300; ++i) {
    std::string xml = generator.Document();
    SCOPED_TRACE("seed " + std::to_string(seed) + " document " + std::to_string(i) + ": " + xml);
    Events expected = ParseWithExpat(xml);
    ASSERT_EQ(expected.back(), "doc end");
    ASSERT_EQ(ParseText(xml, true, nullptr, false), expected);
  }
}

} // namespace
