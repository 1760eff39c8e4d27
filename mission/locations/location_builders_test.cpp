#include "mission/locations/location_builders.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/param_entry.h"
#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "mission/locations/locations_test_fixture.h"

namespace {

using testkit::LogChannel;

constexpr const char *WorldConfig = R"cfg(
class CfgWorlds {
  class Base {
    class Names {
      class Alpha {
        name = "Alpha"; position[] = {100, 200}; type = "Hill"; radiusA = 50; radiusB = 30;
        angle = 450; speech[] = {"Alpha", "Town"};
        class SpeechVariants {
          class Short { speech[] = {"A"}; };
          class Long { speech[] = {"Alpha", "Village"}; };
          note = "not a class";
          class Bare {};
        };
      };
      class Bravo { name = "Bravo"; position[] = {300, 400}; type = "Hill"; angle = -90; };
      class Charlie { name = "Charlie"; position[] = {500, 600}; type = "Hill"; };
      class Delta { name = "Delta"; position[] = {700.4, 800.6}; type = "Hill"; };
    };
  };
  class Mixed {
    class Names {
      class Plain { name = "Plain"; position[] = {10, 20}; };
      marker = 1;
      class Lost { name = "Lost"; type = "Hill"; };
      class Zone { name = "Zone"; position[] = {30, 40}; type = "Zone"; };
    };
  };
};
)cfg";

class LocationBuildersTest : public locationstest::LocationsFixture {
protected:
  LocationBuildersTest() { SetConfig(WorldConfig); }

  // Builds every entry of the world's "Names" as the world loader does, adding them to the
  // index; the entries that are no class give null.
  std::vector<Ref<Location>> Build(const char *world) {
    ParamEntryRef names = GlobalConfig() >> "CfgWorlds" >> world >> "Names";
    const int32_t count = names->GetEntryCount();
    std::vector<Ref<Location>> built;
    for (int32_t j = 0; j < count; ++j) {
      Ref<Location> location = MakeNamedLocation(*names->GetEntry(j), j, count);
      if (location.NotNull()) {
        EXPECT_TRUE(_index.Add(location));
      }
      built.push_back(location);
    }
    return built;
  }

  LocationIndex _index;
};

TEST_F(LocationBuildersTest, NamedPlacesOfAWorld) {
  std::vector<Ref<Location>> built = Build("Base");
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});
  ASSERT_EQ(built.size(), 4u);
  struct Case {
    const char *text;
    Vector3 position;
    float importance;
    float direction;
  };
  const Case cases[] = {
      {"Alpha", Vector3(100, 0, 200), 1.0f, 1.5707964f},
      {"Bravo", Vector3(300, 0, 400), 0.75f, 4.712389f},
      {"Charlie", Vector3(500, 0, 600), 0.5f, 0.0f},
      {"Delta", Vector3(700.4f, 0, 800.6f), 0.25f, 0.0f},
  };
  Ref<LocationType> hill = GetLocationTypeBank().FindOrCreate("Hill");
  for (size_t i = 0; i < built.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.text);
    const Location &location = *built[i];
    EXPECT_STREQ(location.text.Data(), c.text);
    EXPECT_EQ(location.type.GetRef(), hill.GetRef());
    EXPECT_EQ(location.position, c.position);
    EXPECT_FLOAT_EQ(location.importance, c.importance);
    EXPECT_NEAR(location.direction, c.direction, 1e-5f);
    EXPECT_EQ(location.id, 0);
    EXPECT_EQ(location.side, 4);
    EXPECT_FALSE(location.rectangular);
  }
  EXPECT_EQ(_index.Find(700, 801, 0), built[3].GetRef());

  const Location &alpha = *built[0];
  EXPECT_FLOAT_EQ(alpha.a, 50.0f);
  EXPECT_FLOAT_EQ(alpha.b, 30.0f);
  ASSERT_EQ(alpha.speech.Size(), 2);
  EXPECT_STREQ(alpha.speech[0].Data(), "Alpha");
  EXPECT_STREQ(alpha.speech[1].Data(), "Town");
  // Classes only, in entry order; a class without "speech" has no words.
  ASSERT_EQ(alpha.speechVariants.Size(), 3);
  EXPECT_EQ(alpha.speechVariants.Capacity(), 3);
  EXPECT_STREQ(alpha.speechVariants[0].name.Data(), "Short");
  ASSERT_EQ(alpha.speechVariants[0].speech.Size(), 1);
  EXPECT_STREQ(alpha.speechVariants[0].speech[0].Data(), "A");
  EXPECT_STREQ(alpha.speechVariants[1].name.Data(), "Long");
  ASSERT_EQ(alpha.speechVariants[1].speech.Size(), 2);
  EXPECT_STREQ(alpha.speechVariants[1].speech[1].Data(), "Village");
  EXPECT_STREQ(alpha.speechVariants[2].name.Data(), "Bare");
  EXPECT_EQ(alpha.speechVariants[2].speech.Size(), 0);
  EXPECT_EQ(built[1]->speech.Size(), 0);
  EXPECT_EQ(built[1]->speechVariants.Size(), 0);
}

TEST_F(LocationBuildersTest, DefaultsAndReportsOfAPlace) {
  std::vector<Ref<Location>> built = Build("Mixed");
  ASSERT_EQ(built.size(), 4u);
  // The value entry is skipped but counts in N = 4.
  EXPECT_TRUE(built[1].IsNull());
  // Without "type": the type "Name".
  ASSERT_TRUE(built[0].NotNull());
  EXPECT_STREQ(built[0]->type->name.Data(), "Name");
  EXPECT_FLOAT_EQ(built[0]->importance, 1.0f);
  // Without "position": reported, made at the origin.
  ASSERT_TRUE(built[2].NotNull());
  EXPECT_EQ(built[2]->position, Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(built[2]->importance, 0.5f);
  EXPECT_EQ(_log.Lines(LogChannel::WarningLevel),
            std::vector<std::string>{"No entry '/CfgWorlds/Mixed/Names/Lost.position'."});
  // The type's importance comes first.
  ASSERT_TRUE(built[3].NotNull());
  EXPECT_FLOAT_EQ(built[3]->importance, 0.5f + 0.25f);
}

TEST_F(LocationBuildersTest, TheFirstSpeechVariantOfANameIsKept) {
  SetConfig(std::string(WorldConfig) + R"cfg(
class Twice {
  name = "Twice"; position[] = {1, 2};
  class SpeechVariants {
    class Short { speech[] = {"first"}; };
  };
};
)cfg");
  ParamEntryRef place = GlobalConfig() >> "Twice";
  // A second variant under the same name, as a merged addon may leave it.
  ParamEntryRef variants = place >> "SpeechVariants";
  ParamClass *added = variants->GetClassInterface()->AddClass("short", true);
  ASSERT_NE(added, nullptr);
  ParamEntryRef words = added->AddArray("speech");
  words->AddValue("second");
  ASSERT_EQ(variants->GetEntryCount(), 2);

  Ref<Location> location = MakeNamedLocation(*place, 0, 1);
  ASSERT_TRUE(location.NotNull());
  ASSERT_EQ(location->speechVariants.Size(), 1);
  EXPECT_STREQ(location->speechVariants[0].name.Data(), "Short");
  ASSERT_EQ(location->speechVariants[0].speech.Size(), 1);
  EXPECT_STREQ(location->speechVariants[0].speech[0].Data(), "first");
}

TEST_F(LocationBuildersTest, ASummitIsAMount) {
  Ref<Location> summit = MakeMountLocation(Vector3(120, 35.5f, 80));
  ASSERT_TRUE(summit->type.NotNull());
  EXPECT_EQ(summit->type.GetRef(), GetLocationTypeBank().Find("Mount"));
  EXPECT_EQ(summit->position, Vector3(120, 35.5f, 80));
  EXPECT_FLOAT_EQ(summit->importance, 35.5f);
  EXPECT_EQ(summit->a, 0.0f);
  EXPECT_EQ(summit->b, 0.0f);
  EXPECT_EQ(summit->direction, 0.0f);
  EXPECT_TRUE(_index.Add(summit));
  EXPECT_EQ(_index.Find(120, 80, 0), summit.GetRef());
}

} // namespace
