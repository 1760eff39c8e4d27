#include "engine/objects/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "core/containers/enum_names.h"
#include "core/containers/shared_string_bank.h"
#include "engine/objects/object_test_support.h"
#include "engine/objects/side_names.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A model with one visual level (a unit square at y 0) and a geometry level holding the model
// properties given.
Ref<LODShapeWithShadow>
MakeModel(const char *name,
          std::initializer_list<std::pair<const char *, const char *>> properties = {}) {
  ModelBuilder builder(name);
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(1, 0, 1))
      .Point(Vector3(0, 0, 1))
      .Face({0, 1, 2, 3});
  builder.Level(ResolutionGeometry).Point(Vector3(-1, 0, -1)).Point(Vector3(1, 2, 1));
  for (const auto &property : properties)
    builder.Property(property.first, property.second);
  return builder.Build();
}

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override { InitObjectStatics(); }
  void TearDown() override { ExitObjectStatics(); }
};

TEST_F(ObjectTest, ConstructionClassifiesByModel) {
  struct Case {
    const char *file;  // null: no model
    const char *klass; // model class text
    float mass;        // < 0: left alone
    int32_t worldId;
    uint8_t type;
    uint8_t destruct;
    const char *debugName;
  };
  const Case cases[] = {
      {nullptr, "", -1, -1, TypeTemporary, DestructNo, "NOID <no shape>"},
      {nullptr, "", -1, 5, TypeTemporary, DestructNo, "5: <no shape>"},
      {"objects\\bld\\house.p3d", "building", 20000, 7, TypePrimary, DestructBuilding,
       "7: house.p3d"},
      {"c:house.p3d", "building", 20000, 7, TypePrimary, DestructBuilding, "7: house.p3d"},
      {"house.p3d", "no", 20000, 7, TypePrimary, DestructNo, "7: house.p3d"},
      {"house.p3d", "engine", 20000, 7, TypePrimary, DestructEngine, "7: house.p3d"},
      {"house.p3d", "wreck", 20000, 7, TypePrimary, DestructWreck, "7: house.p3d"},
      {"house.p3d", "tree", 20000, 7, TypePrimary, DestructTree, "7: house.p3d"},
      {"house.p3d", "tent", 20000, 7, TypePrimary, DestructTent, "7: house.p3d"},
      {"house.p3d", "", 9999.9f, 7, TypePrimary, DestructTree, "7: house.p3d"},
      {"house.p3d", "shed", 10000, 7, TypePrimary, DestructBuilding, "7: house.p3d"},
      {"", "building", 20000, 3, TypeTemporary, DestructNo, "3: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "<null>");
    SCOPED_TRACE(c.klass);
    Ref<LODShapeWithShadow> model;
    if (c.file != nullptr) {
      model = MakeModel(c.file);
      model->className = RefString(c.klass);
      if (c.mass >= 0)
        model->SetMass(c.mass);
    }
    Ref<Object> object = new ObjectPlain(model, ObjectIds{c.worldId, ObjectId(c.worldId + 1)});
    EXPECT_EQ(c.type, object->GetObjectType());
    EXPECT_EQ(c.destruct, object->GetDestructType());
    EXPECT_STREQ(c.debugName, object->GetDebugName().Data());
    EXPECT_EQ(0, object->GetDestroyPhase());
    EXPECT_TRUE(object->CanSmoke());
    EXPECT_TRUE(object->IsStaticObject());
    EXPECT_FALSE(object->IsDestroyed());
    EXPECT_EQ(nullptr, object->GetDamageRecord());
    EXPECT_EQ(nullptr, object->GetPreviousVisualState());
    ASSERT_NE(nullptr, object->GetVisualState());
    EXPECT_EQ(Matrix4PIdentity, object->GetTransform());
    EXPECT_EQ(1.0f, object->GetFrame().GetScale());
    EXPECT_EQ(-1.0f, object->GetFrame().GetMaxScale());
  }
}

TEST_F(ObjectTest, IdsAndSideTable) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{});
  object->SetId(41);
  EXPECT_EQ(41, object->GetWorldId());
  EXPECT_EQ(42, object->GetStoredObjectId().Encode());
  // Only static ids are lookup ids.
  EXPECT_TRUE(object->GetObjectId().IsNull());
  EXPECT_FALSE(object->IsStatic());
  object->SetIds(ObjectIds{3, ObjectId::Static(2, 5, 9)});
  EXPECT_EQ(3, object->GetWorldId());
  EXPECT_EQ(ObjectId::Static(2, 5, 9), object->GetObjectId());
  EXPECT_TRUE(object->IsStatic());
  object->SetWorldId(11);
  object->SetObjectId(ObjectId(12));
  EXPECT_EQ(11, object->GetWorldId());
  EXPECT_EQ(12, object->GetStoredObjectId().Encode());

  const EnumName *sides = GetSideEnumNames();
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "WEST"},    {0, "EAST"},         {2, "GUER"},     {3, "CIV"},
      {4, "UNKNOWN"}, {5, "ENEMY"},        {6, "FRIENDLY"}, {7, "LOGIC"},
      {8, "EMPTY"},   {9, "AMBIENT LIFE"}, {-1, ""}};
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].first, sides[i].value);
    EXPECT_EQ(expected[i].second, sides[i].name);
  }
  EXPECT_EQ(4, GetEnumValue(sides, "unknown"));
  int32_t side = -1;
  object->GetObjectSide(side);
  EXPECT_STREQ("UNKNOWN", GetEnumName(sides, side));
}

TEST_F(ObjectTest, ClassifyForLandscapeCell) {
  struct Case {
    const char *simulation; // null: no property
    int32_t bits;
    int32_t lateRoadLines;
  };
  const Case cases[] = {
      {"house", 16, 0},   {"forest", 8, 0},   {"treehard", 0, 0},
      {"treesoft", 0, 0}, {"bushhard", 0, 0}, {"bushsoft", 0, 0},
      {"church", 3, 0},   {nullptr, 0, 0},    {"road", 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.simulation != nullptr ? c.simulation : "<none>");
    Ref<LODShapeWithShadow> model = c.simulation != nullptr
                                        ? MakeModel("a.p3d", {{"simulation", c.simulation}})
                                        : MakeModel("a.p3d");
    Ref<Object> object = new ObjectPlain(model, ObjectIds{1, ObjectId(2)});
    RecordingLog log;
    EXPECT_EQ(c.bits, Object::ClassifyForLandscapeCell(*object));
    EXPECT_EQ(c.bits, Object::ClassifyForLandscapeCell(*object));
    EXPECT_EQ(size_t(2 * c.lateRoadLines), log.Count(LogChannel::Debug));
    if (c.lateRoadLines > 0) {
      EXPECT_EQ("Late road detection", log.Lines(LogChannel::Debug)[0]);
    }
  }

  Ref<Object> road = new testkit::RoadPiece(MakeModel("road.p3d", {{"simulation", "road"}}));
  RecordingLog log;
  EXPECT_EQ(4, Object::ClassifyForLandscapeCell(*road));
  EXPECT_EQ(0u, log.Count(LogChannel::Debug));
}

TEST_F(ObjectTest, LogLinesOfRefusals) {
  Ref<Object> temporary = new ObjectPlain(nullptr, ObjectIds{-1, ObjectId(77)});
  Ref<Object> road = new testkit::RoadPiece(MakeModel("road.p3d"));
  Ref<Object> primary = new ObjectPlain(MakeModel("a.p3d"), ObjectIds{4, ObjectId(5)});
  RecordingLog log;

  const NetworkId id = temporary->GetNetworkId();
  EXPECT_EQ(1, id.creator);
  EXPECT_EQ(77, id.id);
  road->GetNetworkId();
  primary->GetNetworkId();
  EXPECT_EQ(std::vector<std::string>{"Type is not primary for object NOID <no shape>"},
            log.Lines(LogChannel::Debug));

  log.Clear();
  primary->SetLocal(false);
  primary->DestroyObject();
  primary->SetNetworkId(NetworkId{2, 3});
  primary->SetConstantColor(Color(1, 0, 0, 1));
  EXPECT_EQ((std::vector<std::string>{"Object is always local", "Cannot remove primary object",
                                      "Cannot set network id",
                                      "SetConstantColor not supported on 4: a.p3d"}),
            log.Lines(LogChannel::Report));
  EXPECT_TRUE(primary->IsLocal());
  EXPECT_EQ(WhiteColor.a, primary->GetConstantColor().a);

  log.Clear();
  primary->DrawShadow(0, false);
  EXPECT_EQ(std::vector<std::string>{"Projected shadows no longer supported"},
            log.Lines(LogChannel::Report));
}

TEST_F(ObjectTest, CheckLinkTrackerOfABoundTracker) {
  Ref<Object> a = new ObjectPlain(nullptr, ObjectIds{1, ObjectId::Static(1, 1, 1)});
  Ref<Object> created = new ObjectPlain(nullptr, ObjectIds{2, ObjectId(3)});
  SoftLink<Object> link(a.GetRef());
  SoftLink<Object> createdLink(created.GetRef());
  RecordingLog log;
  EXPECT_TRUE(a->CheckLinkTracker());
  EXPECT_TRUE(created->CheckLinkTracker());
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
}

TEST_F(ObjectTest, WithoutAModel) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{});
  object->SetPosition(Vector3(1, 2, 3));
  Vector3 box[2] = {Vector3(9, 9, 9), Vector3(9, 9, 9)};
  EXPECT_EQ(0.0f, object->GetMass());
  EXPECT_EQ(1.0f, object->GetInvMass());
  EXPECT_EQ(-100.0f, object->GetViewDensity());
  EXPECT_EQ(0.0f, object->GetBoundingBox(box, true));
  EXPECT_EQ(Vector3(0, 0, 0), box[0]);
  EXPECT_EQ(Vector3(0, 0, 0), box[1]);
  EXPECT_EQ(0.0f, object->GetBoundingRadius());
  EXPECT_STREQ("", object->GetDisplayName().Data() ? object->GetDisplayName().Data() : "");
  EXPECT_FALSE(object->HasDisplayName());
  EXPECT_FALSE(object->HasInstancingShape());
  EXPECT_EQ(0, object->GetDrawKind());
  EXPECT_EQ(0u, object->GetSpecialFlags());
  EXPECT_EQ(-1, object->GetLevelAlphaClass(0));
  EXPECT_EQ(0, object->GetComplexity(0, nullptr));
  EXPECT_EQ(127, object->GetViewGeometryLevel());
  EXPECT_EQ(0.0f, object->GetGeometryHalfDiagonal());
  EXPECT_EQ(Vector3(0, 0, 0), object->GetLandContactOffset());
  // The three model points fall back to the frame's position.
  EXPECT_EQ(Vector3(1, 2, 3), object->GetWorldCenterOfMass());
  EXPECT_EQ(Vector3(1, 2, 3), object->GetModelPointB());
  EXPECT_EQ(Vector3(1, 2, 3), object->GetModelPointC(nullptr));
  EXPECT_FALSE(object->RoadwayIntersectsRect(-10, 10, -10, 10));
  EXPECT_TRUE(object->IsLightObject());
  AutoArray<Matrix4P> matrices;
  EXPECT_FALSE(object->PrepareSkeleton(matrices, nullptr, 0));
}

TEST_F(ObjectTest, ModelValuesInWorldSpace) {
  Ref<LODShapeWithShadow> model = MakeModel("a.p3d");
  model->SetCenterOfMass(Vector3(1, 0, 0));
  model->SetGeometryCenter(Vector3(0, 1, 0));
  model->SetAimingCenter(Vector3(0, 0, 1));
  model->SetBoundingCenter(Vector3(0.5f, 1, 0));
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  Matrix4P frame;
  frame.SetRotationY(float(M_PI / 2));
  frame.SetPosition(Vector3(10, 0, 0));
  object->SetTransform(frame);
  const Vector3 com = object->GetWorldCenterOfMass();
  EXPECT_NEAR(10.0f, com.x, 1e-6f);
  EXPECT_NEAR(1.0f, com.z, 1e-6f);
  EXPECT_NEAR(1.0f, object->GetModelPointB().y, 1e-6f);
  EXPECT_NEAR(9.0f, object->GetModelPointC(nullptr).x, 1e-6f);
  EXPECT_EQ(Vector3(-0.5f, -1, 0), object->GetLandContactOffset());
  // Geometry level box (-1, 0, -1)..(1, 2, 1): half the horizontal diagonal, times the scale.
  object->SetScale(2);
  EXPECT_NEAR(2.0f * std::sqrt(2.0f), object->GetGeometryHalfDiagonal(), 1e-5f);
}

TEST_F(ObjectTest, NamesByMapType) {
  StringtableContext &context = FindOrCreateStringtableContext("Temporary", 10, true);
  const char *const keys[] = {"STR_DN_TREE",   "STR_DN_BUSH",    "STR_DN_BUILDING", "STR_DN_HOUSE",
                              "STR_DN_FOREST", "STR_DN_CHURCH",  "STR_DN_CHAPEL",   "STR_DN_CROSS",
                              "STR_DN_ROCK",   "STR_DN_BUS_STOP"};
  for (const char *key : keys)
    AddStringtableItem(context, key, RefString(key));
  struct Case {
    int8_t mapType;
    const char *display;
    const char *mapName;
  };
  const Case cases[] = {
      {0, "STR_DN_TREE", "obj_tree"},
      {1, "STR_DN_TREE", "obj_tree"},
      {2, "STR_DN_BUSH", "obj_bush"},
      {3, "STR_DN_BUILDING", "obj_building"},
      {4, "STR_DN_HOUSE", "obj_house"},
      {5, "STR_DN_FOREST", "obj_forest"},
      {7, "STR_DN_FOREST", "obj_forest"},
      {8, "STR_DN_CHURCH", "obj_church"},
      {9, "STR_DN_CHAPEL", "obj_church"},
      {10, "STR_DN_CROSS", "obj_cross"},
      {11, "STR_DN_ROCK", "obj_rock"},
      {23, "STR_DN_BUS_STOP", "obj_building"},
      {12, "", ""},
      {15, "", ""},
      {19, "", ""},
  };
  Ref<LODShapeWithShadow> model = MakeModel("a.p3d");
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.mapType));
    model->mapType = c.mapType;
    const RefString display = object->GetDisplayName();
    const RefString mapName = object->GetMapTypeName();
    EXPECT_STREQ(c.display, display.Data() != nullptr ? display.Data() : "");
    EXPECT_STREQ(c.mapName, mapName.Data() != nullptr ? mapName.Data() : "");
    EXPECT_EQ(c.display[0] != 0, object->HasDisplayName());
    EXPECT_STREQ(c.display,
                 object->GetDisplayNameAlt().Data() ? object->GetDisplayNameAlt().Data() : "");
  }
  RemoveStringtableContext("Temporary");
}

TEST_F(ObjectTest, LevelAlphaClass) {
  struct Case {
    uint32_t levelFlags;
    uint32_t alpha;
    bool neverAlpha;
    int32_t expected;
  };
  const Case cases[] = {
      {0x100, 239, false, 0}, {0x100, 240, false, -2}, {0x100, 207, false, 0},
      {0x100, 206, false, 2}, {0x100, 206, true, 0},   {0x102, 100, false, 1},
      {0x004, 100, false, 1}, {0x000, 255, false, -3}, {0x2, 255, false, 1},
  };
  Ref<LODShapeWithShadow> model = MakeModel("a.p3d");
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.levelFlags << std::dec << " " << c.alpha);
    model->LevelShape(0)->SetSpecialFlags(c.levelFlags);
    model->LevelShape(0)->SetColor((c.alpha << 24) | 0x808080);
    model->forceNotAlpha = c.neverAlpha;
    EXPECT_EQ(c.expected, object->GetLevelAlphaClass(0));
    EXPECT_EQ(c.expected, object->GetAlphaClass(0));
  }
  EXPECT_EQ(-1, object->GetLevelAlphaClass(5));

  // A coloured object's alpha counts with flag 0x200000.
  Ref<ObjectColored> colored = new ObjectColored(model, ObjectIds{});
  model->LevelShape(0)->SetSpecialFlags(0x100);
  model->LevelShape(0)->SetColor(0xff000000);
  model->forceNotAlpha = false;
  colored->SetConstantColor(Color(1, 1, 1, 0.5f));
  EXPECT_EQ(-2, colored->GetLevelAlphaClass(0));
  colored->SetExtraSpecialFlags(0x200000);
  EXPECT_EQ(2, colored->GetLevelAlphaClass(0));
  EXPECT_EQ(0x200000u | model->GetSpecialFlags(), colored->GetSpecialFlags());
  EXPECT_EQ(0x200001u, colored->GetDrawFlags(1));
  EXPECT_EQ(0.5f, colored->GetConstantColor().a);
  EXPECT_FALSE(colored->CanBeInstanced(0, 0, true));
}

TEST_F(ObjectTest, CameraParameters) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{});
  struct Case {
    int32_t type;
    float heading, dive, fov;
    float heading2, dive2, fov2;
  };
  const float pi = 3.14159265358979f;
  const Case cases[] = {
      {0, 0, 0, 1.0f, 0, 0, 0.85f},
      {1, 0, 0, 1.0f, 0, 0, 1.0f},
      {2, 0, 0, 0.1f, 0, 0, 0.42f},
      {3, 0, 0, 2.0f, 0, 0, 1.5f},
      {3, 0, 0, 0.001f, 0, 0, 0.01f},
      {1, 0, 1.2f, 1.0f, 0, 0.9424778f, 1.0f},
      {1, 0, -1.2f, 1.0f, 0, -0.9424778f, 1.0f},
      {1, 4.0f, 0, 1.0f, 4.0f - 2 * pi, 0, 1.0f},
      {1, -4.0f, 0, 1.0f, 2 * pi - 4.0f, 0, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.heading << " " << c.dive << " " << c.fov);
    float heading = c.heading, dive = c.dive, fov = c.fov;
    object->LimitCameraParams(c.type, heading, dive, fov);
    EXPECT_NEAR(c.heading2, heading, 1e-5f);
    EXPECT_FLOAT_EQ(c.dive2, dive);
    EXPECT_FLOAT_EQ(c.fov2, fov);
  }
  for (int32_t type = 0; type < 4; type++) {
    SCOPED_TRACE(type);
    float heading = 9, dive = 9, fov = 9;
    object->InitCameraParams(type, heading, dive, fov);
    EXPECT_EQ(0.0f, heading);
    EXPECT_EQ(type >= 2 ? 0.1f : 0.0f, dive);
    EXPECT_EQ(0.7f, fov);
    EXPECT_EQ(type != 0, object->IsCameraTypeNotZero(type));
    EXPECT_EQ(type != 1, object->IsCameraTypeNotOne(type));
    EXPECT_EQ(type == 1 || type == 3, object->IsCameraTypeOneOrThree(type));
    EXPECT_EQ(type == 3, object->IsCameraTypeThree(type));
    EXPECT_EQ(type < 3, object->IsCameraTypeBelowThree(type));
  }
  Matrix4P frame;
  frame.SetRotationY(0.3f);
  object->SetTransform(frame);
  Matrix4P written;
  EXPECT_EQ(Matrix4PIdentity, object->GetCameraTransform(written, 1));
  EXPECT_EQ(frame, written);
  EXPECT_EQ(frame.Orientation().Direction(), object->GetCameraDirection());
  float minimum = 0, maximum = 0;
  object->GetCameraFovLimits(minimum, maximum);
  EXPECT_EQ(1.0f, minimum);
  EXPECT_EQ(0.0f, maximum);
}

TEST_F(ObjectTest, ViewGeometryLevelOfTheInsideView) {
  ModelBuilder builder("car.p3d");
  builder.Level(ResolutionViewPilot).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionViewGunner).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionViewCargo).Point(Vector3(0, 0, 0));
  builder.Level(1).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionViewPilotGeometry).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionViewGunnerGeometry).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  ASSERT_GE(model->ViewPilotGeometryLevel(), 0);
  struct Case {
    float resolution;
    int32_t expected; // -1: the pilot geometry, -2: the gunner geometry
  };
  const Case cases[] = {
      {ResolutionViewPilot, -1}, {ResolutionViewGunner, -2}, {ResolutionViewCargo, 127}, {1, 127}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.resolution);
    Ref<testkit::InsideViewObject> object = new testkit::InsideViewObject(model);
    object->insideLevel = model->FindLevelByResolution(c.resolution);
    const int32_t expected = c.expected == -1   ? model->ViewPilotGeometryLevel()
                             : c.expected == -2 ? model->ViewGunnerGeometryLevel()
                                                : c.expected;
    EXPECT_EQ(expected, object->GetViewGeometryLevel());
  }
  Ref<Object> plain = new ObjectPlain(model, ObjectIds{});
  EXPECT_EQ(127, plain->GetViewGeometryLevel());
}

TEST_F(ObjectTest, ExitReleasesEveryInternedText) {
  ExitObjectStatics();
  SharedStringBank *bank = GetSharedStringBank();
  const int32_t before = bank->ItemCount();
  InitObjectStatics();
  EXPECT_EQ(SharedString("house"), GetObjectStaticTexts().house);
  EXPECT_EQ(SharedString("slopelandcontact"), GetObjectStaticTexts().slopeLandContact);
  EXPECT_GT(bank->ItemCount(), before);
  ExitObjectStatics();
  EXPECT_TRUE(GetObjectStaticTexts().house.IsNull());
  EXPECT_TRUE(GetObjectStaticTexts().placement.IsNull());
  EXPECT_EQ(before, bank->ItemCount());
  InitObjectStatics();
}

} // namespace
