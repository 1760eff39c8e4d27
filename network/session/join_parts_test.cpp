#include "network/session/join_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "network/transport/net_message_pool.h"
#include "testing/recording_log.h"

namespace {

class JoinPartsTest : public testing::Test {
protected:
  void SetUp() override {
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
  }
  void TearDown() override {
    if (_ownPool)
      ExitNetMessagePool();
  }

  // A received part of `size` bytes of `fill` with the flags and serial.
  static Ref<NetMessage> Part(uint32_t size, uint16_t flags, uint32_t serial, char fill = 'p') {
    Ref<NetMessage> m = GetNetMessagePool()->NewMessage(size, nullptr);
    m->SetDataLength(size);
    std::memset(m->GetData(), fill, size);
    m->SetFlags(0, flags);
    NetWriteU32(m->GetHeader() + NetHeaderSerialOffset, serial);
    return m;
  }

  static std::string Text(NetMessage *m) {
    return std::string(reinterpret_cast<const char *>(m->GetData()), m->GetDataLength());
  }

  testkit::RecordingLog _log;
  bool _ownPool = false;
};

TEST_F(JoinPartsTest, TheLastPartCompletesTheMessage) {
  SplitPartList list;
  EXPECT_FALSE(AddSplitPart(list, Part(3, 0x8020, 1, 'a'), "Test"));
  EXPECT_FALSE(AddSplitPart(list, Part(2, 0x8020, 2, 'b'), "Test"));
  Ref<NetMessage> whole = AddSplitPart(list, Part(1, 0x8030, 3, 'c'), "Test");
  ASSERT_TRUE(whole);
  EXPECT_EQ(Text(whole), "aaabbc");
  EXPECT_EQ(whole->GetFlags(), 0x8000);
  EXPECT_EQ(whole->GetSerial(), 3u);
  EXPECT_FALSE(list.head);
  EXPECT_EQ(list.parts, 0u);
  EXPECT_EQ(_log.Count(testkit::LogChannel::Report), 0u);
}

// A last part alone is no message; an overlong list (parts or bytes) goes with one report, and
// so does the rest of its message, while the next message joins whole.
TEST_F(JoinPartsTest, OverlongListsAreDroppedWithTheirTail) {
  struct Case {
    const char *what;
    uint32_t parts;
    uint32_t partSize;
    const char *report;
  };
  const Case cases[] = {
      {"1,100 parts", 1100, 10, "Test: split message over 10250 bytes dropped"},
      {"over 1 MiB", 3, 600000, "Test: split message over 1200000 bytes dropped"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    _log.Clear();
    SplitPartList list;
    EXPECT_FALSE(AddSplitPart(list, Part(4, 0x0030, 1), "Test"));
    uint32_t serial = 2;
    for (uint32_t i = 0; i < c.parts; ++i)
      EXPECT_FALSE(AddSplitPart(list, Part(c.partSize, 0x0020, serial++), "Test"));
    // The tail of the dropped message.
    EXPECT_FALSE(AddSplitPart(list, Part(5, 0x0030, serial++), "Test"));
    EXPECT_FALSE(AddSplitPart(list, Part(2, 0x0020, serial++, 'x'), "Test"));
    Ref<NetMessage> whole = AddSplitPart(list, Part(1, 0x0030, serial++, 'y'), "Test");
    ASSERT_TRUE(whole);
    EXPECT_EQ(Text(whole), "xxy");
    const std::vector<std::string> reports = _log.Lines(testkit::LogChannel::Report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.report);
  }
}

TEST_F(JoinPartsTest, JoiningNothingGivesNothing) { EXPECT_FALSE(JoinParts(nullptr)); }

} // namespace
