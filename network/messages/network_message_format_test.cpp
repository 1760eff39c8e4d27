#include "network/messages/network_message_format.h"

#include <gtest/gtest.h>

#include "testing/recording_log.h"

namespace {

// Stand-in accessors: binding only records them, it never calls them.
void *FirstMember(NetworkMessage &) { return nullptr; }
void *SecondMember(NetworkMessage &) { return nullptr; }

TEST(NetworkMessageFormat, AddAppendsUnboundItemsInOrder) {
  NetworkMessageFormat format;
  EXPECT_EQ(format.Add("ammo", DataInt, CompressUnsigned), 0);
  EXPECT_EQ(format.Add("position", DataVector, CompressPosition), 1);
  EXPECT_EQ(format.Add("", DataString, CompressSigned), 2);
  ASSERT_EQ(format.NItems(), 3);
  EXPECT_STREQ(format.GetItem(0).name, "ammo");
  EXPECT_EQ(format.GetItem(1).defValue.GetType(), DataVector);
  EXPECT_EQ(format.GetItem(1).defValue.GetCompression(), CompressPosition);
  EXPECT_TRUE(format.GetItem(2).name.IsNull());
  for (int32_t i = 0; i < format.NItems(); ++i) {
    EXPECT_FALSE(format.GetItem(i).defValue.HasStorage());
    EXPECT_FALSE(format.GetItem(i).member.IsBound());
  }
}

TEST(NetworkMessageFormat, BindingFindsTheFirstNameWithoutRegardToCase) {
  testkit::RecordingLog log;
  NetworkMessageFormat format;
  format.Add("Target", DataRef, CompressNone);
  format.Add("target", DataRef, CompressNone);
  format.Add("", DataInt, CompressNone);
  format.SetItemOffset("TARGET", {FirstMember, DataRef, -1});
  EXPECT_EQ(format.GetItem(0).member.access, &FirstMember);
  EXPECT_EQ(format.GetItem(0).member.type, DataRef);
  EXPECT_FALSE(format.GetItem(1).member.IsBound());
  // The null name reads as the empty text.
  format.SetItemOffset("", {SecondMember, DataInt, -1});
  EXPECT_EQ(format.GetItem(2).member.access, &SecondMember);
  // No match: nothing changes, nothing is logged.
  format.SetItemOffset("missing", {SecondMember, DataInt, -1});
  EXPECT_FALSE(format.GetItem(1).member.IsBound());
  EXPECT_TRUE(log.Entries().empty());
}

TEST(NetworkMessageFormat, ClearAndResizeDestroyItemsWithTheirDefaults) {
  NetworkMessageFormat format;
  RefString text("shared default");
  const int32_t index = format.Add("name", DataString, CompressSigned);
  format.GetItem(index).defValue.Allocate();
  *format.GetItem(index).defValue.GetString() = text;
  format.Add("nested", DataObjectArray, CompressNone);
  format.GetItem(1).defValue.Allocate();
  *format.GetItem(1).defValue.GetNested() = 113;
  EXPECT_EQ(text.GetRefCount(), 2);
  format.ResizeItems(1);
  EXPECT_EQ(format.NItems(), 1);
  format.ResizeItems(3);
  EXPECT_EQ(format.GetItem(2).defValue.GetType(), DataNone);
  EXPECT_TRUE(format.GetItem(2).name.IsNull());
  format.Clear();
  EXPECT_EQ(format.NItems(), 0);
  EXPECT_EQ(text.GetRefCount(), 1);
  // An empty format is valid and can be built again.
  EXPECT_EQ(format.Add("again", DataBool, CompressNone), 0);
}

} // namespace
