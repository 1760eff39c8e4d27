#include "mission/locations/location_type.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/enum_names.h"
#include "core/math/vector3.h"
#include "engine/font/font.h"
#include "engine/texture.h"
#include "mission/locations/location.h"
#include "mission/locations/locations_test_fixture.h"
#include "testing/fake_world.h"
#include "testing/fixtures.h"

namespace {

using testkit::LogChannel;

class LocationTypeTest : public locationstest::LocationsFixture {
protected:
  std::vector<std::string> Warnings() const { return _log.Lines(LogChannel::WarningLevel); }
};

TEST_F(LocationTypeTest, TypesReadTheirClassOnce) {
  struct Case {
    const char *name;
    int32_t drawStyle;
    float size;
    float importance;
    uint32_t color;
    bool texture;
    size_t warnings;
  };
  const Case cases[] = {
      {"Name", LocationDrawName, 0.0f, 0.0f, 0xFF000000u, false, 0},
      {"Mount", LocationDrawMount, 6.0f, 2.0f, 0x80FF0000u, true, 0},
      // No "importance": 0 without a report.
      {"Hill", LocationDrawIcon, 4.0f, 0.0f, 0xFF00FF00u, true, 0},
      // The Area style has size 1 whatever "size" says.
      {"Zone", LocationDrawArea, 1.0f, 0.5f, 0xFF0000FFu, true, 0},
      // An unknown style: the type exists all the same; the missing "texture" is one line.
      {"Odd", INT32_MIN, 3.0f, 0.0f, 0xFFFFFFFFu, false, 1},
  };
  std::vector<Ref<LocationType>> held;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _log.Clear();
    Ref<LocationType> type = Bank().FindOrCreate(c.name);
    held.push_back(type);
    ASSERT_TRUE(type.NotNull());
    EXPECT_STREQ(type->name.Data(), c.name);
    EXPECT_EQ(type->drawStyle, c.drawStyle);
    EXPECT_FLOAT_EQ(type->size, c.size);
    EXPECT_FLOAT_EQ(type->importance, c.importance);
    EXPECT_EQ(type->color, c.color);
    EXPECT_EQ(type->texture.NotNull(), c.texture);
    ASSERT_TRUE(type->font.NotNull());
    EXPECT_STREQ(type->font->GetName().Data(), "tahomab");
    EXPECT_EQ(Warnings().size(), c.warnings) << ::testing::PrintToString(_log.Transcript());
    // The same live type again, without reading the configuration.
    EXPECT_EQ(Bank().FindOrCreate(c.name).GetRef(), type.GetRef());
    EXPECT_EQ(Warnings().size(), c.warnings);
  }
  ASSERT_EQ(Bank().SlotCount(), 5);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"No entry '/CfgLocationTypes/Odd.texture'."});
}

TEST_F(LocationTypeTest, DrawStylesByNameWithoutCase) {
  EXPECT_EQ(GetLocationDrawStyle("mount"), LocationDrawMount);
  EXPECT_EQ(GetLocationDrawStyle("ICON"), LocationDrawIcon);
  EXPECT_EQ(GetLocationDrawStyle("Area"), LocationDrawArea);
  EXPECT_EQ(GetLocationDrawStyle("name"), LocationDrawName);
  EXPECT_EQ(GetLocationDrawStyle("Blob"), INT32_MIN);
  EXPECT_EQ(GetLocationDrawStyle(""), INT32_MIN);
  EXPECT_EQ(GetEnumName(GetLocationDrawStyleNames(), 2), std::string("Mount"));
}

TEST_F(LocationTypeTest, FindIgnoresCaseAndADeadSlotIsReused) {
  Ref<LocationType> mount = Bank().FindOrCreate("Mount");
  EXPECT_EQ(Bank().FindOrCreate("mount").GetRef(), mount.GetRef());
  EXPECT_EQ(Bank().Find("MOUNT"), mount.GetRef());
  EXPECT_EQ(Bank().Find("Hill"), nullptr);

  Ref<Location> odd(new Location("Odd", Vector3(1, 0, 1), 0, 0));
  Ref<LocationType> hill = Bank().FindOrCreate("Hill");
  ASSERT_EQ(Bank().SlotCount(), 3);
  EXPECT_EQ(Bank().Slot(1), odd->type.GetRef());
  EXPECT_EQ(_log.Count(LogChannel::WarningLevel), 1u);

  // The last holder goes: the type dies and its slot reads dead.
  odd.Release();
  EXPECT_EQ(Bank().Slot(1), nullptr);
  EXPECT_EQ(Bank().Find("Odd"), nullptr);

  // A new type in the dead slot, read from the configuration again.
  Ref<LocationType> again = Bank().FindOrCreate("odd");
  EXPECT_EQ(Bank().SlotCount(), 3);
  EXPECT_EQ(Bank().Slot(1), again.GetRef());
  EXPECT_STREQ(again->name.Data(), "odd");
  EXPECT_EQ(_log.Count(LogChannel::WarningLevel), 2u);
  EXPECT_EQ(Bank().Slot(2), hill.GetRef());
}

TEST_F(LocationTypeTest, AnEmptyTypeNameGivesTheNullNameAndTheConfigurationReport) {
  Ref<Location> location(new Location(static_cast<const char *>(nullptr), Vector3(), 0, 0));
  ASSERT_TRUE(location->type.NotNull());
  EXPECT_TRUE(location->type->name.IsNull());
  EXPECT_EQ(location->type->drawStyle, INT32_MIN);
  EXPECT_FLOAT_EQ(location->importance, 0.0f);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0], "No entry '/CfgLocationTypes.'.");
}

TEST_F(LocationTypeTest, ExitEmptiesTheBankWhileTypesLiveOn) {
  Ref<LocationType> zone = Bank().FindOrCreate("Zone");
  ExitLocationTypeBank();
  InitLocationTypeBank();
  EXPECT_EQ(Bank().SlotCount(), 0);
  EXPECT_FLOAT_EQ(zone->size, 1.0f);
}

TEST_F(LocationTypeTest, TheDataSetDefinesItsLocationTypes) {
  std::ifstream file(testkit::FixturePath("f1/bin/config.cpp"), std::ios::binary);
  ASSERT_TRUE(file.good());
  // The file's comment lines are the preprocessor's to drop; this reads the classes alone.
  std::string text;
  for (std::string line; std::getline(file, line);)
    if (line.compare(0, 2, "//") != 0)
      text += line + "\n";
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  struct Case {
    const char *name;
    int32_t drawStyle;
    float importance;
  };
  const Case cases[] = {
      {"Name", LocationDrawName, 1},
      {"NameCity", LocationDrawName, 5},
      {"NameVillage", LocationDrawName, 2},
      {"Hill", LocationDrawIcon, 0},
      {"Mount", LocationDrawMount, 0},
      {"ViewPoint", LocationDrawIcon, 0},
      {"StrongpointArea", LocationDrawArea, 0.5f},
  };
  std::vector<Ref<LocationType>> held;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    held.push_back(Bank().FindOrCreate(c.name));
    EXPECT_EQ(held.back()->drawStyle, c.drawStyle);
    EXPECT_FLOAT_EQ(held.back()->importance, c.importance);
    EXPECT_TRUE(held.back()->font.NotNull());
    EXPECT_EQ(held.back()->texture.IsNull(), c.drawStyle == LocationDrawName);
  }
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});
}

// A world object with a position, as the objects subsystem will give it.
struct PlacedObject : testkit::FakeObject {
  PlacedObject(ObjectId objectId, const Vector3 &where) : FakeObject(objectId), place(where) {}
  Vector3 place;
};

bool PlacedPosition(RemoveSoftLinks &object, Vector3 &position) {
  position = static_cast<PlacedObject &>(object).place;
  return true;
}

class LocationTest : public locationstest::LocationsFixture {
protected:
  LocationTest() : _previousPosition(SetObjectPositionFunction(PlacedPosition)) {}
  ~LocationTest() override { SetObjectPositionFunction(_previousPosition); }
  ObjectPositionFunction _previousPosition;
};

TEST_F(LocationTest, TheAttachedObjectGivesThePositionWhileItExists) {
  testkit::FakeObjectRegistry registry;
  Ref<Location> location(new Location("Hill", Vector3(10, 2, 20), 5, 6));
  EXPECT_FLOAT_EQ(location->importance, 0.0f);
  EXPECT_EQ(location->side, 4);
  EXPECT_EQ(location->id, -1);
  {
    Ref<PlacedObject> object(new PlacedObject(ObjectId(-7), Vector3(100, 5, 200)));
    registry.Add(*object);
    location->attached.SetLink(object);
    EXPECT_EQ(location->GetPosition(), Vector3(100, 5, 200));
    object->place = Vector3(101, 5, 201);
    EXPECT_EQ(location->GetPosition(), Vector3(101, 5, 201));
    registry.Remove(*object);
  }
  // The object was deleted: the stored position again.
  EXPECT_TRUE(location->attached.IsNull());
  EXPECT_EQ(location->GetPosition(), Vector3(10, 2, 20));
}

TEST_F(LocationTest, OnlyDynamicLocationsHaveVariables) {
  Ref<Location> fixed(new Location("Mount", Vector3(), 0, 0));
  EXPECT_EQ(fixed->GetVars(), nullptr);
  EXPECT_FLOAT_EQ(fixed->importance, 2.0f);
  Ref<DynamicLocation> dynamic(new DynamicLocation("Zone", Vector3(), 3, 4));
  GameVarSpace *vars = dynamic->GetVars();
  ASSERT_NE(vars, nullptr);
  EXPECT_TRUE(vars->IsSerialize());
  EXPECT_EQ(vars->GetParent(), nullptr);
  vars->VarSet("alpha", GameValue(1.0f), false);
  GameValue value;
  EXPECT_TRUE(dynamic->GetVars()->VarGet("alpha", value));
  EXPECT_FLOAT_EQ(value.GetScalar(), 1.0f);
}

TEST_F(LocationTest, GeometryAxes) {
  const float halfPi = 1.5707964f;
  struct Case {
    float direction;
    Vector3 first;
    Vector3 second;
  };
  const Case cases[] = {
      // a along x, b along z.
      {0.0f, Vector3(1, 0, 0), Vector3(0, 0, 1)},
      // The second axis has turned from +z to +x, the first from +x to -z.
      {halfPi, Vector3(0, 0, -1), Vector3(1, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.direction);
    Location location(nullptr, Vector3(), 3, 4, c.direction);
    const Vector3 first = location.FirstAxis();
    const Vector3 second = location.SecondAxis();
    EXPECT_NEAR(first.x, c.first.x, 1e-6f);
    EXPECT_NEAR(first.z, c.first.z, 1e-6f);
    EXPECT_NEAR(second.x, c.second.x, 1e-6f);
    EXPECT_NEAR(second.z, c.second.z, 1e-6f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(second.y, 0.0f);
  }
}

} // namespace
