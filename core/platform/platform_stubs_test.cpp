#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "core/platform/clipboard.h"
#include "core/platform/keep_alive.h"

namespace {

TEST(Clipboard, AlwaysEmpty) {
  CopyToClipboard("text");
  CopyToClipboardWide(L"text");
  EXPECT_TRUE(GetClipboardText().IsNull());
  EXPECT_TRUE(GetClipboardText().IsNull());
  EXPECT_EQ(GetClipboardTextWide(), nullptr);
}

class RecordingAlive : public GlobalAliveInterface {
public:
  void Alive() override { ++alive; }
  int AddCallback(void (*function)()) override {
    added.push_back(function);
    return static_cast<int>(added.size()) - 1;
  }
  bool RemoveCallback(void (*function)()) override {
    removed.push_back(function);
    return true;
  }
  int alive = 0;
  std::vector<void (*)()> added, removed;
};

void Callback() {}

TEST(GlobalAlive, ForwardsToTheCurrentObject) {
  GlobalAliveInterface *base = GetGlobalAliveInterface();
  GlobalAlive(); // the base does nothing
  RegisterGlobalAliveCallback(Callback);
  RecordingAlive recording;
  SetGlobalAliveInterface(&recording);
  GlobalAlive();
  GlobalAlive();
  RegisterGlobalAliveCallback(Callback);
  UnregisterGlobalAliveCallback(Callback);
  SetGlobalAliveInterface(nullptr);
  GlobalAlive();
  EXPECT_EQ(GetGlobalAliveInterface(), base);
  EXPECT_EQ(recording.alive, 2);
  EXPECT_EQ(recording.added, (std::vector<void (*)()>{Callback}));
  EXPECT_EQ(recording.removed, (std::vector<void (*)()>{Callback}));
}

TEST(KeepAlive, HooksDoNothingAndTheRecordStaysClear) {
  KeepAliveStart(GKeepAliveRecord);
  KeepAliveTimeout(GKeepAliveRecord, 900000);
  KeepAliveNotify(GKeepAliveRecord);
  EXPECT_EQ(GKeepAliveRecord.flag, 0);
  EXPECT_EQ(GKeepAliveRecord.block, nullptr);
  ReleaseKeepAliveRecord();
  EXPECT_EQ(GKeepAliveRecord.block, nullptr);
}

} // namespace
