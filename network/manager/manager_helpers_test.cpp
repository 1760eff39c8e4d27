#include "network/manager/manager_helpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/signatures/byte_block.h"
#include "network/component/network_identities.h"
#include "network/component/network_seams.h"
#include "network/component/test_components.h"
#include "network/manager/network_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/file_transfer.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/pending_identity.h"
#include "network/payload/session_messages.h"
#include "network/payload/signature_messages.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

TEST(PositionDistanceFactorTest, WeightsByDistance) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *name;
    Vector3 point;
    float factor;
  } cases[] = {
      {"at the position", Vector3(10, 5, -3), 1.0f},
      {"exactly 20 m", Vector3(30, 5, -3), 1.0f},
      {"40 m", Vector3(10, 45, -3), 0.25f},
      {"200 m", Vector3(10, 5, 197), 0.01f},
      {"no position", Vector3(NoPositionX, 0, 0), 1.0f},
      {"no position near the object", Vector3(NoPositionX, 5, -3), 1.0f},
      {"a NaN coordinate", Vector3(10, nan, -3), 1.0f},
      {"a NaN x", Vector3(nan, 5, -3), 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(PositionDistanceFactor(Vector3(10, 5, -3), c.point), c.factor);
  }
  // A NaN object position is unknown too, never a weight of 0.
  EXPECT_FLOAT_EQ(PositionDistanceFactor(Vector3(nan, 0, 0), Vector3(0, 0, 0)), 1.0f);
}

class IdentityServer : public NetworkServer {
public:
  IdentityServer() : NetworkServer(nullptr, RefString(), RefString(), 0, 2302) {}
  PlayerIdentity &Add(int32_t dpnid, int32_t number, const char *name) {
    PlayerIdentity &identity = _identities[_identities.Append()];
    identity.dpnid = dpnid;
    identity.playerid = number;
    identity.name = name;
    return identity;
  }
};

TEST(IdentityLookupTest, FirstMatchByIdOrByNumber) {
  IdentityServer server;
  server.Add(10, 3, "first");
  server.Add(11, 10, "other");
  server.Add(10, 4, "second");
  ASSERT_NE(server.FindIdentity(10), nullptr);
  EXPECT_STREQ(server.FindIdentity(10)->name.Data(), "first");
  EXPECT_EQ(server.FindIdentity(3), nullptr);

  // By the player number the server gave, not by the transport id.
  ASSERT_NE(server.FindIdentityByNumber(10), nullptr);
  EXPECT_STREQ(server.FindIdentityByNumber(10)->name.Data(), "other");
  ASSERT_NE(server.FindIdentityByNumber(4), nullptr);
  EXPECT_STREQ(server.FindIdentityByNumber(4)->name.Data(), "second");
  EXPECT_EQ(server.FindIdentityByNumber(11), nullptr);
}

FileSignatureAnswerMessage Answer(int32_t version, const std::string &data) {
  FileSignatureAnswerMessage answer;
  answer.signature.version = version;
  if (!data.empty()) {
    EXPECT_TRUE(answer.dataToHash.Assign(data.data(), int32_t(data.size())));
  }
  return answer;
}

std::string Head(int32_t size) {
  std::string head;
  for (int32_t i = 0; i < size; i++)
    head += char('A' + i % 26);
  return head;
}

TEST(RecordReaderTest, TextAfterTheHeader) {
  struct Case {
    const char *name;
    int32_t version;
    std::string data;
    bool hasText;
    const char *text;
  } cases[] = {
      {"version 1 with exactly 20 bytes", 1, Head(20), false, ""},
      {"version 1 with 21 bytes", 1, Head(20) + "x", true, "x"},
      {"version 1 stops at a zero", 1, Head(20) + std::string("pre\0fix", 7), true, "pre"},
      {"version 1 starting with a zero", 1, Head(20) + std::string("\0x", 2), false, ""},
      {"version 2 with 40 bytes", 2, Head(40), false, ""},
      {"version 2 with 44 bytes", 2, Head(40) + std::string("ab\0d", 4), true, "ab"},
      {"version 2 ends at the data's end", 2, Head(40) + "abcd", true, "abcd"},
      {"another version", 3, Head(60), false, ""},
      {"no data", 1, "", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FileSignatureAnswerMessage answer = Answer(c.version, c.data);
    const RefString text = ReadRecordText(answer);
    EXPECT_EQ(text.NotNull(), c.hasText);
    EXPECT_STREQ(text.Data(), c.text);
  }
}

TEST(RecordReaderTest, HeaderReplacesTheBufferOnlyForLongRecords) {
  ByteBlock buffer;
  ASSERT_TRUE(buffer.Assign("old", 3));
  const uint8_t *old = buffer.Data();
  for (const FileSignatureAnswerMessage &shortRecord :
       {Answer(1, Head(20)), Answer(2, Head(40)), Answer(3, Head(60)), Answer(1, "")}) {
    EXPECT_EQ(ReadRecordHeader(shortRecord, buffer), nullptr);
    EXPECT_EQ(buffer.Data(), old);
    EXPECT_EQ(buffer.Size(), 3);
  }
  // The old storage is freed (the sanitizers see a leak otherwise).
  const uint8_t *header = ReadRecordHeader(Answer(1, Head(21)), buffer);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header, buffer.Data());
  ASSERT_EQ(buffer.Size(), 20);
  EXPECT_EQ(std::memcmp(buffer.Data(), Head(20).data(), 20), 0);

  header = ReadRecordHeader(Answer(2, "0123456789abcdefghij" + Head(21)), buffer);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(buffer.Size(), 20);
  EXPECT_EQ(std::memcmp(buffer.Data(), "0123456789abcdefghij", 20), 0);
}

TEST(RecordReaderTest, AddIfNotEmpty) {
  AutoArray<RefString> list;
  AddIfNotEmpty(RefString(), list);
  AddIfNotEmpty(RefString(""), list);
  AddIfNotEmpty(RefString("a"), list);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_STREQ(list[0].Data(), "a");
}

// Where this code meets the payloads and the identities built beside the component.
class MeetingPointTest : public ::testing::Test {
protected:
  MeetingPointTest() : component(nullptr, true) { SetInstanceTempNumber(0); }

  testkit::ScopedWorkingDir work;
  FileServerST fileServer;
  InstalledTestServer installed{fileServer};
  testkit::FakeClock clock;
  testkit::InstalledFormats formats;
  testkit::RecordingLog log;
  testkit::TestComponent component;
};

TEST_F(MeetingPointTest, AWantedFilesAnswerReachesTheIdentitysRecipient) {
  ASSERT_TRUE(work.Dir().Write("tmp0/players/joe/face.paa", std::string(462, 'f')));
  ASSERT_TRUE(work.Dir().Write("tmp0/players/joe/sound/long.ogg", std::string(463, 's')));
  ASSERT_TRUE(work.Dir().Write("tmp0/players/joe/sound/empty.ogg", ""));
  for (int32_t dpnid : {5, 6, 7})
    component.GetIdentities()[component.GetIdentities().Append()].dpnid = dpnid;
  PlayerIdentity joe;
  joe.dpnid = 9;
  joe.name = "Joe";
  joe.face = "custom";
  PendingIdentity pending(joe, nullptr, false, RefString(), component, nullptr);
  ASSERT_EQ(pending.GetFiles().Size(), 3);

  // Player 5 wants the 462-byte file, 6 the 463-byte one, 7 the empty one.
  const int32_t sizes[] = {462, 463, 0};
  const int64_t pieces[] = {1, 2, 0};
  for (int32_t k = 0; k < 3; k++) {
    SCOPED_TRACE(sizes[k]);
    CustomFilesWantedMessage answer;
    answer.player = 9;
    for (int32_t i = 0; i < pending.GetFiles().Size(); i++)
      if (pending.GetFiles()[i].len == sizes[k])
        answer.filesWanted.Add(i);
    ASSERT_EQ(answer.filesWanted.Size(), 1);
    Ref<NetworkMessage> message = CreateNetworkMessage(CustomFilesWantedMessage::TypeId);
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(answer.TransferMsg(sending), 0);
    CustomFilesWantedMessage received;
    NetworkMessageContext receiving(message.GetRef(), &component, false);
    ASSERT_EQ(received.TransferMsg(receiving), 0);
    pending.SetFilesWanted(5 + k, received.filesWanted);

    const CustomFilesRecipient &recipient = pending.GetRecipients()[k];
    EXPECT_EQ(recipient.dpnid, 5 + k);
    EXPECT_EQ(recipient.state, RecipientSending);
    EXPECT_EQ(recipient.totalPieces, pieces[k]);
    EXPECT_EQ(recipient.sentPieces, 0);
  }
}

TEST_F(MeetingPointTest, MissionParamsWithAnEmptyArrayTransferAnEmptyArray) {
  MissionParamsMessage params;
  params.param1 = 2.5f;
  params.updateOnly = true;
  Ref<NetworkMessage> message = CreateNetworkMessage(MissionParamsMessage::TypeId);
  auto &plain = static_cast<NetworkMessageMissionParams &>(*message);
  plain.paramsArray.Add(9.0f);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  ASSERT_EQ(params.TransferMsg(sending), 0);
  EXPECT_EQ(plain.paramsArray.Size(), 0);

  MissionParamsMessage received;
  received.paramsArray.Add(7.0f);
  NetworkMessageContext receiving(message.GetRef(), &component, false);
  ASSERT_EQ(received.TransferMsg(receiving), 0);
  EXPECT_EQ(received.paramsArray.Size(), 0);
  EXPECT_FLOAT_EQ(received.param1, 2.5f);
  EXPECT_TRUE(received.updateOnly);
}

} // namespace
