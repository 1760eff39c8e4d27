// The default answers of the world object's operations that the entity classes inherit, on a
// plain object and on the two overriders of the objects unit (wind-animated and coloured).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/color.h"
#include "engine/objects/object.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/testing/model_builder.h"

namespace {

// A model whose centre of mass is (0, 0.5, 0).
Ref<LODShapeWithShadow> MakeModel() {
  ModelBuilder builder("objects\\thing.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(1, 0, 1))
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetMass(1000);
  model->SetCenterOfMass(Vector3(0, 0.5f, 0));
  return model;
}

enum Kind { Plain, WindAnim, Colored };

Ref<Object> Make(Kind kind, LODShapeWithShadow *shape) {
  switch (kind) {
  case WindAnim:
    return new ObjectWindAnimPar<WindAnimParTreeHard>(shape, ObjectIds{});
  case Colored: {
    auto *colored = new ObjectColored(shape, ObjectIds{});
    colored->SetExtraSpecialFlags(0x40);
    return colored;
  }
  default:
    return new ObjectPlain(shape, ObjectIds{});
  }
}

using Values = std::vector<float>;

// What a hook may not change: the frame, the damage and the flags.
Values State(Object &object) {
  const Matrix4P &m = object.GetTransform();
  Values values(m.Orientation().Data(), m.Orientation().Data() + 9);
  values.push_back(m.Position().x);
  values.push_back(m.Position().y);
  values.push_back(m.Position().z);
  values.push_back(object.GetTotalDamage());
  values.push_back(object.IsDestroyed() ? 1.0f : 0.0f);
  values.push_back(object.GetDestroyPhase());
  return values;
}

struct Row {
  const char *operation;
  Values (*answer)(Object &object);
  Values plain;
  Values windAnim = {}; // empty: as plain
  Values colored = {};  // empty: as plain
  bool withModel = false;
};

Values B(bool value) { return {value ? 1.0f : 0.0f}; }
Values Hook() { return {}; }

Values Frame(const Matrix4P &m) {
  Values values(m.Orientation().Data(), m.Orientation().Data() + 9);
  values.insert(values.end(), {m.Position().x, m.Position().y, m.Position().z});
  return values;
}

// A scaled frame moved to (10, 0, 0); the forwarders' results are the frame's.
const Values Scaled = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};

const Row Rows[] = {
    {"GetNetworkPosition (GetCurrentPosition)",
     [](Object &o) {
       const Vector3 p = o.GetCurrentPosition();
       return Values{p.x, p.y, p.z};
     },
     {10, 0, 0}},
    {"third frame forwarder (SetTransformScaled)",
     [](Object &o) {
       const Matrix3 m(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2));
       o.SetTransformScaled(Matrix4P(m, Vector3(10, 0, 0)));
       return Frame(o.GetTransform());
     },
     Scaled},
    {"sixth frame forwarder (SetOrientationScaled)",
     [](Object &o) {
       o.SetOrientationScaled(Matrix3(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)));
       return Frame(o.GetTransform());
     },
     Scaled},
    {"GetFrameTransform",
     [](Object &o) {
       bool special = true;
       Values values = Frame(o.GetFrameTransform(special));
       values.push_back(special ? 1.0f : 0.0f);
       return values;
     },
     {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0, 0}},
    {"four-component value (GetHitMarkColor)",
     [](Object &o) {
       const Color c = o.GetHitMarkColor();
       return Values{c.r, c.g, c.b, c.a};
     },
     {0.006f, 0.005f, 0.0025f, 1.0f},
     {0.45f, 0.375f, 0.18f, 0.7f}},
    {"hook (BuildingHook)", [](Object &o) { return o.BuildingHook(), Hook(); }, {}},
    {"query answered 1.0 (GetCoefB)", [](Object &o) { return Values{o.GetCoefB()}; }, {1}},
    {"hook (UpdateHook)", [](Object &o) { return o.UpdateHook(), Hook(); }, {}},
    {"particle test (GetParticleFlag)", [](Object &o) { return B(o.GetParticleFlag()); }, {0}},
    {"four-float record (GetParticleRecord)",
     [](Object &o) {
       Color c(7, 8, 9, 10);
       const bool filled = o.GetParticleRecord(c);
       return Values{filled ? 1.0f : 0.0f, c.r, c.g, c.b, c.a};
     },
     {0, 7, 8, 9, 10}},
    {"float query (GetParticleValueA)",
     [](Object &o) { return Values{o.GetParticleValueA()}; },
     {0}},
    {"float query (GetParticleValueB)",
     [](Object &o) { return Values{o.GetParticleValueB()}; },
     {0}},
    {"GetPlateNumber",
     [](Object &o) { return Values{float(o.GetPlateNumber().GetLength())}; },
     {0}},
    {"query answered 0 (GetPropertyC)", [](Object &o) { return B(o.GetPropertyC()); }, {0}},
    {"GetShapeFlags (GetSpecialFlags)",
     [](Object &o) { return Values{float(o.GetSpecialFlags())}; },
     {0},
     {},
     {0x40}},
    {"AdjustFlags (GetDrawFlags)",
     [](Object &o) { return Values{float(o.GetDrawFlags(0x3))}; },
     {0x3},
     {},
     {0x43}},
    {"float mapping (AdjustDistanceFactor)",
     [](Object &o) { return Values{o.AdjustDistanceFactor(3.25f)}; },
     {3.25f}},
    {"query answered 1.0 (GetCoefD)", [](Object &o) { return Values{o.GetCoefD()}; }, {1}, {0.5f}},
    {"query answered 1.0 (GetCoefE)", [](Object &o) { return Values{o.GetCoefE()}; }, {1}},
    {"GetMass", [](Object &o) { return Values{o.GetMass()}; }, {0}},
    {"GetInvMass", [](Object &o) { return Values{o.GetInvMass()}; }, {1}},
    {"GetShapePointWorld (GetWorldCenterOfMass)",
     [](Object &o) {
       const Vector3 p = o.GetWorldCenterOfMass();
       return Values{p.x, p.y, p.z};
     },
     {10, 0.5f, 0},
     {},
     {},
     true},
    {"building cast (GetBuildingSelf)",
     [](Object &o) { return B(o.GetBuildingSelf() != nullptr); },
     {0}},
    {"soldier test (GetPersonFlag)", [](Object &o) { return B(o.GetPersonFlag()); }, {0}},
    {"camera flag query (GetCameraFlagE)", [](Object &o) { return B(o.GetCameraFlagE()); }, {0}},
    {"diagnostic value setter (SetDiagValue)",
     [](Object &o) { return o.SetDiagValue(5), Values{o.GetDiagValue()}; },
     {0}},
    {"diagnostic value query (GetDiagValue)",
     [](Object &o) { return Values{o.GetDiagValue()}; },
     {0}},
    {"GetClampedDamage",
     [](Object &o) {
       o.SetTotalDamage(1.7f);
       const float clamped = o.GetClampedDamage();
       o.SetTotalDamage(0);
       return Values{clamped};
     },
     {1}},
    {"hook (BuildingHookB)", [](Object &o) { return o.BuildingHookB(), Hook(); }, {}},
    {"hook (StateHookA)", [](Object &o) { return o.StateHookA(), Hook(); }, {}},
    {"hook (StateHookB)", [](Object &o) { return o.StateHookB(), Hook(); }, {}},
    {"GetExtent", [](Object &o) { return Values{o.GetExtent()}; }, {20}},
    {"query answered true (GetCameraFlagD)", [](Object &o) { return B(o.GetCameraFlagD()); }, {1}},
    {"hook (CameraHookA)", [](Object &o) { return o.CameraHookA(), Hook(); }, {}},
    {"hook (CameraHookB)", [](Object &o) { return o.CameraHookB(), Hook(); }, {}},
    {"particle test (GetParticleFlagB)", [](Object &o) { return B(o.GetParticleFlagB()); }, {0}},
};

TEST(ObjectDefaultsTest, EveryRowOnObjectAndItsOverriders) {
  InitObjectStatics();
  static_assert(sizeof(Rows) / sizeof(Rows[0]) == 36);
  const Ref<LODShapeWithShadow> model = MakeModel();
  const struct {
    Kind kind;
    const char *name;
  } kinds[] = {{Plain, "Object"}, {WindAnim, "ObjectWindAnim"}, {Colored, "ObjectColored"}};
  for (const auto &k : kinds) {
    for (const Row &row : Rows) {
      SCOPED_TRACE(std::string(k.name) + ": " + row.operation);
      const Ref<Object> object = Make(k.kind, row.withModel ? model.GetRef() : nullptr);
      object->SetPosition(Vector3(10, 0, 0));
      const Values before = State(*object);
      const Values got = row.answer(*object);
      const Values &expected = k.kind == WindAnim && !row.windAnim.empty() ? row.windAnim
                               : k.kind == Colored && !row.colored.empty() ? row.colored
                                                                           : row.plain;
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "value " << i;
      // A hook changes nothing.
      if (expected.empty()) {
        EXPECT_EQ(State(*object), before);
      }
    }
  }
  ExitObjectStatics();
}

} // namespace
