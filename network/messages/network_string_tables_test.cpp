#include "network/messages/network_string_tables.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/dyn_enum.h"
#include "network/messages/network_message_raw.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::LogChannel;

// The tables are built once for the whole test executable, as start-up does for the program.
class StringTablesEnvironment : public ::testing::Environment {
public:
  void SetUp() override { InitNetworkStringTables(); }
  void TearDown() override { ExitNetworkStringTables(); }
};
::testing::Environment *const TablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new StringTablesEnvironment);

Bytes Written(const NetworkMessageRaw &raw) {
  const AutoArray<uint8_t> &bytes = raw.GetOwnedBytes();
  return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

Bytes Text(const char *text, bool withIdZero) {
  Bytes bytes;
  if (withIdZero)
    bytes.push_back(0);
  for (const char *c = text; *c; ++c)
    bytes.push_back(uint8_t(*c));
  bytes.push_back(0);
  return bytes;
}

// Lines "<id> <text>", copied by hand from the wire description of the tables.
std::vector<std::pair<int, std::string>> Golden(const char *file) {
  std::ifstream in(testkit::FixturePath(std::string("network_messages/") + file));
  std::vector<std::pair<int, std::string>> entries;
  int id;
  std::string text;
  while (in >> id >> text)
    entries.emplace_back(id, text);
  return entries;
}

TEST(NetworkStringTables, BothTablesEqualTheGoldenLists) {
  struct Case {
    NetworkCompression code;
    const char *golden;
    int32_t count;
  };
  const Case cases[] = {{CompressSigned, "item_names.txt", 443},
                        {CompressMoveName, "move_names.txt", 218}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    const DynEnum *table = GetNetworkStringTable(c.code);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsClosed());
    // Spread for lookups of about one comparison; the values stay the list positions.
    EXPECT_GE(table->BucketCount(), c.count);
    ASSERT_EQ(NetworkStringTableCount(*table), c.count);
    const auto golden = Golden(c.golden);
    ASSERT_EQ(int32_t(golden.size()), c.count);
    for (const auto &[id, text] : golden) {
      EXPECT_STREQ(table->GetName(id - 1), text.c_str()) << "id " << id;
      EXPECT_EQ(table->GetValue(text.c_str()), id - 1) << text;
    }
  }
  EXPECT_EQ(GetNetworkStringTable(CompressNone), nullptr);
}

TEST(NetworkStringTables, StringsByCodeKnownAnswers) {
  struct Case {
    const char *text;
    NetworkCompression code;
    Bytes bytes;
  };
  const Case cases[] = {
      {"HandGrenade", CompressSigned, {0x01}},
      // Letter case counts: not in the table, so the text follows an id of 0.
      {"handgrenade", CompressSigned, Text("handgrenade", true)},
      {"M242", CompressSigned, {0x7F}},
      {"M2StaticMG", CompressSigned, {0x80, 0x01}},
      {"guaranteed", CompressSigned, {0x8F, 0x01}}, // id 143
      {"", CompressSigned, {0x00, 0x00}},
      {"", CompressNone, {0x00}},
      {"HandGrenade", CompressNone, Text("HandGrenade", false)},
      {"amovpercmevasraswrfldf", CompressMoveName, {0x01}},
      {"aidlpknlmstpsraswrfldnon_player_idlesteady03", CompressMoveName, {0xDA, 0x01}}, // 218
      {"HandGrenade", CompressMoveName, Text("HandGrenade", true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' code " << c.code);
    NetworkMessageRaw raw;
    raw.WriteString(c.text, c.code);
    EXPECT_EQ(Written(raw), c.bytes);
    EXPECT_EQ(CalculateStringSize(c.text, c.code), int32_t(c.bytes.size()));
    NetworkMessageRaw in(c.bytes.data(), int32_t(c.bytes.size()));
    RefString back("old");
    ASSERT_TRUE(in.ReadString(back, c.code));
    EXPECT_STREQ(back, c.text);
    EXPECT_EQ(back.IsNull(), c.text[0] == 0);
    EXPECT_EQ(in.GetPos(), int32_t(c.bytes.size()));
  }
}

TEST(NetworkStringTables, TableHitsShareTheTablesText) {
  const Bytes bytes = {0x01};
  NetworkMessageRaw in(bytes.data(), 1);
  RefString text;
  ASSERT_TRUE(in.ReadString(text, CompressSigned));
  EXPECT_EQ(text.GetBlock(),
            GetNetworkStringTable(CompressSigned)->GetName(0).GetRefString().GetBlock());
}

TEST(NetworkStringTables, IdsBeyondTheTableFail) {
  struct Case {
    NetworkCompression code;
    Bytes bytes;
    const char *line;
  };
  const Case cases[] = {
      {CompressSigned, {0xBC, 0x03}, "String id out of range 443 / 442"},   // 444
      {CompressMoveName, {0xDB, 0x01}, "String id out of range 218 / 217"}, // 219
      // 2^31 is no longer a negative id that falls back to a text.
      {CompressSigned, {0x80, 0x80, 0x80, 0x80, 0x08}, "String id out of range 2147483647 / 442"},
      {CompressMoveName, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "String id out of range -2 / 217"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    testkit::RecordingLog log;
    NetworkMessageRaw in(c.bytes.data(), int32_t(c.bytes.size()));
    RefString text("old");
    EXPECT_FALSE(in.ReadString(text, c.code));
    EXPECT_TRUE(text.IsNull());
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
  }
  // The last ids of both tables are in range.
  const Bytes last = {0xBB, 0x03};
  NetworkMessageRaw in(last.data(), 2);
  RefString text;
  ASSERT_TRUE(in.ReadString(text, CompressSigned));
  EXPECT_STREQ(text, NetworkItemNames[442]);
}

TEST(NetworkStringTables, LocalizedStringsCarryTheirKindFirst) {
  LocalizedString value;
  value.text = "HandGrenade";
  value.kind = 1;
  NetworkMessageRaw raw;
  raw.WriteLocalizedString(value, CompressSigned);
  EXPECT_EQ(Written(raw), (Bytes{0x01, 0x01}));
  EXPECT_EQ(CalculateLocalizedStringSize(value, CompressSigned), 2);

  const Bytes bytes = {0x00, 'h', 'i', 0x00, 0x81, 0x01};
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  LocalizedString back;
  back.kind = 7;
  ASSERT_TRUE(in.ReadLocalizedString(back, CompressNone));
  EXPECT_EQ(back.kind, 0);
  EXPECT_STREQ(back.text, "hi");
  // A kind without its text fails as a whole.
  EXPECT_FALSE(in.ReadLocalizedString(back, CompressNone));
}

} // namespace
