#include "network/voice/voice_wire.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Folder() { return testkit::FixturePath("network/voice"); }

const char *const ControlNames[] = {"control_type1.bin", "control_type4.bin", "control_type5.bin",
                                    "control_type6.bin", "control_type7.bin", "control_type8.bin"};
const char *const PacketNames[] = {"voice_no_records.bin", "voice_three_records.bin",
                                   "special_keepalive.bin", "special_probe.bin",
                                   "special_answer.bin"};

TEST(VoiceWire, FixturesAreWhatTheIndependentGeneratorWrites) {
  testkit::TempDir temp;
  const std::string command =
      "python3 " + Folder() + "/../../../../network/voice/make_voice_fixtures.py " + temp.Path();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> names(std::begin(ControlNames), std::end(ControlNames));
  names.insert(names.end(), std::begin(PacketNames), std::end(PacketNames));
  names.push_back("voice_folded.bin");
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string made = temp.Read(name);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(Bytes(made.begin(), made.end()), ReadBytes(Folder() + "/" + name));
  }
}

Bytes RewritePacket(const Bytes &in, int32_t destination) {
  VoicePacketView view;
  const VoicePacketKind kind = ParseVoicePacket(in.data(), uint32_t(in.size()), view);
  Bytes out(4096);
  uint32_t written = 0;
  if (kind == VoicePacketKind::Special) {
    written = WriteVoiceSpecial(out.data(), uint32_t(out.size()), view.speakerId, view.special);
  } else if (kind == VoicePacketKind::Voice) {
    std::vector<VoiceRelayRecord> records;
    for (uint32_t i = 0; i < view.recordCount; ++i)
      records.push_back(GetVoiceRelayRecord(view, i));
    written = WriteVoicePacket(out.data(), uint32_t(out.size()), view, records.data(),
                               uint32_t(records.size()), destination);
  }
  out.resize(written);
  return out;
}

TEST(VoiceWire, ControlMessagesAndPacketsParseBackByteIdentical) {
  for (const char *name : ControlNames) {
    SCOPED_TRACE(name);
    const Bytes in = ReadBytes(Folder() + "/" + name);
    VoiceControlView view;
    ASSERT_TRUE(ParseVoiceControl(in.data(), uint32_t(in.size()), view));
    Bytes out(in.size() + 8);
    out.resize(WriteVoiceControl(out.data(), uint32_t(out.size()), view.playerId, view.type,
                                 view.payload, view.payloadLength));
    EXPECT_EQ(out, in);
    if (view.type == VoiceControlPacket) {
      const Bytes packet(view.payload, view.payload + view.payloadLength);
      EXPECT_EQ(RewritePacket(packet, 99), packet);
    }
  }
  struct Case {
    const char *name;
    VoicePacketKind kind;
    uint32_t records;
    int64_t special;
  };
  const Case cases[] = {
      {"voice_no_records.bin", VoicePacketKind::Voice, 0, 5},
      {"voice_three_records.bin", VoicePacketKind::Voice, 3, -3},
      {"special_keepalive.bin", VoicePacketKind::Special, 0, VoiceSpecialKeepAlive},
      {"special_probe.bin", VoicePacketKind::Special, 0, VoiceSpecialProbe},
      {"special_answer.bin", VoicePacketKind::Special, 0, VoiceSpecialProbeAnswer},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = ReadBytes(Folder() + "/" + c.name);
    VoicePacketView view;
    ASSERT_EQ(ParseVoicePacket(in.data(), uint32_t(in.size()), view), c.kind);
    EXPECT_EQ(view.recordCount, c.records);
    EXPECT_EQ(view.special, c.special);
    EXPECT_EQ(view.speakerId, 9);
    EXPECT_EQ(RewritePacket(in, 99), in);
  }
  const Bytes three = ReadBytes(Folder() + "/voice_three_records.bin");
  VoicePacketView view;
  ASSERT_EQ(ParseVoicePacket(three.data(), uint32_t(three.size()), view), VoicePacketKind::Voice);
  EXPECT_EQ(GetVoiceRelayRecord(view, 2).playerId, 300);
  EXPECT_EQ(GetVoiceRelayRecord(view, 2).channel, 0xC3);
}

TEST(VoiceWire, OneRecordForTheDestinationIsFolded) {
  const Bytes folded = ReadBytes(Folder() + "/voice_folded.bin");
  const Bytes plain = ReadBytes(Folder() + "/voice_no_records.bin");
  VoicePacketView view;
  ASSERT_EQ(ParseVoicePacket(plain.data(), uint32_t(plain.size()), view), VoicePacketKind::Voice);
  view.channel = 0x41;
  const VoiceRelayRecord record{10, 0x43};
  Bytes out(256);
  out.resize(WriteVoicePacket(out.data(), uint32_t(out.size()), view, &record, 1, 10));
  EXPECT_EQ(out, folded);
  // For anyone else the record stays.
  Bytes kept(256);
  kept.resize(WriteVoicePacket(kept.data(), uint32_t(kept.size()), view, &record, 1, 11));
  ASSERT_EQ(kept.size(), folded.size() + 8);
  EXPECT_EQ(kept.back(), 1);
}

TEST(VoiceWire, MalformedInputIsRefused) {
  const Bytes control = ReadBytes(Folder() + "/control_type8.bin");
  VoiceControlView view;
  EXPECT_FALSE(ParseVoiceControl(control.data(), 10, view));                           // short
  EXPECT_FALSE(ParseVoiceControl(control.data(), uint32_t(control.size() - 1), view)); // overrun
  Bytes relayed = control;
  relayed[0] = 0xC1, relayed[1] = 0x8F, relayed[2] = 0xDA, relayed[3] = 0xDA;
  EXPECT_FALSE(ParseVoiceControl(relayed.data(), uint32_t(relayed.size()), view));
  // A type-8 payload needs its 8 bytes.
  ASSERT_TRUE(ParseVoiceControl(control.data(), uint32_t(control.size()), view));
  int32_t addressee = 0, lost = 0;
  ASSERT_TRUE(ParseVoiceLinkLost(view, addressee, lost));
  EXPECT_EQ(addressee, 2);
  EXPECT_EQ(lost, 14);
  view.payloadLength = 7;
  EXPECT_FALSE(ParseVoiceLinkLost(view, addressee, lost));

  const Bytes probe = ReadBytes(Folder() + "/special_probe.bin");
  VoicePacketView packet;
  EXPECT_EQ(ParseVoicePacket(probe.data(), 16, packet), VoicePacketKind::TooShort);
  // The same 17 bytes with marker 1 are voice: the last byte is the count, and the voice data
  // no longer fits.
  Bytes marked = probe;
  marked[13] = 1;
  EXPECT_EQ(ParseVoicePacket(marked.data(), 17, packet), VoicePacketKind::ShortVoice);
  EXPECT_EQ(packet.recordCount, 0u);
  Bytes three = ReadBytes(Folder() + "/voice_three_records.bin");
  three.back() = 200; // records before the start
  EXPECT_EQ(ParseVoicePacket(three.data(), uint32_t(three.size()), packet),
            VoicePacketKind::BadRecords);
  Bytes longVoice = ReadBytes(Folder() + "/voice_no_records.bin");
  longVoice[15] = 14; // one byte more than there is
  EXPECT_EQ(ParseVoicePacket(longVoice.data(), uint32_t(longVoice.size()), packet),
            VoicePacketKind::ShortVoice);
}

} // namespace

namespace {

Bytes Flatten(int32_t count, const AutoArray<AutoArray<int32_t>> &cliques) {
  std::vector<int32_t> values{count};
  for (int32_t c = 0; c < cliques.Size(); ++c) {
    values.push_back(cliques[c].Size());
    for (int32_t k = 0; k < cliques[c].Size(); ++k)
      values.push_back(cliques[c][k]);
  }
  Bytes out(values.size() * 4);
  out.resize(
      WriteVoiceInts(out.data(), uint32_t(out.size()), values.data(), uint32_t(values.size())));
  return out;
}

TEST(VoiceWire, ReportsAndTopologiesReadBackAndStopAtThePayloadsEnd) {
  const Bytes report = ReadBytes(Folder() + "/control_type5.bin");
  VoiceControlView view;
  ASSERT_TRUE(ParseVoiceControl(report.data(), uint32_t(report.size()), view));
  AutoArray<int32_t> ids;
  ASSERT_TRUE(ReadVoicePeerReport(view.payload, view.payloadLength, ids));
  ASSERT_EQ(ids.Size(), 3);
  EXPECT_EQ(ids[0], 10);
  EXPECT_EQ(ids[2], 2);
  std::vector<int32_t> values{ids.Size()};
  values.insert(values.end(), ids.Data(), ids.Data() + ids.Size());
  Bytes written(values.size() * 4);
  WriteVoiceInts(written.data(), uint32_t(written.size()), values.data(), uint32_t(values.size()));
  EXPECT_EQ(written, Bytes(view.payload, view.payload + view.payloadLength));

  const Bytes topology = ReadBytes(Folder() + "/control_type6.bin");
  ASSERT_TRUE(ParseVoiceControl(topology.data(), uint32_t(topology.size()), view));
  int32_t count = 0;
  AutoArray<AutoArray<int32_t>> cliques;
  ASSERT_TRUE(ReadVoiceTopology(view.payload, view.payloadLength, count, cliques));
  EXPECT_EQ(count, -2); // a continuation
  ASSERT_EQ(cliques.Size(), 2);
  EXPECT_EQ(cliques[1].Size(), 3);
  EXPECT_EQ(Flatten(count, cliques), Bytes(view.payload, view.payload + view.payloadLength));

  // Cut short: only what is there is read; counts beyond the payload read nothing more.
  struct Case {
    const char *what;
    std::vector<int32_t> values;
    uint32_t dropBytes;
    bool readable;
    std::vector<std::vector<int32_t>> cliques;
  };
  const Case cases[] = {
      {"no count", {}, 0, false, {}},
      {"half a count", {5}, 2, false, {}},
      {"empty topology", {0}, 0, true, {}},
      {"clique cut short", {1, 4, 7, 8}, 0, true, {{7, 8}}},
      {"more cliques claimed", {3, 1, 7}, 0, true, {{7}}},
      {"negative member count", {2, -5, 1, 9}, 0, true, {{}, {9}}},
      {"huge counts", {0x7FFFFFFF, 0x7FFFFFFF, 1}, 0, true, {{1}}},
      {"lowest count", {int32_t(0x80000000u), 1, 4}, 1, true, {{}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes payload(c.values.size() * 4);
    WriteVoiceInts(payload.data(), uint32_t(payload.size()), c.values.data(),
                   uint32_t(c.values.size()));
    payload.resize(payload.size() - c.dropBytes);
    ASSERT_EQ(ReadVoiceTopology(payload.data(), uint32_t(payload.size()), count, cliques),
              c.readable);
    std::vector<std::vector<int32_t>> got;
    for (int32_t i = 0; i < cliques.Size(); ++i)
      got.emplace_back(cliques[i].Data(), cliques[i].Data() + cliques[i].Size());
    EXPECT_EQ(got, c.cliques);
    // The same bytes as a report: at most the count, at most what is there, none if negative.
    const bool report = ReadVoicePeerReport(payload.data(), uint32_t(payload.size()), ids);
    EXPECT_EQ(report, c.readable);
    if (report && !c.values.empty()) {
      const int64_t held = int64_t(payload.size() / 4) - 1;
      const int64_t expected = c.values[0] < 0 ? 0 : std::min<int64_t>(c.values[0], held);
      EXPECT_EQ(ids.Size(), expected);
    }
  }
}

} // namespace
