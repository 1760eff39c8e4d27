#include "network/session/session_messages.h"

#include <cstdlib>
#include <cstring>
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

// True when the reader of the message kind in `name` accepts `data`.
bool Accepts(const std::string &name, const Bytes &data) {
  const uint8_t *p = data.data();
  const size_t n = data.size();
  if (name == "enum_request.bin") {
    EnumRequest m{};
    return ReadEnumRequest(p, n, m);
  }
  if (name == "session_description.bin") {
    SessionDescription m{};
    return ReadSessionDescription(p, n, m);
  }
  if (name == "connect_request.bin") {
    ConnectRequest m{};
    return ReadConnectRequest(p, n, m);
  }
  if (name == "connect_reply.bin") {
    ConnectReply m{};
    return ReadConnectReply(p, n, m);
  }
  if (name == "player_query.bin") {
    PlayerQuery m{};
    return ReadPlayerQuery(p, n, m);
  }
  if (name == "kick_empty.bin" || name == "kick_text.bin") {
    KickMessage m{};
    return ReadKickMessage(p, n, m);
  }
  return ReadDestroyPlayerMessage(p, n);
}

// Reads the message in `data` and writes it back.
Bytes RoundTrip(const std::string &name, const Bytes &data) {
  uint8_t out[KickMessageHeaderSize + KickTextMax] = {};
  size_t size = 0;
  const uint8_t *p = data.data();
  const size_t n = data.size();
  if (name == "enum_request.bin") {
    EnumRequest m{};
    EXPECT_TRUE(ReadEnumRequest(p, n, m));
    size = WriteEnumRequest(m, out);
  } else if (name == "session_description.bin") {
    SessionDescription m{};
    EXPECT_TRUE(ReadSessionDescription(p, n, m));
    size = WriteSessionDescription(m, out);
  } else if (name == "connect_request.bin") {
    // The name fills its field without a NUL: our writer always terminates, so only the
    // other fields go round.
    ConnectRequest m{};
    EXPECT_TRUE(ReadConnectRequest(p, n, m));
    m.name[39] = '\0';
    size = WriteConnectRequest(m, out);
    Bytes expected = data;
    expected[8 + 39] = 0;
    EXPECT_EQ(Bytes(out, out + size), expected);
    return data;
  } else if (name == "connect_reply.bin") {
    ConnectReply m{};
    EXPECT_TRUE(ReadConnectReply(p, n, m));
    size = WriteConnectReply(m, out);
  } else if (name == "player_query.bin") {
    PlayerQuery m{};
    EXPECT_TRUE(ReadPlayerQuery(p, n, m));
    size = WritePlayerQuery(m, out);
  } else if (name == "kick_empty.bin" || name == "kick_text.bin") {
    KickMessage m{};
    EXPECT_TRUE(ReadKickMessage(p, n, m));
    size = WriteKickMessage(m.reason, m.text, out);
  } else {
    EXPECT_TRUE(ReadDestroyPlayerMessage(p, n));
    size = WriteDestroyPlayerMessage(out);
  }
  return Bytes(out, out + size);
}

const char *const FixtureNames[] = {
    "enum_request.bin", "session_description.bin", "connect_request.bin", "connect_reply.bin",
    "player_query.bin", "kick_empty.bin",          "kick_text.bin",       "destroy_player.bin",
};

// The committed fixtures are what the independent generator writes; each reads and writes
// back byte for byte, and one byte short or long is refused.
TEST(SessionMessages, FixturesMatchTheGeneratorAndRoundTrip) {
  const std::string folder = testkit::FixturePath("network/session");
  testkit::TempDir temp;
  const std::string command =
      "python3 " + folder + "/../../../../network/session/make_session_fixtures.py " + temp.Path();
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char *name : FixtureNames) {
    SCOPED_TRACE(name);
    const std::string made = temp.Read(name);
    const Bytes committed = ReadBytes(folder + "/" + name);
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(Bytes(made.begin(), made.end()), committed);
    EXPECT_EQ(RoundTrip(name, committed), committed);
    Bytes shorter(committed.begin(), committed.end() - 1);
    Bytes longer = committed;
    longer.push_back(0);
    EXPECT_FALSE(Accepts(name, shorter));
    EXPECT_FALSE(Accepts(name, longer));
    Bytes foreign = committed;
    foreign[0] ^= 1;
    EXPECT_FALSE(Accepts(name, foreign));
  }
}

// Hand-made bytes, both directions.
TEST(SessionMessages, WireGoldens) {
  struct Case {
    const char *what;
    Bytes bytes;
    Bytes written;
  };
  uint8_t out[KickMessageHeaderSize + KickTextMax] = {};
  std::vector<Case> cases;
  {
    const size_t n = WriteConnectReply(ConnectReply{ConnectBadPassword, 0}, out);
    cases.push_back(
        {"reply", {0x7E, 0x1A, 0xA5, 0xAA, 1, 0, 0, 0, 0, 0, 0, 0}, Bytes(out, out + n)});
  }
  {
    const size_t n = WritePlayerQuery(PlayerQuery{int32_t(0xFFFFFFFF)}, out);
    cases.push_back(
        {"query", {0xEC, 0x44, 0x10, 0x11, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes(out, out + n)});
  }
  {
    const size_t n = WriteKickMessage(3, "", out);
    cases.push_back(
        {"kick empty", {0xA1, 0x14, 0x78, 0x77, 3, 0, 0, 0, 0, 0, 0, 0}, Bytes(out, out + n)});
  }
  {
    const size_t n = WriteKickMessage(-2, "abcdefghij", out);
    cases.push_back({"kick text",
                     {0xA1, 0x14, 0x78, 0x77, 0xFE, 0xFF, 0xFF, 0xFF, 10,  0,   0,
                      0,    'a',  'b',  'c',  'd',  'e',  'f',  'g',  'h', 'i', 'j'},
                     Bytes(out, out + n)});
  }
  {
    const size_t n = WriteDestroyPlayerMessage(out);
    cases.push_back({"destroy", {0x72, 0x50, 0xD1, 0xDD}, Bytes(out, out + n)});
  }
  {
    const size_t n = WriteEnumRequest(EnumRequest{0x25252525}, out);
    cases.push_back(
        {"enum", {0xAE, 0x91, 0xE1, 0xEE, 0x25, 0x25, 0x25, 0x25}, Bytes(out, out + n)});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.bytes);
  }
  ConnectReply reply{};
  ASSERT_TRUE(ReadConnectReply(cases[0].bytes.data(), 12, reply));
  EXPECT_EQ(reply.status, 1);
  KickMessage kick{};
  ASSERT_TRUE(ReadKickMessage(cases[3].bytes.data(), 22, kick));
  EXPECT_EQ(kick.reason, -2);
  EXPECT_STREQ(kick.text, "abcdefghij");
  ASSERT_TRUE(ReadKickMessage(cases[2].bytes.data(), 12, kick));
  EXPECT_EQ(kick.length, 0u);
  EXPECT_STREQ(kick.text, "");
}

// The proposed id sits unaligned at 178; a name without NUL stops at its field, the password
// never joins it; the description's offsets and its 352-byte prefix.
TEST(SessionMessages, FieldsStayInTheirPlaces) {
  const std::string folder = testkit::FixturePath("network/session");
  const Bytes request = ReadBytes(folder + "/connect_request.bin");
  ConnectRequest r{};
  ASSERT_TRUE(ReadConnectRequest(request.data(), request.size(), r));
  EXPECT_EQ(std::string(r.name), std::string(40, 'N'));
  EXPECT_STREQ(r.password, "secret");
  EXPECT_STREQ(r.mods, "mods");
  EXPECT_EQ(r.applicationKey, 0x25252525u);
  EXPECT_EQ(r.actualVersion, 196);
  EXPECT_EQ(r.requiredVersion, 195);
  EXPECT_EQ(r.flags, ConnectRequestLocalClient);
  EXPECT_EQ(r.playerId, 0x01020304);
  EXPECT_EQ(request[178], 0x04);
  EXPECT_EQ(request[181], 0x01);

  const Bytes full = ReadBytes(folder + "/session_description.bin");
  SessionDescription d{};
  ASSERT_TRUE(ReadSessionDescription(full.data(), full.size(), d));
  EXPECT_STREQ(d.name, "Training server");
  EXPECT_STREQ(d.info1, "1.96");
  EXPECT_EQ(d.infoNumber, 33);
  EXPECT_STREQ(d.info2, "STR_EVERON");
  EXPECT_STREQ(d.info3, "island");
  EXPECT_EQ(d.gameState, 7u);
  EXPECT_EQ(d.maxPlayers, 10);
  EXPECT_EQ(d.sessionFlags, 2);
  EXPECT_EQ(d.port, 2302);
  EXPECT_EQ(d.players, 3);
  EXPECT_EQ(d.serial, 0x01020304u);
  EXPECT_STREQ(d.mods, "mods;extra");
  EXPECT_EQ(d.equalModRequired, 1);
  EXPECT_EQ(d.value1, -1);
  EXPECT_EQ(d.value2, 100);
  EXPECT_EQ(d.value4, 0x7FFFFFFF);

  SessionDescription prefix{};
  ASSERT_TRUE(ReadSessionDescription(full.data(), SessionDescriptionShortSize, prefix));
  EXPECT_EQ(prefix.serial, d.serial);
  EXPECT_STREQ(prefix.mods, "");
  EXPECT_FALSE(ReadSessionDescription(full.data(), SessionDescriptionShortSize + 1, prefix));

  // A text filling its field reads whole and terminated, whatever follows.
  Bytes filled = full;
  std::memset(filled.data() + 4, 'x', 256);
  ASSERT_TRUE(ReadSessionDescription(filled.data(), filled.size(), d));
  EXPECT_EQ(std::string(d.name), std::string(256, 'x'));
}

// The kick text is cut to 1,023 bytes; a longer announced text, or a length that disagrees with
// the payload, is refused.
TEST(SessionMessages, KickTextLimits) {
  const std::string longText(2000, 'k');
  uint8_t out[KickMessageHeaderSize + KickTextMax] = {};
  EXPECT_EQ(WriteKickMessage(0, longText.c_str(), out), 1035u);
  KickMessage kick{};
  ASSERT_TRUE(ReadKickMessage(out, 1035, kick));
  EXPECT_EQ(kick.length, 1023u);

  Bytes big(12 + 1024, 'k');
  const uint8_t header[] = {0xA1, 0x14, 0x78, 0x77, 0, 0, 0, 0, 0x00, 0x04, 0, 0};
  std::memcpy(big.data(), header, sizeof header);
  EXPECT_FALSE(ReadKickMessage(big.data(), big.size(), kick));
  const uint8_t lying[] = {0xA1, 0x14, 0x78, 0x77, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(ReadKickMessage(lying, sizeof lying, kick));
  EXPECT_EQ(ControlMagicOf(lying, 3), 0u);
  EXPECT_EQ(ControlMagicOf(lying, 4), KickMessageMagic);
}

} // namespace
