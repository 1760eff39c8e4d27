#include <string>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/platform/class_entry.h"
#include "network/messages/network_message.h"
#include "network/payload/message_formats.h"

namespace {

// A message that can be saved: "type" and "MsgBody" with one value, as the savable types do.
class SavableMessage : public NetworkMessage {
public:
  int32_t GetNMType() const override { return 113; }
  bool CanSerialize() const override { return true; }
  int32_t Serialize(ParamArchive &archive) override {
    ++calls;
    lastPass = archive.GetPass();
    if (failWith != 0)
      return failWith;
    int32_t type = GetNMType();
    if (archive.IsSaving())
      archive.Serialize("type", type, 1);
    ParamArchive body;
    if (!archive.OpenSubclass("MsgBody", body, false))
      return 0;
    body.Serialize("ammo", ammo, 1);
    archive.CloseSubclass(body);
    return 0;
  }

  int32_t ammo = 0;
  int32_t calls = 0;
  int32_t lastPass = -1;
  int32_t failWith = 0;
};

class NestedMessageArchiveTest : public configtest::ConfigTest {
protected:
  NestedMessageArchiveTest() {
    InstallParamClassDbHook();
    InitMessageFormats();
  }
  ~NestedMessageArchiveTest() override { ReleaseMessageFormats(); }

  static bool Has(ParamArchive &archive, const char *name) {
    ClassEntry *found = archive.GetEntryObject()->FindEntry(name);
    delete found;
    return found != nullptr;
  }
  // A saved archive holding the class "m" with the given "type" (none: -1) and an empty body.
  static void SaveStored(ParamArchiveSave &save, int32_t type) {
    ParamArchive child;
    ASSERT_TRUE(save.OpenSubclass("m", child, false));
    if (type != -1)
      child.Serialize("type", type, 1);
    ParamArchive body;
    ASSERT_TRUE(child.OpenSubclass("MsgBody", body, false));
    child.CloseSubclass(body);
    save.CloseSubclass(child);
  }
};

TEST_F(NestedMessageArchiveTest, SavingWritesTheMessagesOwnForm) {
  Ref<NetworkMessage> none;
  ParamArchiveSave save(2);
  EXPECT_EQ(save.Serialize("m", none, 1), 0);
  EXPECT_FALSE(Has(save, "m")) << "a null member writes nothing";

  Ref<SavableMessage> message = new SavableMessage;
  message->ammo = 17;
  Ref<NetworkMessage> member = message.GetRef();
  EXPECT_EQ(save.Serialize("late", member, 3), 0);
  EXPECT_FALSE(Has(save, "late")) << "below the member's version";
  EXPECT_EQ(message->calls, 0);
  EXPECT_EQ(save.Serialize("m", member, 1), 0);
  EXPECT_EQ(message->calls, 1);
  ASSERT_TRUE(Has(save, "m"));

  // Pass 2 of a load hands the archive to the message held, without making a new one.
  ParamArchiveLoad load(save);
  load.SetPass(2);
  ASSERT_EQ(load.Serialize("m", member, 1), 0);
  EXPECT_EQ(member.GetRef(), message.GetRef());
  EXPECT_EQ(message->calls, 2);
  EXPECT_EQ(message->lastPass, 2);
  EXPECT_EQ(load.Serialize("missing", member, 1), ParamArchive::NoEntryCode());
  message->failWith = 7;
  EXPECT_EQ(load.Serialize("m", member, 1), 7) << "the message's failure is returned";
}

TEST_F(NestedMessageArchiveTest, LoadingMakesOnlySavableMessagesOfTheMembersType) {
  struct Case {
    const char *what;
    int32_t stored;   // -1: no "type"
    int32_t expected; // the member's nested type, -1 for any
    const char *debugLine;
  } cases[] = {
      {"no type", -1, -1, nullptr},
      {"a type that cannot be saved", 24, -1, nullptr},
      {"a reserved id", 205, -1, "Unregistered message type Type_205"},
      {"an id outside the table", 301, -1, "Unregistered message type Type_301"},
      {"another type than the member's", 24, 113, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ParamArchiveSave save(2);
    SaveStored(save, c.stored);
    ParamArchiveLoad load(save);
    load.SetPass(1);
    log.Clear();
    Ref<NetworkMessage> member = new SavableMessage;
    ASSERT_EQ(load.Serialize("m", member, 1, c.expected), 0);
    EXPECT_TRUE(member.IsNull()) << "no message, and the old one is released";
    const auto lines = Lines(testkit::LogChannel::Debug);
    if (c.debugLine)
      EXPECT_EQ(lines, std::vector<std::string>{c.debugLine});
    else
      EXPECT_TRUE(lines.empty());
  }

  // A missing class clears the member; below its version nothing is read.
  ParamArchiveSave save(2);
  ParamArchiveLoad load(save);
  load.SetPass(1);
  Ref<NetworkMessage> member = new SavableMessage;
  EXPECT_EQ(load.Serialize("late", member, 3), 0);
  EXPECT_FALSE(member.IsNull());
  EXPECT_EQ(load.Serialize("m", member, 1), 0);
  EXPECT_TRUE(member.IsNull());
}

} // namespace
