#include <functional>

#include <gtest/gtest.h>

#include "network/component/network_component.h"
#include "network/messages/network_message_format.h"
#include "network/payload/message_formats.h"
#include "network/payload/network_message_queue.h"
#include "network/payload/payload_test_objects.h"
#include "testing/recording_log.h"

namespace {

// Fills 70 records that each hold one reference of a shared counted thing, then checks that
// growth, capacity changes, shrinking, clearing and destruction keep or release exactly the
// references of the records they keep or drop. `holders` answers the thing's count besides the
// test's own reference.
template <class Record>
void CheckRecordArray(const std::function<void(Record &)> &fill,
                      const std::function<int32_t()> &holders) {
  {
    AutoArray<Record> records;
    const struct {
      int32_t count, capacity;
    } growth[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {70, 96}};
    for (const auto &step : growth) {
      while (records.Size() < step.count)
        fill(records[records.Append()]);
      EXPECT_EQ(records.Capacity(), step.capacity) << "after " << step.count;
    }
    EXPECT_EQ(holders(), 70);
    records.Reserve(80, 200);
    EXPECT_EQ(records.Capacity(), 96) << "enough room: nothing moves";
    records.Reserve(120, 128);
    EXPECT_EQ(records.Capacity(), 128);
    EXPECT_EQ(holders(), 70) << "moving the storage keeps every reference";
    records.Realloc(50);
    EXPECT_EQ(holders(), 50) << "a capacity below the count releases the items cut off";
    records.Resize(10);
    EXPECT_EQ(holders(), 10);
    records.Clear();
    EXPECT_EQ(holders(), 0);
    EXPECT_EQ(records.Capacity(), 0) << "clearing frees the storage";
    for (int32_t i = 0; i < 5; ++i)
      fill(records[records.Append()]);
    EXPECT_EQ(holders(), 5);
  }
  EXPECT_EQ(holders(), 0) << "destruction releases every item";
}

TEST(NetworkItemRecords, ArraysOfCountedRecordsReleaseWhatTheyDrop) {
  InitMessageFormats();
  Ref<NetworkMessage> message = CreateNetworkMessage(24);
  auto messageHolders = [&] { return message->RefCounter() - 1; };
  {
    SCOPED_TRACE("send-queue records");
    CheckRecordArray<NetworkMessageQueueItem>(
        [&](NetworkMessageQueueItem &item) {
          item.type = 24;
          item.message = message;
        },
        messageHolders);
  }
  {
    SCOPED_TRACE("in-process records");
    CheckRecordArray<LocalMessage>(
        [&](LocalMessage &item) {
          item.from = 2;
          item.type = 24;
          item.message = message;
        },
        messageHolders);
  }
  {
    SCOPED_TRACE("message references");
    CheckRecordArray<Ref<NetworkMessage>>([&](Ref<NetworkMessage> &item) { item = message; },
                                          messageHolders);
  }
  {
    SCOPED_TRACE("object references");
    Ref<NetworkObject> object = new testkit::TestNetObject;
    CheckRecordArray<Ref<NetworkObject>>([&](Ref<NetworkObject> &item) { item = object; },
                                         [&] { return object->RefCounter() - 1; });
  }
  const RefString name("item");
  auto nameHolders = [&] { return name.GetRefCount() - 1; };
  {
    SCOPED_TRACE("format items");
    CheckRecordArray<NetworkMessageFormatItem>(
        [&](NetworkMessageFormatItem &item) { item.name = name; }, nameHolders);
  }
  {
    SCOPED_TRACE("strings");
    CheckRecordArray<RefString>([&](RefString &item) { item = name; }, nameHolders);
  }
  {
    SCOPED_TRACE("received files");
    CheckRecordArray<ReceivingFile>([&](ReceivingFile &item) { item.fileName = name; },
                                    nameHolders);
  }
  {
    SCOPED_TRACE("accepted keys");
    CheckRecordArray<AcceptedKeyRecord>([&](AcceptedKeyRecord &item) { item.name = name; },
                                        nameHolders);
  }
  message.Release();
  ReleaseMessageFormats();
}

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
