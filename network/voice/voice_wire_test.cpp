#include "network/voice/voice_wire.h"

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
