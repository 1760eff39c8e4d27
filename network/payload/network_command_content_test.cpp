// The command content codec: reads that run out of bytes, the known-answer contents of an
// independent generator (command_fixtures.py) written and read, the mission lists of codes 12
// and 27, and the generator against the committed files.
#include "network/payload/network_command_content.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/network_simple_object.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int value : values)
    bytes.push_back(uint8_t(value));
  return bytes;
}

std::vector<uint8_t> Written(const NetworkCommandContent::Writer &out) {
  return std::vector<uint8_t>(out.Bytes().Data(), out.Bytes().Data() + out.Bytes().Size());
}

std::string Text(const RefString &text) { return text.IsNull() ? "" : text.Data(); }

std::vector<uint8_t> ReadFixture(const char *name) {
  std::ifstream in(testkit::FixturePath(std::string("network_payload/") + name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  return std::vector<uint8_t>(data.begin(), data.end());
}

LocalizedString Localized(int kind, const char *text) {
  LocalizedString value;
  value.kind = kind;
  value.text = text;
  return value;
}

// The missions of the generator's lists.
AutoArray<NetworkMissionOffer> Missions() {
  AutoArray<NetworkMissionOffer> missions;
  NetworkMissionOffer &dawn = missions[missions.Append()];
  dawn.name = "co08_dawn";
  dawn.world = "island";
  dawn.gameType = "COOP";
  dawn.briefingName = Localized(0, "Dawn Patrol");
  dawn.type = 1;
  dawn.minPlayers = 2;
  dawn.maxPlayers = 8;
  dawn.bandwidthPerClient = 256000;
  dawn.briefingDescription = Localized(1, "STR_DAWN_DESC");
  dawn.respawn = 3;
  NetworkMissionOffer &hill = missions[missions.Append()];
  hill.name = "ctf_hill";
  hill.world = "desert";
  hill.gameType = "CTF";
  hill.briefingName = Localized(1, "STR_CTF_HILL");
  hill.type = 2;
  hill.minPlayers = -1;
  hill.maxPlayers = -1;
  hill.bandwidthPerClient = -1;
  hill.briefingDescription = Localized(0, "Hold the hill \xc3\xa9");
  hill.respawn = 0;
  return missions;
}

void ExpectSameListFields(const NetworkMissionOffer &got, const NetworkMissionOffer &expected) {
  EXPECT_EQ(Text(got.name), Text(expected.name));
  EXPECT_EQ(Text(got.world), Text(expected.world));
  EXPECT_EQ(Text(got.gameType), Text(expected.gameType));
  EXPECT_EQ(got.briefingName.kind, expected.briefingName.kind);
  EXPECT_EQ(Text(got.briefingName.text), Text(expected.briefingName.text));
  EXPECT_EQ(got.type, expected.type);
  EXPECT_EQ(got.minPlayers, expected.minPlayers);
  EXPECT_EQ(got.maxPlayers, expected.maxPlayers);
  EXPECT_EQ(got.bandwidthPerClient, expected.bandwidthPerClient);
}

TEST(NetworkCommandContent, ReadsThatRunOutGiveZerosAndStay) {
  {
    const std::vector<uint8_t> data = Bytes({0x02, 0x00, 0x00, 0x00});
    NetworkCommandContent::Reader in(data.data(), int32_t(data.size()));
    EXPECT_EQ(in.ReadInt(), 2);
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_EQ(in.ReadFloat(), 0.0f);
    EXPECT_EQ(in.ReadByte(), 0);
    EXPECT_TRUE(in.ReadString().IsNull());
    EXPECT_EQ(in.GetPos(), 4);
  }
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
    std::function<void(NetworkCommandContent::Reader &)> read;
    int32_t pos;
  };
  const Case cases[] = {
      {"text without its zero byte", Bytes({'a', 'b', 'c'}),
       [](NetworkCommandContent::Reader &in) { EXPECT_TRUE(in.ReadString().IsNull()); }, 0},
      {"empty text", Bytes({0, 'x'}),
       [](NetworkCommandContent::Reader &in) { EXPECT_TRUE(in.ReadString().GetLength() == 0); }, 1},
      {"text, then a cut one", Bytes({'h', 'i', 0, 'y', 'o'}),
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(Text(in.ReadString()), "hi");
         EXPECT_TRUE(in.ReadString().IsNull());
       },
       3},
      {"three bytes for an int", Bytes({1, 2, 3}),
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadInt(), 0); }, 0},
      {"three bytes for a float", Bytes({0, 0, 0x20}),
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadFloat(), 0.0f); }, 0},
      {"negative int", Bytes({0xFE, 0xFF, 0xFF, 0xFF}),
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadInt(), -2); }, 4},
      {"float 10", Bytes({0x00, 0x00, 0x20, 0x41}),
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadFloat(), 10.0f); }, 4},
      {"byte then nothing", Bytes({0xFF}),
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(in.ReadByte(), 0xFF);
         EXPECT_EQ(in.ReadByte(), 0);
       },
       1},
      {"localized text with a cut text", Bytes({1, 'S', 'T'}),
       [](NetworkCommandContent::Reader &in) {
         const LocalizedString text = in.ReadLocalized();
         EXPECT_EQ(text.kind, 1);
         EXPECT_TRUE(text.text.IsNull());
       },
       1},
      {"text bytes kept", Bytes({0xC3, 0xA9, '%', 's', 0}),
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(Text(in.ReadString()), "\xc3\xa9%s"); },
       5},
      {"no data",
       {},
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(in.ReadInt(), 0);
         EXPECT_TRUE(in.ReadString().IsNull());
       },
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkCommandContent::Reader in(c.data.data(), int32_t(c.data.size()));
    c.read(in);
    EXPECT_EQ(in.GetPos(), c.pos);
    EXPECT_LE(in.GetPos(), int32_t(c.data.size()));
  }
  NetworkCommandContent::Reader none(nullptr, 5);
  EXPECT_EQ(none.Left(), 0) << "no bytes, whatever the length says";
  EXPECT_EQ(none.ReadInt(), 0);
}

// Each known-answer content is what the writer makes of its values, and reads back as them.
TEST(NetworkCommandContent, KnownAnswersWriteAndRead) {
  struct Case {
    const char *file;
    std::function<void(NetworkCommandContent::Writer &)> write;
    std::function<void(NetworkCommandContent::Reader &)> read;
  };
  const Case cases[] = {
      {"login.bin", [](NetworkCommandContent::Writer &out) { out.WriteString("s3cret pass"); },
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(Text(in.ReadString()), "s3cret pass"); }},
      {"mission.bin",
       [](NetworkCommandContent::Writer &out) {
         out.WriteString("co08_dawn.island");
         out.WriteString("Veteran");
       },
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(Text(in.ReadString()), "co08_dawn.island");
         EXPECT_EQ(Text(in.ReadString()), "Veteran");
       }},
      {"monitor_ask.bin",
       [](NetworkCommandContent::Writer &out) { out.WriteFloat(NetCmdDefaultMonitorInterval); },
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadFloat(), 10.0f); }},
      {"monitor_report.bin",
       [](NetworkCommandContent::Writer &out) {
         NetworkMonitorReport report;
         report.framesPerSecond = 30.5f;
         report.memoryUsed = 123456789;
         report.receivedPerSecond = 1500.25f;
         report.sentPerSecond = 2048.0f;
         report.guaranteedQueued = 77;
         report.commonQueued = 88;
         report.Write(out);
       },
       [](NetworkCommandContent::Reader &in) {
         NetworkMonitorReport report;
         report.Read(in);
         EXPECT_EQ(report.framesPerSecond, 30.5f);
         EXPECT_EQ(report.memoryUsed, 123456789);
         EXPECT_EQ(report.receivedPerSecond, 1500.25f);
         EXPECT_EQ(report.sentPerSecond, 2048.0f);
         EXPECT_EQ(report.guaranteedQueued, 77);
         EXPECT_EQ(report.commonQueued, 88);
       }},
      {"vote_kick.bin",
       [](NetworkCommandContent::Writer &out) {
         out.WriteInt(NetCmdKick);
         out.WriteInt(42);
       },
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(in.ReadInt(), NetCmdKick);
         EXPECT_EQ(in.ReadInt(), 42);
       }},
      {"mission_list.bin",
       [](NetworkCommandContent::Writer &out) { WriteMissionList(out, Missions()); },
       [](NetworkCommandContent::Reader &in) {
         AutoArray<NetworkMissionOffer> got;
         got.Append();
         ReadMissionList(in, got);
         const AutoArray<NetworkMissionOffer> expected = Missions();
         ASSERT_EQ(got.Size(), 2);
         for (int32_t i = 0; i < 2; ++i)
           ExpectSameListFields(got[i], expected[i]);
         EXPECT_EQ(in.Left(), 0);
       }},
      {"mission_descriptions.bin",
       [](NetworkCommandContent::Writer &out) { WriteMissionDescriptions(out, Missions()); },
       [](NetworkCommandContent::Reader &in) {
         AutoArray<NetworkMissionOffer> got;
         got.Resize(2);
         ReadMissionDescriptions(in, got);
         EXPECT_EQ(got[0].briefingDescription.kind, 1);
         EXPECT_EQ(Text(got[0].briefingDescription.text), "STR_DAWN_DESC");
         EXPECT_EQ(got[0].respawn, 3);
         EXPECT_EQ(got[1].briefingDescription.kind, 0);
         EXPECT_EQ(Text(got[1].briefingDescription.text), "Hold the hill \xc3\xa9");
         EXPECT_EQ(got[1].respawn, 0);
       }},
      {"mission_descriptions_empty.bin",
       [](NetworkCommandContent::Writer &out) {
         WriteMissionDescriptions(out, AutoArray<NetworkMissionOffer>());
       },
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadInt(), 0); }},
      {"server_time.bin", [](NetworkCommandContent::Writer &out) { out.WriteInt(0x12345678); },
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadInt(), 0x12345678); }},
      {"lock.bin", [](NetworkCommandContent::Writer &out) { out.WriteByte(1); },
       [](NetworkCommandContent::Reader &in) { EXPECT_EQ(in.ReadByte(), 1); }},
      {"transfer_pacing.bin",
       [](NetworkCommandContent::Writer &out) {
         out.WriteInt(3);
         out.WriteInt(-4);
       },
       [](NetworkCommandContent::Reader &in) {
         EXPECT_EQ(in.ReadInt(), 3);
         EXPECT_EQ(in.ReadInt(), -4);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> fixture = ReadFixture(c.file);
    ASSERT_FALSE(fixture.empty());
    NetworkCommandContent::Writer out;
    c.write(out);
    EXPECT_EQ(Written(out), fixture);
    // Through a message's byte block, as the payload carries it.
    NetworkByteBuffer content;
    out.CopyTo(content);
    NetworkCommandContent::Reader in(content);
    c.read(in);
    EXPECT_EQ(in.GetPos(), int32_t(fixture.size()));
  }
}

TEST(NetworkCommandContent, MissionListsStopAtTheirEnds) {
  const AutoArray<NetworkMissionOffer> missions = Missions();
  NetworkCommandContent::Writer list;
  WriteMissionList(list, missions);
  const std::vector<uint8_t> bytes = Written(list);

  // A list followed by an empty name ends there; a cut record keeps zeros for what is missing.
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
    int32_t entries;
  };
  std::vector<uint8_t> terminated = bytes;
  terminated.push_back(0);
  terminated.push_back('x');
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
  const Case cases[] = {
      {"written", bytes, 2},
      {"empty name after", terminated, 2},
      {"cut in the second", cut, 2},
      {"nothing", {}, 0},
      {"name without zero byte", Bytes({'a', 'b'}), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkCommandContent::Reader in(c.data.data(), int32_t(c.data.size()));
    AutoArray<NetworkMissionOffer> got;
    ReadMissionList(in, got);
    ASSERT_EQ(got.Size(), c.entries);
    if (c.entries == 2)
      ExpectSameListFields(got[0], missions[0]);
    EXPECT_LE(in.GetPos(), int32_t(c.data.size()));
  }
  {
    NetworkCommandContent::Reader in(cut.data(), int32_t(cut.size()));
    AutoArray<NetworkMissionOffer> got;
    ReadMissionList(in, got);
    EXPECT_EQ(got[1].minPlayers, -1);
    EXPECT_EQ(got[1].maxPlayers, 0) << "cut off";
    EXPECT_EQ(got[1].bandwidthPerClient, 0) << "cut off";
  }

  // The writer stops before an entry without a name.
  AutoArray<NetworkMissionOffer> gap = Missions();
  gap[0].name = RefString();
  NetworkCommandContent::Writer none;
  WriteMissionList(none, gap);
  EXPECT_EQ(none.Bytes().Size(), 0);

  // Code 27 fills at most the entries the list holds, and nothing for a negative count.
  NetworkCommandContent::Writer descriptions;
  WriteMissionDescriptions(descriptions, missions);
  AutoArray<NetworkMissionOffer> one;
  one.Resize(1);
  NetworkCommandContent::Reader in(descriptions.Bytes().Data(), descriptions.Bytes().Size());
  ReadMissionDescriptions(in, one);
  ASSERT_EQ(one.Size(), 1);
  EXPECT_EQ(one[0].respawn, 3);
  const std::vector<uint8_t> negative = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 'a', 0});
  NetworkCommandContent::Reader negativeIn(negative.data(), int32_t(negative.size()));
  AutoArray<NetworkMissionOffer> two = Missions();
  ReadMissionDescriptions(negativeIn, two);
  EXPECT_EQ(two[0].respawn, 3);
  EXPECT_EQ(negativeIn.GetPos(), 4);
}

TEST(NetworkCommandContent, GeneratorReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(NETWORK_COMMAND_GENERATOR, "network_payload",
                                     {"login.bin", "mission.bin", "monitor_ask.bin",
                                      "monitor_report.bin", "vote_kick.bin", "mission_list.bin",
                                      "mission_descriptions.bin", "mission_descriptions_empty.bin",
                                      "server_time.bin", "lock.bin", "transfer_pacing.bin"});
}

} // namespace
