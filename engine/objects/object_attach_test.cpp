#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr float Pi = std::numbers::pi_v<float>;

void ExpectNear(const Matrix4P &actual, const Matrix4P &expected, float tolerance) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Orientation().Get(r, c), expected.Orientation().Get(r, c), tolerance)
          << "row " << r << " col " << c;
  EXPECT_NEAR(actual.Position().x, expected.Position().x, tolerance);
  EXPECT_NEAR(actual.Position().y, expected.Position().y, tolerance);
  EXPECT_NEAR(actual.Position().z, expected.Position().z, tolerance);
}

// A model with two visual levels of one triangle each.
Ref<LODShapeWithShadow> MakeModel(const char *name) {
  ModelBuilder builder(name);
  for (float resolution : {1.0f, 2.0f})
    builder.Level(resolution)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2});
  return builder.Build();
}

// A level reference whose level is not in memory.
class UnloadedRef final : public ShapeRef {
public:
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  bool Request(bool loadNow) override { return (void)loadNow, false; }
  void OnGeometryLoaded(Shape *shape) override { (void)shape; }
};

// A type that keeps the proxy records the test gives it, per level, and records preparation.
class FakeProxyType : public EntityType {
public:
  void AddProxy(int32_t level, Object *object, int32_t id) {
    while (proxies.Size() <= level)
      proxies.Add(AutoArray<Ref<ProxyObjectTyped>>());
    Ref<ProxyObjectTyped> record = new ProxyObjectTyped();
    record->object = object;
    record->transform = object->GetTransform();
    record->id = id;
    proxies[level].Add(record);
  }
  int32_t GetProxyCountForLevel(int32_t level) const override {
    return level >= 0 && level < proxies.Size() ? proxies[level].Size() : 0;
  }
  const ProxyObjectTyped *GetProxyForLevel(int32_t level, int32_t index) const override {
    if (index < 0 || index >= GetProxyCountForLevel(level))
      return nullptr;
    return proxies[level][index];
  }
  bool PrepareProxiesForLevel(LODShapeWithShadow *shape, int32_t level, float scale,
                              bool flag) override {
    prepared = {shape, level, scale, flag};
    return level != 5;
  }

  struct Prepared {
    LODShapeWithShadow *shape = nullptr;
    int32_t level = -1;
    float scale = 0;
    bool flag = false;
  } prepared;
  AutoArray<AutoArray<Ref<ProxyObjectTyped>>> proxies;
};

class ObjectAttachTest : public ::testing::Test {
protected:
  void SetUp() override { InitObjectStatics(); }
  void TearDown() override { ExitObjectStatics(); }
};

TEST_F(ObjectAttachTest, AttachedFramesComposeThroughTheParent) {
  Ref<Object> parent = new ObjectPlain(nullptr, ObjectIds{1, ObjectId(2)});
  Ref<Object> child = new ObjectPlain(nullptr, ObjectIds{3, ObjectId(4)});
  child->SetPosition(Vector3(1, 0, 0));

  // An identity parent gives the child's own transform.
  EXPECT_EQ(parent->GetAttachedTransform(*child), child->GetTransform());

  // Turned a quarter about the vertical: the child's (1, 0, 0) goes to (0, 0, 1).
  Matrix4P turned;
  turned.SetRotationY(Pi / 2);
  parent->SetTransform(turned);
  const Matrix4P attached = parent->GetAttachedTransform(*child);
  EXPECT_NEAR(attached.Position().x, 0, 1e-6f);
  EXPECT_NEAR(attached.Position().y, 0, 1e-6f);
  EXPECT_NEAR(attached.Position().z, 1, 1e-6f);

  // Rigid frames with positions and turns on both sides: the inverse undoes the product.
  Matrix4P parentFrame;
  parentFrame.SetRotationX(0.4f);
  parentFrame.SetPosition({10, -3, 7});
  parent->SetTransform(parentFrame);
  Matrix4P childFrame;
  childFrame.SetRotationZ(-1.1f);
  childFrame.SetPosition({0.5f, 2, -4});
  child->SetTransform(childFrame);
  ExpectNear(parent->GetAttachedInvTransform(*child) * parent->GetAttachedTransform(*child),
             Matrix4PIdentity, 1e-6f);

  // Unattached objects answer their own frame.
  EXPECT_EQ(child->GetWorldTransform(), child->GetTransform());
  ExpectNear(child->GetWorldInvTransform() * child->GetTransform(), Matrix4PIdentity, 1e-6f);
  EXPECT_EQ(child->GetWorldPosition(), Vector3(0.5f, 2, -4));
  EXPECT_EQ(child->GetWorldSpeed(), Vector3(0, 0, 0));
}

TEST_F(ObjectAttachTest, PlainObjectsRefuseAttachment) {
  Ref<Object> target = new ObjectPlain(MakeModel("objects\\tank.p3d"), ObjectIds{7, ObjectId(8)});
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{-1, ObjectId(9)});
  const Matrix4P before = object->GetTransform();
  RecordingLog log;
  AttachParams params;
  params.words[0] = 3;
  object->AttachTo(target, params);
  object->AttachTo(nullptr, params);
  EXPECT_EQ(std::vector<std::string>{"7: tank.p3d: Cannot attach to object NOID <no shape> - "
                                     "entity needed"},
            log.Lines(LogChannel::Report));
  EXPECT_EQ(object->GetTransform(), before);
  EXPECT_FALSE(object->IsAttached());
  EXPECT_TRUE(object->IsNotAttached());
  EXPECT_EQ(object->GetAttachedTo(), nullptr);
  object->SetAttachParams(params);
  EXPECT_EQ(object->GetAttachParams().words[0], 0);
}

TEST_F(ObjectAttachTest, ObjectsWithoutATypeHaveNoProxies) {
  Ref<Object> object = new ObjectPlain(MakeModel("a.p3d"), ObjectIds{5, ObjectId(6)});
  Matrix4P proxy;
  proxy.SetTranslation({1, 2, 3});
  Matrix4P parent;
  parent.SetRotationY(Pi / 2);
  RecordingLog log;
  LODShapeWithShadow *model = object->GetShape();
  Matrix4P transform = Matrix4PIdentity;
  EXPECT_EQ(object->GetProxy(0, 0, parent, model, transform), nullptr);
  EXPECT_EQ(model, nullptr);
  ExpectNear(object->GetProxyTransform(0, 0, proxy, parent), parent * proxy, 0);
  EXPECT_EQ((std::vector<std::string>{"Proxy not supported when no type exists - 5: a.p3d",
                                      "Proxy not supported when no type exists - 5: a.p3d"}),
            log.Lines(LogChannel::Report));
  EXPECT_EQ(object->GetProxyCount(0), 0);
  EXPECT_FALSE(object->HasProxies());
  EXPECT_FALSE(object->MayHaveProxies(0));
  EXPECT_TRUE(object->PrepareProxies(0, object->GetShape(), true));
  EXPECT_TRUE(object->PrepareProxiesDefault());
}

TEST_F(ObjectAttachTest, TypedObjectsTakeTheirTypesProxies) {
  Ref<LODShapeWithShadow> model = MakeModel("car.p3d");
  // Level 1 not loaded yet.
  model->SetLevelRef(1, new UnloadedRef(), 2.0f);
  Ref<FakeProxyType> type = new FakeProxyType();
  type->SetShape(model);

  Ref<LODShapeWithShadow> wheelModel = MakeModel("wheel.p3d");
  Ref<Object> wheel = new ObjectPlain(wheelModel, ObjectIds{-1, ObjectId()});
  Matrix4P wheelPlace;
  wheelPlace.SetRotationX(Pi / 2);
  wheelPlace.SetPosition({1, 0, 2});
  wheel->SetTransform(wheelPlace);
  Ref<Object> seat = new ObjectPlain(nullptr, ObjectIds{-1, ObjectId()});
  seat->SetPosition({0, 1, 0});
  type->AddProxy(0, wheel, 3);
  type->AddProxy(0, seat, 4);

  Ref<ObjectTyped> car = new ObjectTyped(nullptr, type, ObjectIds{11, ObjectId(12)});
  ASSERT_EQ(car->GetShape(), model.GetRef());
  Matrix4P parent;
  parent.SetRotationY(Pi / 2);
  parent.SetPosition({100, 5, -20});
  car->SetTransform(parent);

  RecordingLog log;
  EXPECT_TRUE(car->HasProxies());
  EXPECT_EQ(car->GetProxyCount(0), 2);
  EXPECT_EQ(car->GetProxyCount(1), 0);

  LODShapeWithShadow *proxyModel = nullptr;
  Matrix4P world;
  EXPECT_EQ(car->GetProxy(0, 0, car->GetTransform(), proxyModel, world), wheel.GetRef());
  EXPECT_EQ(proxyModel, wheelModel.GetRef());
  ExpectNear(world, parent * wheelPlace, 1e-6f);
  // The wheel's (1, 0, 2) turned a quarter about the vertical: (-2, 0, 1), then moved.
  EXPECT_NEAR(world.Position().x, 98, 1e-5f);
  EXPECT_NEAR(world.Position().z, -19, 1e-5f);
  EXPECT_EQ(car->GetProxy(0, 1, parent, proxyModel, world), seat.GetRef());
  EXPECT_EQ(proxyModel, nullptr);
  EXPECT_EQ(car->GetProxy(0, 2, parent, proxyModel, world), nullptr);
  EXPECT_EQ(car->GetProxy(1, 0, parent, proxyModel, world), nullptr);
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);

  // Loaded level with records: true; unloaded level: true; loaded level without records: false.
  EXPECT_TRUE(car->MayHaveProxies(0));
  EXPECT_TRUE(car->MayHaveProxies(1));
  Ref<FakeProxyType> bare = new FakeProxyType();
  Ref<ObjectTyped> plain = new ObjectTyped(MakeModel("box.p3d"), bare, ObjectIds{});
  EXPECT_FALSE(plain->MayHaveProxies(0));
  EXPECT_FALSE(plain->MayHaveProxies(1));

  // Preparation goes to the type with the frame's scale.
  car->SetScale(2);
  EXPECT_TRUE(car->PrepareProxies(0, model, true));
  EXPECT_EQ(type->prepared.shape, model.GetRef());
  EXPECT_EQ(type->prepared.level, 0);
  EXPECT_EQ(type->prepared.scale, 2.0f);
  EXPECT_TRUE(type->prepared.flag);
  EXPECT_FALSE(car->PrepareProxies(5, model, false));

  // The proxy records count in the complexity of the level: its face plus nothing drawn yet.
  EXPECT_EQ(car->GetComplexity(0, nullptr), 1);
  EXPECT_EQ(car->GetComplexity(127, nullptr), 0);

  // The proxies' objects go before the type: the records hold them.
  car = nullptr;
  plain = nullptr;
}

} // namespace
