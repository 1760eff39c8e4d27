#include "network/messages/network_id.h"

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/platform/class_entry.h"

namespace {

class NetworkIdTest : public configtest::ConfigTest {
protected:
  NetworkIdTest() { InstallParamClassDbHook(); }
};

bool Written(ParamArchive &archive) {
  ClassEntry *found = archive.GetEntryObject()->FindEntry("nid");
  delete found;
  return found != nullptr;
}

TEST_F(NetworkIdTest, IdsWithACreatorRoundTripOutsideTheSkippedVersions) {
  struct Case {
    int32_t version, creator;
    bool written;
  } cases[] = {
      {1, 5, true},  {0x10000, 5, false}, {0x1FFFF, 5, false}, {0x20000, 5, true},
      {1, 0, false}, {1, 1, true},        {1, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.creator);
    NetworkId id{c.creator, 77};
    ParamArchiveSave save(c.version);
    ASSERT_EQ(save.Serialize("nid", id, 1), 0);
    EXPECT_EQ(Written(save), c.written);
    ParamArchiveLoad load(save);
    NetworkId loaded{9, 9};
    ASSERT_EQ(load.Serialize("nid", loaded, 1), 0);
    EXPECT_EQ(loaded.creator, c.written ? c.creator : 9);
    EXPECT_EQ(loaded.id, c.written ? 77 : 9);
  }
}

} // namespace
