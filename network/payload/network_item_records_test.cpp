#include <gtest/gtest.h>

#include "network/component/network_component.h"
#include "network/payload/message_formats.h"
#include "network/payload/network_message_queue.h"
#include "testing/recording_log.h"

namespace {

TEST(NetworkItemRecords, ReceivingFilesAddAndDelete) {
  testkit::RecordingLog log;
  AutoArray<ReceivingFile> files;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t index = files.Append();
    EXPECT_EQ(index, i);
    EXPECT_STREQ(files[index].fileName.Data(), "");
    EXPECT_EQ(files[index].receivedParts.Size(), 0);
    EXPECT_EQ(files[index].data.Size(), 0);
    EXPECT_EQ(files[index].bytesReceived, 0);
    files[index].fileName = i == 0 ? "a" : i == 1 ? "b" : "c";
    files[index].data.Add(uint8_t(i));
  }
  const struct {
    int32_t index;
    int32_t n;
  } refused[] = {{-1, 1}, {2, 2}, {3, 1}};
  for (const auto &c : refused) {
    SCOPED_TRACE(c.index);
    log.Clear();
    files.Delete(c.index, c.n);
    EXPECT_EQ(files.Size(), 3);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
              std::vector<std::string>{"Array index out of range"});
  }
  files.Delete(0, 2);
  ASSERT_EQ(files.Size(), 1);
  EXPECT_STREQ(files[0].fileName.Data(), "c");
  EXPECT_EQ(files[0].data[0], 2);
}

TEST(NetworkItemRecords, AcceptedKeysOwnTheirContent) {
  AutoArray<AcceptedKeyRecord> keys;
  for (int32_t i = 0; i < 40; ++i) {
    AcceptedKeyRecord &key = keys[keys.Append()];
    key.name = "key";
    const uint8_t bytes[] = {uint8_t(i), 1, 2};
    key.content.Assign(bytes, 3);
  }
  EXPECT_EQ(keys[39].content.Data()[0], 39);
  keys.Clear();
  EXPECT_EQ(keys.Size(), 0);
}

TEST(NetworkItemRecords, MessageQueueIsTheAggregate) {
  InitMessageFormats();
  {
    NetworkMessageQueue queue;
    EXPECT_EQ(queue.GetNMType(NMCCreate), 3);
    Ref<NetworkMessage> message = CreateNetworkMessage(24);
    NetworkMessageQueueItem &item = queue[queue.Append()];
    item.type = 24;
    item.message = message;
    EXPECT_EQ(message->RefCounter(), 2);
    NetworkMessageContext context(nullptr, nullptr, true);
    EXPECT_EQ(queue.TransferMsg(context), 0);
    queue.Clear();
    EXPECT_EQ(message->RefCounter(), 1);
  }
  ReleaseMessageFormats();
}

} // namespace
