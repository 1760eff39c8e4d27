// The binary form of named selections against records written by the fixture generator.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/shape/named_selection.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

namespace {

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Type> std::vector<int> Items(const Buffer<Type> &b) { return {b.begin(), b.end()}; }

int32_t Load(const std::string &bytes, NamedSelection &s, int32_t version, bool lzo = false) {
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  f.SetUseLZO(lzo);
  s.SerializeBin(f);
  return f.GetError();
}

std::string Save(NamedSelection &s, bool lzo = false) {
  QOStrStream out;
  SerializeBinStream f(&out);
  f.SetVersion(13);
  f.SetUseLZO(lzo);
  s.SerializeBin(f);
  return std::string(out.GetData() ? out.GetData() : "", out.GetLength());
}

TEST(NamedSelectionBinaryTest, ReadsBothVersionsAndWritesTheCurrentOne) {
  const std::string v13 = ReadFixture("named_selection_v13.bin");
  const std::string v12 = ReadFixture("named_selection_v12.bin");
  ASSERT_FALSE(v13.empty());
  ASSERT_EQ(v12.size(), v13.size() + 12);
  const struct {
    const char *file;
    int32_t version;
  } cases[] = {{"named_selection_v13.bin", 13}, {"named_selection_v12.bin", 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    NamedSelection s;
    ASSERT_EQ(Load(ReadFixture(c.file), s, c.version), LSOK);
    EXPECT_STREQ(s.Name(), "door");
    EXPECT_EQ(Items(s.Faces()), (std::vector<int>{0, 2}));
    EXPECT_FALSE(s.Faces().HasWeights());
    EXPECT_TRUE(s.SectionsFlag());
    EXPECT_EQ(Items(s.Sections()), (std::vector<int>{1}));
    EXPECT_EQ(Items(s.Vertices()), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(Items(s.Vertices().Weights()), (std::vector<int>{255, 100, 30}));
    EXPECT_EQ(Save(s), v13);
  }
  // Read as version 13, the older record's extra array is taken for the flag and what follows.
  NamedSelection misread;
  EXPECT_EQ(Load(v12, misread, 13), LSUnsupportedFormat);
}

TEST(NamedSelectionBinaryTest, CompressedIndexBlocks) {
  const struct {
    const char *file;
    bool lzo;
  } cases[] = {{"named_selection_lzss.bin", false}, {"named_selection_lzo.bin", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFixture(c.file);
    // Literal-only blocks: larger than the 1200 bytes they stand for.
    ASSERT_GT(bytes.size(), 1200u);
    NamedSelection s;
    ASSERT_EQ(Load(bytes, s, 13, c.lzo), LSOK);
    EXPECT_STREQ(s.Name(), "hull");
    ASSERT_EQ(s.Size(), 600);
    for (int32_t i = 0; i < 600; i++)
      ASSERT_EQ(s[i], i);
    EXPECT_FALSE(s.Vertices().HasWeights());
    EXPECT_TRUE(s.Faces().Empty());
    EXPECT_FALSE(s.SectionsFlag());

    const std::string ours = Save(s, c.lzo);
    NamedSelection back;
    ASSERT_EQ(Load(ours, back, 13, c.lzo), LSOK);
    EXPECT_EQ(Items(back.Vertices()), Items(s.Vertices()));
    EXPECT_EQ(back.Name(), s.Name());
  }
}

std::string Le32(int32_t value) {
  std::string bytes(4, 0);
  for (int i = 0; i < 4; i++)
    bytes[size_t(i)] = char(uint32_t(value) >> (8 * i));
  return bytes;
}

TEST(NamedSelectionBinaryTest, DamagedRecordsLeaveTheSelectionEmpty) {
  const std::string v13 = ReadFixture("named_selection_v13.bin");
  // The face count follows the name "door" and its 0 byte.
  std::string negative = v13;
  negative.replace(5, 4, Le32(-1));
  std::string beyond = v13;
  beyond.replace(5, 4, Le32(1000));
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"face count -1", negative},
      {"face count beyond the data", beyond},
      {"weights of another count", ReadFixture("named_selection_bad_weights.bin")},
      {"truncated name", "do"},
      {"nothing", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RecordingLog log;
    NamedSelection s("old", nullptr, 0, nullptr, 0);
    s.Sections().Resize(2);
    EXPECT_EQ(Load(c.bytes, s, 13), LSUnsupportedFormat);
    EXPECT_STREQ(s.Name(), "");
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Vertices().Weights().Size(), 0);
    EXPECT_EQ(s.Faces().Size(), 0);
    EXPECT_EQ(s.Sections().Size(), 0);
  }
  // Every cut of a good record is refused.
  for (size_t length = 0; length < v13.size(); length++) {
    SCOPED_TRACE(length);
    testkit::RecordingLog log;
    NamedSelection s;
    EXPECT_EQ(Load(v13.substr(0, length), s, 13), LSUnsupportedFormat);
    EXPECT_EQ(s.Size(), 0);
  }
}

} // namespace
