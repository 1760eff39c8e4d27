// Reading a generated 5 MB string table: `SAXParser` against libexpat in the same binary. Both
// sides count the same events: start and end tags, attributes, and non-blank text runs (expat's
// character pieces are joined up to the next tag, as a table loader on it would do).
#include <expat.h>

#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "config/xml/sax_parser.h"
#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"

namespace {

constexpr size_t TableSize = size_t(5) << 20;

// Project / Package / Container / Key ID=... / one element per language, texts of a few words
// with the odd entity, comment and blank line, from a fixed seed.
std::string GenerateStringtable(size_t size) {
  static const char *const Languages[] = {"Original", "English", "German", "French",
                                          "Italian",  "Spanish", "Czech",  "Polish"};
  static const char *const Words[] = {
      "the",   "squad",  "moves", "to",      "position", "alpha",  "bravo",    "fire",
      "team",  "hold",   "cover", "vehicle", "ammo",     "radio",  "contact",  "north",
      "south", "target", "ready", "report",  "mission",  "failed", "complete", "objective",
      "&amp;", "&quot;", "&lt;",  "&gt;",    "&apos;",   "&#65;",  "%1",       "%s"};
  std::mt19937 random(0x5eed1234u);
  auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::string xml;
  xml.reserve(size + 4096);
  xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Project name=\"Bench\">\n";
  int package = 0;
  while (xml.size() < size) {
    xml += "  <Package name=\"Package" + std::to_string(package) + "\">\n";
    for (int container = 0; container < 8 && xml.size() < size; ++container) {
      xml += "    <Container name=\"Container" + std::to_string(container) + "\">\n";
      if (pick(4) == 0)
        xml += "      <!-- generated keys -->\n";
      for (int key = 0; key < 40 && xml.size() < size; ++key) {
        xml += "      <Key ID=\"STR_P" + std::to_string(package) + "_C" +
               std::to_string(container) + "_K" + std::to_string(key) + "\">\n";
        const uint32_t languages = 2 + pick(7);
        for (uint32_t l = 0; l < languages; ++l) {
          xml += "        <";
          xml += Languages[l];
          xml += '>';
          const uint32_t words = 1 + pick(12);
          for (uint32_t w = 0; w < words; ++w) {
            if (w > 0)
              xml += pick(16) == 0 ? "\n" : " ";
            xml += Words[pick(sizeof(Words) / sizeof(Words[0]))];
          }
          xml += "</";
          xml += Languages[l];
          xml += ">\n";
        }
        xml += "      </Key>\n";
      }
      xml += "    </Container>\n";
    }
    xml += "  </Package>\n";
    ++package;
  }
  xml += "</Project>\n";
  return xml;
}

const std::string &Stringtable() {
  static const std::string text = [] {
    InitCoreStatics();
    return GenerateStringtable(TableSize);
  }();
  return text;
}

struct EventCounts {
  int64_t starts = 0;
  int64_t ends = 0;
  int64_t attributes = 0;
  int64_t texts = 0;
  int64_t textBytes = 0;

  bool operator==(const EventCounts &other) const {
    return starts == other.starts && ends == other.ends && attributes == other.attributes &&
           texts == other.texts;
  }
};

class CountingParser : public SAXParser {
public:
  EventCounts counts;

  void OnStartElement(RefString name, XMLAttributes &attributes) override {
    (void)name;
    ++counts.starts;
    counts.attributes += attributes.Size();
  }
  void OnEndElement(RefString name) override {
    (void)name;
    ++counts.ends;
  }
  void OnCharacters(RefString text) override {
    ++counts.texts;
    counts.textBytes += text.GetLength();
  }
};

EventCounts ParseWithSAXParser(const std::string &xml, bool &ok) {
  QIStrStream in(xml.data(), static_cast<int>(xml.size()));
  CountingParser parser;
  ok = parser.Parse(in);
  return parser.counts;
}

struct ExpatCounter {
  EventCounts counts;
  std::string text;

  // A run counts when it holds something besides white space.
  void FlushText() {
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
      ++counts.texts;
      counts.textBytes += static_cast<int64_t>(text.size());
    }
    text.clear();
  }
  static void OnStart(void *data, const XML_Char *name, const XML_Char **attributes) {
    (void)name;
    auto *self = static_cast<ExpatCounter *>(data);
    self->FlushText();
    ++self->counts.starts;
    for (const XML_Char **a = attributes; *a; a += 2)
      ++self->counts.attributes;
  }
  static void OnEnd(void *data, const XML_Char *name) {
    (void)name;
    auto *self = static_cast<ExpatCounter *>(data);
    self->FlushText();
    ++self->counts.ends;
  }
  static void OnText(void *data, const XML_Char *text, int length) {
    static_cast<ExpatCounter *>(data)->text.append(text, size_t(length));
  }
};

EventCounts ParseWithExpat(const std::string &xml, bool &ok) {
  ExpatCounter counter;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &counter);
  XML_SetElementHandler(parser, &ExpatCounter::OnStart, &ExpatCounter::OnEnd);
  XML_SetCharacterDataHandler(parser, &ExpatCounter::OnText);
  ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  counter.FlushText();
  XML_ParserFree(parser);
  return counter.counts;
}

// Both readers must see the same document, or the comparison means nothing.
bool SameEvents(benchmark::State &state) {
  const std::string &xml = Stringtable();
  bool saxOk = false, expatOk = false;
  const EventCounts sax = ParseWithSAXParser(xml, saxOk);
  const EventCounts expat = ParseWithExpat(xml, expatOk);
  if (!saxOk || !expatOk || !(sax == expat)) {
    state.SkipWithError("the readers disagree on the generated table");
    return false;
  }
  return true;
}

void Report(benchmark::State &state, const EventCounts &counts) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Stringtable().size()));
  state.counters["elements"] = double(counts.starts);
  state.counters["texts"] = double(counts.texts);
}

void BM_SAXParser_Parse(benchmark::State &state) {
  if (!SameEvents(state))
    return;
  const std::string &xml = Stringtable();
  EventCounts counts;
  for (auto _ : state) {
    bool ok = false;
    counts = ParseWithSAXParser(xml, ok);
    benchmark::DoNotOptimize(counts);
  }
  Report(state, counts);
}
BENCHMARK(BM_SAXParser_Parse)->Unit(benchmark::kMillisecond);

void BM_Expat_Parse(benchmark::State &state) {
  if (!SameEvents(state))
    return;
  const std::string &xml = Stringtable();
  EventCounts counts;
  for (auto _ : state) {
    bool ok = false;
    counts = ParseWithExpat(xml, ok);
    benchmark::DoNotOptimize(counts);
  }
  Report(state, counts);
}
BENCHMARK(BM_Expat_Parse)->Unit(benchmark::kMillisecond);

} // namespace
