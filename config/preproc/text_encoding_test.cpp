#include "config/preproc/text_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"

namespace {

// Detects the encoding of the bytes and converts the rest of them.
std::string Convert(const std::string &bytes, int32_t *encoding = nullptr) {
  QIStrStream in(bytes.data(), int(bytes.size()));
  const int32_t found = DetectTextEncoding(in);
  if (encoding)
    *encoding = found;
  QOStrStream out;
  if (found == TextEncoding8Bit) {
    std::string rest;
    for (int c = in.Get(); c >= 0; c = in.Get())
      rest += char(c);
    return rest;
  }
  ConvertTextToUtf8(in, found, out);
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

std::string Units16(std::initializer_list<unsigned> units, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (unsigned unit : units) {
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string Units32(std::initializer_list<uint32_t> units) {
  std::string bytes("\xFF\xFE\0\0", 4);
  for (uint32_t unit : units)
    for (int i = 0; i < 4; ++i)
      bytes += char((unit >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(TextEncoding, DetectionAndConversion) {
  testkit::RecordingLog log;
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char *label;
    std::string bytes;
    int32_t encoding;
    std::string text;
  };
  const Case cases[] = {
      {"no mark", "ab", TextEncoding8Bit, "ab"},
      {"one byte", "\xFF", TextEncoding8Bit, "\xFF"},
      {"empty", "", TextEncoding8Bit, ""},
      {"utf-8 mark", "\xEF\xBB\xBFz", TextEncoding8Bit, "z"},
      {"utf-16 mark alone", "\xFF\xFE", TextEncodingUtf16LE, ""},
      {"utf-16", Units16({'a', 0xE9, 0x20AC}), TextEncodingUtf16LE, "a\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", Units16({'a', 0xD834, 0xDD1E, 'b'}), TextEncodingUtf16LE,
       "a\xF0\x9D\x84\x9E"
       "b"},
      {"lone high surrogate", Units16({0xD834, 'b'}), TextEncodingUtf16LE, replacement + "b"},
      {"high surrogate at the end", Units16({'a', 0xD834}), TextEncodingUtf16LE, "a" + replacement},
      {"lone low surrogate", Units16({0xDD1E}), TextEncodingUtf16LE, replacement},
      {"trailing half unit dropped", Units16({'a'}) + "b", TextEncodingUtf16LE, "a"},
      {"big-endian", Units16({'a', 0x20AC, 0xD834, 0xDD1E}, true), TextEncodingUtf16BE,
       "a\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"utf-32", Units32({'a', 0x1D11E, 0x7FF}), TextEncodingUtf32LE, "a\xF0\x9D\x84\x9E\xDF\xBF"},
      {"utf-32 beyond Unicode", Units32({0x110000, 0xD800, 'c'}), TextEncodingUtf32LE,
       replacement + replacement + "c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    int32_t encoding = -1;
    EXPECT_EQ(Convert(c.bytes, &encoding), c.text);
    EXPECT_EQ(encoding, c.encoding);
  }
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            (std::vector<std::string>{"Big-endian unicode not supported"}));
}

TEST(TextEncoding, SurrogatePairAcrossConversionBlocks) {
  // 4096 bytes hold 2048 units: the pair's halves land in two blocks.
  std::string bytes = "\xFF\xFE";
  for (int i = 0; i < 2047; ++i)
    bytes += std::string("x\0", 2);
  bytes += "\x34\xD8\x1E\xDD";
  const std::string text = Convert(bytes);
  ASSERT_EQ(text.size(), 2047u + 4u);
  EXPECT_EQ(text.substr(2047), "\xF0\x9D\x84\x9E");
}

} // namespace
