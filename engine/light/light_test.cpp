#include "engine/light/light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/camera.h"
#include "engine/scene/lighting_material.h"
#include "engine/scene/scene_services.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constexpr float Degrees = 0.017453292f;

// Colours compared with the tolerance of the table reciprocal square root.
void ExpectColor(const Color &got, const Color &want) {
  auto near = [](float a, float b) {
    return std::fabs(a - b) <= 1e-3f * std::fmax(1.0f, std::fabs(b));
  };
  EXPECT_TRUE(near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) &&
              near(got.a, want.a))
      << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << "), want ("
      << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

Color Times(const Color &c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a * f); }
Color Plus(const Color &a, const Color &b) {
  return Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
}
Color Product(const Color &a, const Color &b) {
  return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

const Color Diffuse(1.0f, 0.5f, 0.25f, 1.0f);
const Color Ambient(0.2f, 0.2f, 0.2f, 1.0f);
const Vector3 At(10, 0, 0);

Ref<LightPoint> PointAt(const Vector3 &position) {
  Ref<LightPoint> light = new LightPoint(Diffuse, Ambient);
  light->SetPosition(position);
  return light;
}

TEST(LightPoint, ColourAtPoints) {
  Ref<LightPoint> light = PointAt(At);
  EXPECT_EQ(light->GetInternalBrightness(), 50.0f);
  EXPECT_EQ(light->Orientation(), Matrix3Identity);
  EXPECT_TRUE(light->IsOn());
  const Color lit = Plus(Ambient, Diffuse); // k x inv = 1 for a normal along V
  struct Case {
    const char *name;
    Vector3 point, normal;
    Color want;
  };
  const Case cases[] = {
      {"100 m: att 0.25", At + Vector3(100, 0, 0), {1, 0, 0}, Times(lit, 0.25f)},
      {"30 m: inside the brightness distance att is 0.3",
       At + Vector3(30, 0, 0),
       {1, 0, 0},
       Times(lit, 0.3f)},
      {"half the normal: half the diffuse",
       At + Vector3(0, 100, 0),
       {0, 0.5f, 0},
       Times(Plus(Ambient, Times(Diffuse, 0.5f)), 0.25f)},
      {"500 m: out of range", At + Vector3(0, 0, 500), {0, 0, 1}, BlackColor},
      {"600 m: out of range", At + Vector3(0, 600, 0), {0, 1, 0}, BlackColor},
      {"499 m, facing the other way: base only",
       At + Vector3(0, 0, 499),
       {0, 0, -1},
       Times(Ambient, 2500.0f / (499.0f * 499.0f))},
      {"V . N = 0: base only", At + Vector3(100, 0, 0), {0, 1, 0}, Times(Ambient, 0.25f)},
      {"at the light itself", At, {1, 0, 0}, Times(Ambient, 0.3f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColor(light->Apply(c.point, c.normal), c.want);
  }

  // At the origin, or switched off: black whatever the colours.
  Ref<LightPoint> origin = PointAt(ZeroVector);
  ExpectColor(origin->Apply({30, 0, 0}, {1, 0, 0}), BlackColor);
  light->Switch(false);
  ExpectColor(light->Apply(At + Vector3(30, 0, 0), {1, 0, 0}), BlackColor);
}

TEST(LightPoint, PreparedSpaceGivesTheSameColour) {
  Ref<LightPoint> light = PointAt(At);
  Matrix4P transform;
  transform.SetRotationY(0.5f);
  transform.SetPosition({3, 4, 5});
  LightingMaterial material;
  material.ambient = Color(0.5f, 0.5f, 0.5f, 1);
  material.diffuse = Color(1, 1, 0, 1);
  material.forcedDiffuse = Color(0.1f, 0, 0, 1);
  const Color factor(2, 2, 2, 1);
  light->Prepare(transform);
  light->PrepareColors(material, factor);
  const Color base = Product(
      Plus(Product(Diffuse, material.forcedDiffuse), Product(Ambient, material.ambient)), factor);
  const Color diffuse = Product(Product(Diffuse, material.diffuse), factor);

  const Vector3 point = At + Vector3(60, 80, 0); // 100 m away
  const Vector3 normal(0.6f, 0.8f, 0);           // along V: k x inv = 1
  ExpectColor(light->ApplyPrepared(transform.FastTransform(point), transform.Rotate(normal)),
              Times(Plus(base, diffuse), 0.25f));
  ExpectColor(light->ApplyPrepared(transform.FastTransform(point), transform.Rotate(-normal)),
              Times(base, 0.25f));
  EXPECT_NEAR((light->PreparedPosition() - transform.FastTransform(At)).SquareSize(), 0, 1e-8);
}

// A reflector of 90 degrees at (0, 0, 1) looking along +z; points 100 m away.
Ref<LightReflector> Reflector() {
  Ref<LightReflector> light =
      new LightReflector(nullptr, WhiteColor, Color(0.1f, 0.1f, 0.1f, 1), 90, false, 0.5f);
  light->SetPosition({0, 0, 1});
  return light;
}

Vector3 OffAxis(float degrees) {
  return Vector3(std::sin(degrees * Degrees), 0, std::cos(degrees * Degrees));
}

TEST(LightReflector, ConeOfNinetyDegrees) {
  Ref<LightReflector> light = Reflector();
  const Vector3 apex(0, 0, 1);
  const Color lit = Times(Color(1.1f, 1.1f, 1.1f, 2), 0.3f); // d2 < b^2: att 0.3
  const float cosOuter = std::cos(0.333f * 90 * Degrees),
              cosInner = std::cos(0.222f * 90 * Degrees);
  const float cos25 = std::cos(25 * Degrees);
  const float cone25 =
      (cos25 * cos25 - cosOuter * cosOuter) / (cosInner * cosInner - cosOuter * cosOuter);
  ASSERT_GT(cone25, 0.05f);
  ASSERT_LT(cone25, 0.95f);
  struct Case {
    float degrees;
    Color want;
  };
  const Case cases[] = {
      {0, lit},
      {19.9f, lit},
      {25, Times(lit, cone25)},
      {29.9f, Times(lit, (std::pow(std::cos(29.9f * Degrees), 2.0f) - cosOuter * cosOuter) /
                             (cosInner * cosInner - cosOuter * cosOuter))},
      {30.1f, BlackColor},
      {60, BlackColor},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.degrees);
    const Vector3 dir = OffAxis(c.degrees);
    ExpectColor(light->Apply(apex + dir * 100, dir), c.want);
  }
  const Color at299 = light->Apply(apex + OffAxis(29.9f) * 100, OffAxis(29.9f));
  EXPECT_GT(at299.r, 0.0f);
  // Behind the reflector: black even inside the range.
  ExpectColor(light->Apply(apex + Vector3(0, 0, -50), {0, 0, -1}), BlackColor);
  // Facing away inside the cone: the base colour without the cone factor.
  ExpectColor(light->Apply(apex + OffAxis(25) * 100, -OffAxis(25)),
              Times(Color(0.1f, 0.1f, 0.1f, 1), 0.3f));
}

TEST(LightReflector, ConstructorsBrightnessAndOutsideTest) {
  Ref<LightReflector> first = Reflector();
  EXPECT_EQ(first->GetInternalBrightness(), 200.0f);
  EXPECT_EQ(first->GetParameter(), 0.5f);
  EXPECT_FALSE(first->IsFlareOn());
  Ref<LightReflector> second =
      new LightReflector(nullptr, WhiteColor, WhiteColor, 60, Vector3(1, 2, 3), true);
  EXPECT_EQ(second->GetInternalBrightness(), 80.0f);
  EXPECT_EQ(second->GetParameter(), 1.0f);
  EXPECT_FALSE(second->GetFirstFlag());
  EXPECT_TRUE(second->IsFlareOn());
  EXPECT_EQ(second->GetFlareVector(), Vector3(1, 2, 3));
  second->SetBrightness(2);
  EXPECT_EQ(second->GetBrightness(), 2.0f);
  EXPECT_EQ(second->GetInternalBrightness(), 100.0f);
  second->SetAngle(90);
  EXPECT_NEAR(second->GetTanHalfAngle(), 1.0f, 1e-6f);
  EXPECT_NEAR(second->GetCosOuter(), std::cos(0.333f * 90 * Degrees), 1e-6f);
  EXPECT_NEAR(second->GetCosInner(), std::cos(0.222f * 90 * Degrees), 1e-6f);

  const Vector3 apex(0, 0, 1);
  EXPECT_FALSE(first->IsOutside(apex + Vector3(5, 0, 0), 1));     // near the apex
  EXPECT_FALSE(first->IsOutside(apex + Vector3(10, 0, 0), 0.5f)); // d <= r + 10
  EXPECT_TRUE(first->IsOutside(apex + Vector3(100, 0, 0), 1));    // far off the cone
  EXPECT_FALSE(first->IsOutside(apex + Vector3(0, 0, 100), 1));   // on the axis
  EXPECT_FALSE(first->IsOutside(apex + Vector3(80, 0, 100), 1));  // inside tan 45
}

TEST(Light, IntensityIsSignedAndConeBound) {
  Ref<LightPoint> point = PointAt(At);
  // Facing away (V . N > 0): negative, not clamped.
  EXPECT_NEAR(point->GetIntensity(At + Vector3(30, 0, 0), {1, 0, 0}), -1.0f, 1e-3f);
  EXPECT_NEAR(point->GetIntensity(At + Vector3(100, 0, 0), {-1, 0, 0}), 0.25f, 1e-3f);
  EXPECT_EQ(point->GetIntensity(At + Vector3(600, 0, 0), {-1, 0, 0}), 0.0f);

  Ref<LightReflector> reflector = Reflector();
  const Vector3 apex(0, 0, 1);
  EXPECT_NEAR(reflector->GetIntensity(apex + Vector3(0, 0, 100), {0, 0, -1}), 1.0f, 1e-3f);
  EXPECT_EQ(reflector->GetIntensity(apex + OffAxis(35) * 100, -OffAxis(35)), 0.0f);
  EXPECT_EQ(reflector->GetIntensity(apex + Vector3(0, 0, 100), {0, 0, 1}), 0.0f);
  EXPECT_EQ(reflector->GetIntensity(apex + Vector3(0, 0, -100), {0, 0, 1}), 0.0f);

  Ref<Light> base = point.GetRef();
  EXPECT_EQ(base->Light::GetIntensity(At, {1, 0, 0}), 0.0f);
}

TEST(Light, ImportanceAndComparisons) {
  Ref<LightPoint> point = new LightPoint(WhiteColor, WhiteColor);
  point->SetPosition({10, 0, 0});
  EXPECT_FLOAT_EQ(point->GetLuminance(), 2500.0f);
  EXPECT_FLOAT_EQ(point->GetImportance(), 5 * 2500.0f);
  EXPECT_FLOAT_EQ(point->GetWeightedLuminance({1, 0, 0}), 2500.0f * 0.299f);
  Ref<LightReflector> reflector = Reflector();
  reflector->SetBrightness(1);
  reflector->SetDiffuse(WhiteColor);
  reflector->SetPosition({0, 0, 10});
  EXPECT_FLOAT_EQ(reflector->GetLuminance(), 2500.0f);
  EXPECT_FLOAT_EQ(reflector->GetImportance(), 2500.0f);

  // The camera stands at the origin without a World.
  Ref<Light> a = point.GetRef(), b = reflector.GetRef();
  EXPECT_EQ(CompareForCamera(&a, &b), 1);
  EXPECT_EQ(CompareForCamera(&b, &a), -1);
  Ref<LightPoint> twin = new LightPoint(WhiteColor, WhiteColor);
  twin->SetPosition({0, -10, 0});
  Ref<Light> c = twin.GetRef();
  EXPECT_EQ(CompareForCamera(&a, &c), 0);

  // Far and bright against near and dim: the reference point decides.
  Ref<LightPoint> far = new LightPoint(WhiteColor, WhiteColor);
  far->SetPosition({100, 0, 0});
  Ref<LightPoint> near = new LightPoint(WhiteColor, WhiteColor);
  near->SetBrightness(0.5f);
  near->SetPosition({-20, 0, 0});
  Ref<Light> f = far.GetRef(), n = near.GetRef();
  EXPECT_EQ(CompareForCamera(&f, &n), -1);
  EXPECT_EQ(CompareForSphere(&f, &n, {10, 0, 0}, 50), -1); // camera inside: the camera
  EXPECT_EQ(CompareForSphere(&f, &n, {200, 0, 0}, 50), 1); // else the sphere's near point

  Camera camera;
  camera.SetPosition({10, 0, 150}); // 150 m: luminance 2500 > 0.1 x 22500 = 2250
  EXPECT_TRUE(point->IsVisibleFrom(camera));
  camera.SetPosition({10, 0, 160});
  EXPECT_FALSE(point->IsVisibleFrom(camera));
  camera.SetPosition({0, 0, 160});
  EXPECT_TRUE(reflector->IsVisibleFrom(camera));
}

TEST(Light, FillDescription) {
  Ref<LightPoint> point = PointAt(At);
  const Color factor(0.5f, 2, 1, 1);
  LightDescription d;
  d.innerAngle = d.outerAngle = d.tanHalfAngle = 9;
  point->FillDescription(d, factor);
  EXPECT_EQ(d.type, LightTypePoint);
  EXPECT_EQ(d.position, At);
  EXPECT_EQ(d.direction, Vector3(0, 0, 1));
  ExpectColor(d.diffuse, Product(Diffuse, factor));
  ExpectColor(d.ambient, Product(Ambient, factor));
  EXPECT_EQ(d.brightness, 50.0f);
  EXPECT_EQ(d.innerAngle, 0.0f);
  EXPECT_EQ(d.outerAngle, 0.0f);
  EXPECT_EQ(d.tanHalfAngle, 0.0f);

  Ref<LightReflector> reflector = Reflector();
  reflector->FillDescription(d, factor);
  EXPECT_EQ(d.type, LightTypeReflector);
  EXPECT_EQ(d.brightness, 200.0f);
  EXPECT_NEAR(d.innerAngle, 0.6f * 90 * Degrees, 1e-6f);
  EXPECT_NEAR(d.outerAngle, 90 * Degrees, 1e-6f);
  EXPECT_NEAR(d.tanHalfAngle, 1.0f, 1e-6f);
  ExpectColor(d.ambient, Product(Color(0.1f, 0.1f, 0.1f, 1), factor));
}

// Counts the reflector flares the scene is handed.
struct FlareCounter final : ISceneLightDrawing {
  void DrawReflectorFlare(LODShapeWithShadow *, const Vector3 &position, const Vector3 &,
                          const Color &, const Vector3 &flareVector) override {
    ++flares;
    lastPosition = position;
    lastVector = flareVector;
  }
  int32_t flares = 0;
  Vector3 lastPosition, lastVector;
};

TEST(LightReflector, FlareReachesTheSceneOnlyAtNight) {
  Ref<LightReflector> reflector =
      new LightReflector(nullptr, WhiteColor, WhiteColor, 60, Vector3(0, 1, 0), true);
  reflector->SetPosition({5, 6, 7});
  reflector->DrawVisual(false); // neither scene nor main light: nothing
  FlareCounter scene;
  SetSceneLightDrawing(&scene);
  SunMoonLight sun;
  SetMainLight(&sun);
  sun.SetSunMoonDirections(Vector3(0, -1, 0), Vector3(0, 1, 0)); // noon: lights factor 0
  reflector->DrawVisual(false);
  EXPECT_EQ(scene.flares, 0);
  sun.SetSunMoonDirections(Vector3(0, 1, 0), Vector3(0, -1, 0)); // night
  reflector->DrawVisual(true);
  EXPECT_EQ(scene.flares, 0);
  reflector->DrawVisual(false);
  EXPECT_EQ(scene.flares, 1);
  EXPECT_EQ(scene.lastPosition, Vector3(5, 6, 7));
  EXPECT_EQ(scene.lastVector, Vector3(0, 1, 0));
  Ref<LightReflector> dark = Reflector(); // flare off
  dark->DrawVisual(false);
  EXPECT_EQ(scene.flares, 1);
  SetMainLight(nullptr);
  SetSceneLightDrawing(nullptr);
}

TEST(Light, LinksClearWhenTheLightGoes) {
  Link<Light> link;
  {
    Ref<LightPoint> light = new LightPoint(WhiteColor, WhiteColor);
    link = light.GetRef();
    EXPECT_EQ(link.GetLink(), light.GetRef());
  }
  EXPECT_TRUE(link.IsNull());
}

class LightLoading : public configtest::ConfigTest {
protected:
  LightLoading() { InstallParamClassDbHook(); }

  void Parse(ParamFile &file, const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
  }
};

TEST_F(LightLoading, LoadFromConfiguration) {
  ParamFile file;
  Parse(file, "class A { color[]={0.5,0.25,1}; ambient[]={0.1,0.2,0.3,0.4}; brightness=2; };"
              "class B { color[]={1,0}; ambient[]={1,2,3,4,5}; brightness=0.5; };"
              "class C { ambient[]={0,1,0}; };");
  LightPoint light;
  light.Load(*(file >> "A"));
  ExpectColor(light.GetDiffuse(), Color(0.5f, 0.25f, 1, 1));
  ExpectColor(light.GetAmbient(), Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(light.GetInternalBrightness(), 100.0f);
  light.Load(*(file >> "B"));
  ExpectColor(light.GetDiffuse(), WhiteColor);
  ExpectColor(light.GetAmbient(), WhiteColor);
  EXPECT_EQ(light.GetInternalBrightness(), 25.0f);
  EXPECT_TRUE(log.Transcript().empty());
  light.SetDiffuse(BlackColor);
  light.Load(*(file >> "C"));
  EXPECT_EQ(light.GetInternalBrightness(), 0.0f);
  ExpectColor(light.GetDiffuse(), WhiteColor);
  ExpectColor(light.GetAmbient(), Color(0, 1, 0, 1));
  EXPECT_EQ(log.Lines(testkit::LogChannel::WarningLevel),
            (std::vector<std::string>{"No entry '/C.color'.", "No entry '/C.brightness'."}));
}

// Evaluates every array element to twice its value and every number to itself plus 1.
class FakeEvaluator final : public ILightEvaluator {
public:
  float EvaluateNumberEntry(const ParamEntry &entry) override {
    ++numbers;
    return entry.GetFloat() + 1;
  }
  float EvaluateArrayItem(const IParamArrayValue &item) override {
    ++items;
    return 2 * item.GetFloat();
  }
  int32_t numbers = 0;
  int32_t items = 0;
};

TEST_F(LightLoading, LoadEvaluatedThroughTheEvaluator) {
  ParamFile file;
  Parse(file, "class A { color[]={0.5,0.25,1}; ambient[]={0.1,0.2,0.3,0.4}; brightness=2; };"
              "class B { color[]={1,0}; ambient[]={0.5,0.5,0.5}; brightness=0; };");
  FakeEvaluator evaluator;
  LightPoint light;
  light.LoadEvaluated(*(file >> "A"), evaluator);
  EXPECT_EQ(evaluator.items, 7);
  EXPECT_EQ(evaluator.numbers, 1);
  ExpectColor(light.GetDiffuse(), Color(1, 0.5f, 2, 1));
  ExpectColor(light.GetAmbient(), Color(0.2f, 0.4f, 0.6f, 0.8f));
  EXPECT_EQ(light.GetInternalBrightness(), 150.0f);
  light.LoadEvaluated(*(file >> "B"), evaluator);
  EXPECT_EQ(evaluator.items, 10); // the array of 2 is not evaluated
  ExpectColor(light.GetDiffuse(), WhiteColor);
  ExpectColor(light.GetAmbient(), Color(1, 1, 1, 1));
  EXPECT_EQ(light.GetInternalBrightness(), 50.0f);
  EXPECT_TRUE(log.Transcript().empty());
}

TEST_F(LightLoading, SaveArchiveRoundTrip) {
  Ref<LightPoint> light = new LightPoint(Diffuse, Ambient);
  light->SetBrightness(2);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("light", static_cast<SerializeClass &>(*light), 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.Save(out, false));
  const std::string text(out.GetData(), out.GetLength());
  EXPECT_NE(text.find("brightness=100"), std::string::npos) << text;

  ParamArchiveLoad load(save);
  load.SetPass(1);
  Ref<LightPoint> loaded = LightPoint::CreateObject(load);
  ASSERT_EQ(load.Serialize("light", static_cast<SerializeClass &>(*loaded), 1), 0);
  EXPECT_EQ(loaded->GetInternalBrightness(), 100.0f);
  ExpectColor(loaded->GetDiffuse(), Diffuse);
  ExpectColor(loaded->GetAmbient(), Ambient);

  // A missing member is the archive's error, returned as it is.
  ParamArchiveSave partial(1);
  ParamArchive child;
  ASSERT_TRUE(partial.OpenSubclass("light", child));
  Color diffuse = Diffuse;
  ASSERT_EQ(child.Serialize("diffuse", diffuse, 1), 0);
  partial.CloseSubclass(child);
  ParamArchiveLoad loadPartial(partial);
  loadPartial.SetPass(1);
  LightPoint broken;
  EXPECT_NE(loadPartial.Serialize("light", static_cast<SerializeClass &>(broken), 1), 0);
  ExpectColor(broken.GetDiffuse(), Diffuse);
  ParamArchive::CancelError();
}

} // namespace
