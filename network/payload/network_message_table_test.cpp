#include <set>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/message_formats.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

class MessageTableTest : public ::testing::Test {
protected:
  void SetUp() override { InitMessageFormats(); }
  void TearDown() override { ReleaseMessageFormats(); }
};

// Every class answers its own size and its id, apart from the update classes, whose id travels
// beside the message; nothing here can be saved.
TEST_F(MessageTableTest, SizesIdsAndArchives) {
  std::set<int32_t> updates = {67,  69,  70,  73,  75,  82,  85,  87,  89,  91,
                               115, 116, 121, 122, 123, 124, 125, 127, 137, 140,
                               149, 150, 179, 202, 203, 225, 244, 246, 247, 268};
  for (int32_t id = 93; id <= 112; ++id)
    updates.insert(id);
  ASSERT_EQ(updates.size(), 50u);
  const std::set<int32_t> reserved = {205, 206, 207, 208, 226};
  const std::set<int32_t> savable = {10,  40,  41,  42,  43,  44,  45,  46,  83,  113, 142,
                                     178, 204, 213, 214, 215, 216, 217, 218, 223, 231, 232,
                                     235, 248, 249, 251, 253, 254, 255, 264, 265, 266};

  testkit::RecordingLog log;
  std::set<int32_t> answeringMinusOne;
  for (int32_t id = 0; id < NetworkMessageTypeCount; ++id) {
    SCOPED_TRACE(id);
    int64_t bytes = 0;
    Ref<NetworkMessage> message;
    {
      testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
      message = CreateNetworkMessage(id);
      bytes = counting.BytesAllocated();
    }
    if (reserved.count(id)) {
      EXPECT_TRUE(message.IsNull());
      continue;
    }
    ASSERT_TRUE(message.NotNull());
    EXPECT_EQ(message->GetObjectSize(), bytes);
    EXPECT_EQ(message->GetTime(), 0);
    EXPECT_EQ(message->GetSize(), 0);
    EXPECT_EQ(message->CanSerialize(), savable.count(id) == 1);
    if (message->GetNMType() == -1)
      answeringMinusOne.insert(id);
    else
      EXPECT_EQ(message->GetNMType(), id);
    EXPECT_EQ(message->CalculateError(*message), 0.0f);
    EXPECT_EQ(message->CalculateTimeError(*message, 1.0f), 0.0f);
  }
  EXPECT_EQ(answeringMinusOne, updates);
  EXPECT_EQ(log.Count(testkit::LogChannel::Debug), reserved.size());
  EXPECT_STREQ(GetMsgTypeName(205).Data(), "Type_205");
}

TEST_F(MessageTableTest, SerializeIsRefused) {
  testkit::RecordingLog log;
  Ref<NetworkMessage> message = CreateNetworkMessage(24);
  ParamArchive archive;
  EXPECT_EQ(message->Serialize(archive), 0);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Only selected NetworkMessages can be serialized!"});
}

} // namespace
