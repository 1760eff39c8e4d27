// The save form of a role: defaults left out, a loaded role always free, the turret path read in
// the first pass only, older archives giving the defaults.
#include "network/payload/player_role.h"

#include <string>

#include <gtest/gtest.h>

#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

class PlayerRoleArchive : public configtest::ConfigTest {
protected:
  PlayerRoleArchive() { InstallParamClassDbHook(); }

  static std::string Saved(PlayerRole &role, int32_t version = 1) {
    ParamArchiveSave save(version);
    EXPECT_EQ(save.Serialize("Role", role, 1), 0);
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, false));
    return std::string(out.GetData(), out.GetLength());
  }
  // The class "Role" of the text, opened from archive version `open` on.
  static int32_t Load(const std::string &text, PlayerRole &role, int32_t pass = 1,
                      int32_t open = 1) {
    ParamArchiveLoad load;
    QIStrStream in(text.data(), int(text.size()));
    EXPECT_TRUE(load.Load(in));
    load.SetPass(pass);
    return load.Serialize("Role", role, open);
  }
  static bool Contains(const std::string &text, const char *entry) {
    return text.find(entry) != std::string::npos;
  }
};

TEST_F(PlayerRoleArchive, DefaultsAreLeftOutAndALoadedRoleIsFree) {
  PlayerRole plain;
  plain.group = 2;
  plain.unit = 3;
  plain.player = 9;
  plain.flags = 4;
  const std::string text = Saved(plain);
  for (const char *absent :
       {"side", "turret", "leader", "description", "unitName", "lifeState", "player"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(Contains(text, absent)) << text;
  }
  for (const char *present : {"group=2", "unit=3", "flags=4", "vehicle"}) {
    SCOPED_TRACE(present);
    EXPECT_TRUE(Contains(text, present)) << text;
  }

  PlayerRole loaded;
  loaded.side = 5;
  loaded.leader = true;
  loaded.turret.Add(1);
  loaded.description = "old";
  loaded.unitName = "old";
  loaded.lifeState = 2;
  loaded.player = 33;
  ASSERT_EQ(Load(text, loaded), 0);
  EXPECT_EQ(loaded.side, 0);
  EXPECT_EQ(loaded.group, 2);
  EXPECT_EQ(loaded.unit, 3);
  EXPECT_EQ(loaded.flags, 4);
  EXPECT_FALSE(loaded.leader);
  EXPECT_EQ(loaded.turret.Size(), 0) << "no entry empties the path";
  EXPECT_TRUE(loaded.description.IsNull());
  EXPECT_TRUE(loaded.unitName.IsNull());
  EXPECT_EQ(loaded.lifeState, 0);
  EXPECT_EQ(loaded.player, PlayerRole::NoPlayer);
}

TEST_F(PlayerRoleArchive, EveryEntryGoesRoundButThePlayer) {
  PlayerRole role;
  role.side = 1;
  role.group = 7;
  role.unit = 8;
  role.vehicle = "Tank";
  role.turret.Add(0);
  role.turret.Add(2);
  role.leader = true;
  role.player = 12;
  role.flags = 5;
  role.description = "Gunner";
  role.unitName = "g1";
  role.lifeState = 1;
  const std::string text = Saved(role);

  PlayerRole loaded;
  ASSERT_EQ(Load(text, loaded), 0);
  EXPECT_EQ(loaded.side, 1);
  EXPECT_EQ(loaded.group, 7);
  EXPECT_EQ(loaded.unit, 8);
  EXPECT_STREQ(loaded.vehicle.Data(), "Tank");
  ASSERT_EQ(loaded.turret.Size(), 2);
  EXPECT_EQ(loaded.turret[0], 0);
  EXPECT_EQ(loaded.turret[1], 2);
  EXPECT_TRUE(loaded.leader);
  EXPECT_EQ(loaded.player, PlayerRole::NoPlayer);
  EXPECT_EQ(loaded.flags, 5);
  EXPECT_STREQ(loaded.description.Data(), "Gunner");
  EXPECT_STREQ(loaded.unitName.Data(), "g1");
  EXPECT_EQ(loaded.lifeState, 1);
  EXPECT_EQ(Saved(loaded), text) << "saving again gives the same text";

  // The second pass leaves the path as the first made it.
  PlayerRole second;
  second.turret.Add(9);
  ASSERT_EQ(Load(text, second, 2), 0);
  ASSERT_EQ(second.turret.Size(), 1);
  EXPECT_EQ(second.turret[0], 9);
}

TEST_F(PlayerRoleArchive, OlderArchivesGiveDefaultsAndMissingEntriesFail) {
  PlayerRole role;
  role.side = 3;
  role.group = 7;
  role.description = "kept?";
  ASSERT_EQ(Load("version=0;class Role{side=2;group=4;description=\"x\";};", role, 1, 0), 0);
  EXPECT_EQ(role.side, 0) << "below the entry's version: the default";
  EXPECT_EQ(role.group, 7) << "no default: unchanged";
  EXPECT_TRUE(role.description.IsNull());
  EXPECT_EQ(role.player, PlayerRole::NoPlayer);

  // "group" has no default: a missing one ends the load with the no-entry code.
  PlayerRole partial;
  EXPECT_EQ(Load("version=1;class Role{side=2;};", partial), ParamArchive::NoEntryCode());
  EXPECT_EQ(partial.side, 2);
}

} // namespace
