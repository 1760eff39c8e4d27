#include "engine/objects/object_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/containers/auto_array.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/animation_test_support.h"
#include "engine/animation/keyframe_test_access.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "script/base/random_generator.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr int32_t Seed = 4242;

// ---- Fakes ----

// Records the network manager's asks.
class FakeNetwork : public IObjectNetworkRequests {
public:
  FakeNetwork() { SetObjectNetworkRequests(this); }
  ~FakeNetwork() override { SetObjectNetworkRequests(nullptr); }
  void AskForApplyDoDamage(Object *object, Entity *owner, const DoDamageResult &result,
                           const RefString &ammo) override {
    (void)object, (void)owner, (void)ammo;
    asks.push_back(result.damage);
  }
  void AskForSetDamage(Object *object, float damage) override {
    (void)object;
    setDamages.push_back(damage);
  }
  bool CreateVehicle(Entity *entity, int32_t list, const RefString &name,
                     int32_t vehicleId) override {
    (void)entity;
    EXPECT_EQ(list, 1);
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_EQ(vehicleId, -1);
    ++published;
    return true;
  }
  void StaticObjectDestructed(Object *object, bool immediate, bool flag) override {
    (void)object;
    EXPECT_FALSE(immediate);
    EXPECT_FALSE(flag);
    ++staticDestructed;
  }
  std::vector<float> asks;
  std::vector<float> setDamages;
  int32_t published = 0;
  int32_t staticDestructed = 0;
};

class FakeExplosion : public IExplosion {
public:
  void EndExplosion() override { ++ends; }
  int32_t ends = 0;
};

// An effect entity or an owner as the objects see it: an object that counts its deletion
// marks and may have an explosion.
class FakeEntity : public Object {
public:
  FakeEntity() : Object(nullptr, ObjectIds{}) {}
  bool IsLocal() const override { return local; }
  bool local = true;
  int32_t deletes = 0;
  IExplosion *explosion = nullptr;
};

// `Entity` lives above the objects unit: the entity pointers the objects pass on are the test
// objects' addresses, never dereferenced as entities.
Entity *AsEntityOf(Object *object) { return reinterpret_cast<Entity *>(object); }

// The entity operations over the test objects: a `FakeEntity` is marked and has its explosion;
// the effect values are the fuel and size asked, so the tests see what was passed.
class FakeEntities : public IObjectEntities {
public:
  FakeEntities() : _previous(SetObjectEntities(this)) {}
  ~FakeEntities() override { SetObjectEntities(_previous); }
  Entity *AsEntity(Object *object) const override { return AsEntityOf(object); }
  Object *AsObject(Entity *entity) const override { return reinterpret_cast<Object *>(entity); }
  void SetDelete(Object &object) const override {
    if (auto *entity = dynamic_cast<FakeEntity *>(&object))
      ++entity->deletes;
  }
  IExplosion *GetExplosion(Object &object) const override {
    auto *entity = dynamic_cast<FakeEntity *>(&object);
    return entity != nullptr ? entity->explosion : nullptr;
  }
  DestructionEffectValues ComputeEffectValues(float fuel, float size) const override {
    DestructionEffectValues values;
    values.intensity = size;
    values.fireIntensity = fuel;
    return values;
  }

private:
  IObjectEntities *_previous;
};

// What the fake factory was asked to make.
struct EffectRecord {
  std::string kind; // "ObjectDestructed", "DestructionEffects", "Smoke"
  Object *object = nullptr;
  Entity *killer = nullptr;
  float value = 0; // duration (ObjectDestructed) or strength (smoke)
  SmokeEnvelope envelope;
  DestructionEffectValues effects;
  Ref<FakeEntity> entity;
};

class FakeEffects : public IEffectsFactory {
public:
  FakeEffects() { SetEffectsFactory(this); }
  ~FakeEffects() override { SetEffectsFactory(nullptr); }
  Ref<Object> CreateDestructionEffects(EntityType &type, Entity *killer, Object &object,
                                       const DestructionEffectValues &values, bool flag) override {
    (void)type;
    EffectRecord &record = Add("DestructionEffects", object, killer, flag ? 1.0f : 0.0f);
    record.effects = values;
    return Ref<Object>(record.entity.GetRef());
  }
  Ref<Object> CreateObjectDestructed(Object &object, float duration) override {
    return Ref<Object>(Add("ObjectDestructed", object, nullptr, duration).entity.GetRef());
  }
  Ref<Object> CreateSmokeSourceOnVehicle(const ParamEntry &cloudlet, float strength, Entity *killer,
                                         Object &object, const Vector3 &point) override {
    (void)point;
    EXPECT_STREQ(cloudlet.GetName().Data(), "DestructedEngineSmoke");
    return Ref<Object>(Add("Smoke", object, killer, strength).entity.GetRef());
  }
  void FinishDestructionEffects(Object &effects) override {
    (void)effects;
    ++finished;
  }
  void SetSmokeEnvelope(Object &source, const SmokeEnvelope &envelope) override {
    for (EffectRecord &record : records)
      if (record.entity == &source)
        record.envelope = envelope;
  }
  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const EffectRecord &record : records)
      kinds.push_back(record.kind);
    return kinds;
  }
  std::vector<EffectRecord> records;
  int32_t finished = 0;

private:
  EffectRecord &Add(const char *kind, Object &object, Entity *killer, float value) {
    EffectRecord record;
    record.kind = kind;
    record.object = &object;
    record.killer = killer;
    record.value = value;
    record.entity = new FakeEntity();
    records.push_back(record);
    return records.back();
  }
};

class FakeOperCache : public IOperCache {
public:
  void RemoveField(int32_t x, int32_t z) override { fields.emplace_back(x, z); }
  std::vector<std::pair<int32_t, int32_t>> fields;
};

// Heights, slopes, sea level, the per-object random value and the objects around a point.
class FakeLandscape : public IObjectLandscape {
public:
  FakeLandscape() : _previous(SetObjectLandscape(this)) {}
  ~FakeLandscape() override { SetObjectLandscape(_previous); }
  void MoveObjectTransform(Object &object, const Matrix4P &transform) override {
    ++moves;
    object.SetTransform(transform);
  }
  void MoveObjectPosition(Object &object, const Vector3 &position) override {
    object.SetPosition(position);
  }
  void LockObjectList(int32_t x, int32_t z) override { (void)x, (void)z; }
  void UnlockObjectList(int32_t x, int32_t z) override { (void)x, (void)z; }
  float SurfaceHeight(float x, float z) const override { return (void)x, (void)z, height; }
  float ObjectRandom(int32_t worldId, int32_t salt) const override {
    (void)worldId;
    EXPECT_EQ(salt, 0);
    return random;
  }
  float SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const override {
    dX = slopeX;
    dZ = slopeZ;
    return SurfaceHeight(x, z);
  }
  bool ObjectsAround(const Vector3 &point, float radius,
                     AutoArray<Object *> &objects) const override {
    (void)point;
    lastRadius = radius;
    for (Object *object : around)
      objects.Add(object);
    return grid;
  }
  float GetSquareSize() const override { return 50.0f; }
  IOperCache *GetOperCache() const override { return cache; }

  float height = 0;
  float random = 0.5f;
  float slopeX = 0, slopeZ = 0;
  bool grid = true;
  std::vector<Object *> around;
  mutable float lastRadius = -1;
  IOperCache *cache = nullptr;
  int32_t moves = 0;

private:
  IObjectLandscape *_previous;
};

// A world whose event queue the test performs.
class FakeWorld : public IObjectWorld {
public:
  FakeWorld() : _previous(SetObjectWorld(this)) {}
  ~FakeWorld() override { SetObjectWorld(_previous); }
  void AddPostponedEvent(IPostponedEvent *event) override { queue.Add(event); }
  void AddDistributedEntity(const char *list, Object &entity) override {
    (void)entity;
    lists.emplace_back(list);
  }
  void Perform() {
    AutoArray<Ref<IPostponedEvent>> events;
    events.Move(queue);
    for (int32_t i = 0; i < events.Size(); ++i)
      events[i]->Run();
  }
  AutoArray<Ref<IPostponedEvent>> queue;
  std::vector<std::string> lists;

private:
  IObjectWorld *_previous;
};

// A type with destruction effects.
class EffectsType : public EntityType {
public:
  bool HasDestructionEffects() const override { return true; }
};

// An object whose ownership, network id and type the test chooses, and which records what the
// damage code calls on it.
class Probe : public Object {
public:
  explicit Probe(LODShapeWithShadow *shape, ObjectIds ids = ObjectIds{7, ObjectId(8)})
      : Object(shape, ids) {}
  bool IsLocal() const override { return local; }
  NetworkId GetNetworkId() const override {
    if (staticObject)
      return Object::GetNetworkId();
    NetworkId id;
    id.creator = 2;
    id.id = 5;
    return id;
  }
  EntityType *GetEntityType() const override { return type; }
  const ObjectDestroyAnim *GetDestroyAnimations() const override { return destroyAnimations; }
  void Destroy(Entity *killer, float damage, float a, float b) override {
    ++destroys;
    killers.push_back(killer);
    EXPECT_FLOAT_EQ(a, 0.05f);
    EXPECT_FLOAT_EQ(b, 0.1f);
    if (realDestroy)
      Object::Destroy(killer, damage, a, b);
  }
  void NeighbourDestroyed() override { ++notices; }
  void OnDamaged(Entity *owner, float damage, const RefString &ammo, bool wasDestroyed) override {
    (void)owner;
    damaged.emplace_back(damage, wasDestroyed);
    ammunition.emplace_back(ammo.Data() != nullptr ? ammo.Data() : "");
  }
  void ApplyDamageResult(const DoDamageResult &result, Entity *owner,
                         const RefString &ammo) override {
    std::vector<float> hits;
    for (int32_t i = 0; i < result.hits.Size(); ++i)
      hits.push_back(result.hits[i]);
    appliedHits.push_back(hits);
    Object::ApplyDamageResult(result, owner, ammo);
  }
  void SetPhaseFlags(int32_t phase, bool destroyed) {
    destroyPhase = uint8_t(phase);
    SetFlag(FlagIsDestroyed, destroyed);
  }

  bool local = true;
  bool staticObject = true;
  bool realDestroy = false;
  EntityType *type = nullptr;
  const ObjectDestroyAnim *destroyAnimations = nullptr;
  int32_t destroys = 0;
  std::vector<Entity *> killers;
  int32_t notices = 0;
  std::vector<std::pair<float, bool>> damaged;
  std::vector<std::string> ammunition;
  std::vector<std::vector<float>> appliedHits;
};

// An entity with weapons that records its destruction.
class ArmedEntity : public Object {
public:
  explicit ArmedEntity(LODShapeWithShadow *shape, const ObjectIds &ids) : Object(shape, ids) {}
  bool IsKindOf(const ClassToken *token) const override {
    return token == &EntityAIClassToken || Object::IsKindOf(token);
  }
  void Destroy(Entity *killer, float damage, float a, float b) override {
    (void)damage, (void)a, (void)b;
    killers.push_back(killer);
  }
  std::vector<Entity *> killers;
};

// A model with a unit-square visual level, a geometry level, the given bounding values and
// armour 100 (inverse 0.01), mass 1000.
Ref<LODShapeWithShadow> MakeModel(float geometryRadius = 5, float boundingRadius = 2,
                                  const Vector3 &centre = Vector3(0, 0, 0), float top = 4) {
  ModelBuilder builder("objects\\thing.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(1, 0, 1))
      .Face({0, 1, 2});
  builder.Level(ResolutionGeometry).Point(Vector3(-1, 0, -1)).Point(Vector3(1, 2, 1));
  builder.Property("armor", "100");
  Ref<LODShapeWithShadow> model = builder.Build();
  model->InitArmor();
  model->SetMass(1000);
  model->SetGeometrySphere(geometryRadius);
  model->SetBoundingSphere(boundingRadius);
  model->SetBoundingCenter(centre);
  model->SetMinMax(Vector3(-1, -1, -1), Vector3(1, top, 1));
  model->SetCenterOfMass(Vector3(0, 0.5f, 0));
  return model;
}

class ObjectDamageTest : public ::testing::Test {
protected:
  ObjectDamageTest() {
    InitObjectStatics();
    InitConfigStatics();
    InitGlobalConfig();
    GRandGen.SetSeed(0, Seed);
  }
  ~ObjectDamageTest() override {
    ExitGlobalConfig();
    ExitObjectStatics();
  }
  void Parse(const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }
  Ref<Probe> MakeProbe(uint8_t destruct = DestructNoEffects) {
    Ref<Probe> probe = new Probe(_model);
    probe->SetDestructType(destruct);
    return probe;
  }

  FakeEntities _entities;
  FakeNetwork _network;
  Ref<LODShapeWithShadow> _model = MakeModel();
};

float DamageOf(const Object &object) { return object.GetTotalDamage(); }

// ---- Records and results ----

TEST_F(ObjectDamageTest, ResultsAddDamageAndGrowTheirHitsWithZeros) {
  DoDamageResult sum;
  sum.hits.Add(1);
  DoDamageResult other;
  other.damage = 0.25f;
  other.hits.Add(2);
  other.hits.Add(3);
  other.hits.Add(4);
  sum.Add(other);
  EXPECT_FLOAT_EQ(sum.damage, 0.25f);
  ASSERT_EQ(sum.hits.Size(), 3);
  EXPECT_FLOAT_EQ(sum.hits[0], 3);
  EXPECT_FLOAT_EQ(sum.hits[1], 3);
  EXPECT_FLOAT_EQ(sum.hits[2], 4);

  DoDamageResult grown;
  grown.ResizeHits(2);
  const int32_t capacity = grown.hits.Capacity();
  EXPECT_GE(capacity, 2);
  grown.ResizeHits(capacity + 1);
  EXPECT_GE(grown.hits.Capacity(), capacity + 1 + capacity / 2);
  for (int32_t i = 0; i < grown.hits.Size(); ++i)
    EXPECT_EQ(grown.hits[i], 0.0f);
}

// ---- Total damage ----

TEST_F(ObjectDamageTest, TotalDamageRepairAndTheRecord) {
  Ref<Probe> object = MakeProbe();
  object->SetTotalDamage(0);
  EXPECT_EQ(object->GetDamageRecord(), nullptr);

  // 0.5 then 0: the record goes and with it the link to the effect entity.
  Ref<FakeEntity> entity = new FakeEntity();
  object->SetTotalDamage(0.5f);
  object->AttachEffectEntity(entity);
  ASSERT_NE(entity->GetSoftLinkTracker(), nullptr);
  object->SetTotalDamage(0);
  EXPECT_EQ(object->GetDamageRecord(), nullptr);
  EXPECT_EQ(entity->GetSoftLinkTracker(), nullptr);

  // Above 1 is kept when 1 is set again.
  object->SetTotalDamage(1.4f);
  object->SetTotalDamage(1);
  EXPECT_FLOAT_EQ(DamageOf(*object), 1.4f);
  object->SetDamage(0.3f);
  EXPECT_FLOAT_EQ(DamageOf(*object), 0.3f);

  // Repair of a destroyed object that stays at 0.9 or above (1 → 0.95) keeps the effect entity
  // and the smoke flag, and still revives the object.
  object->SetTotalDamage(1);
  object->AttachEffectEntity(entity);
  object->SetPhaseFlags(255, true);
  object->Repair(0.05f);
  EXPECT_FLOAT_EQ(DamageOf(*object), 0.95f);
  EXPECT_FALSE(object->IsDestroyed());
  EXPECT_EQ(object->GetDestroyPhase(), 0);
  EXPECT_EQ(object->GetDamageRecord()->effectEntity.GetLink(), entity.GetRef());
  EXPECT_FALSE(object->CanSmoke());
  EXPECT_EQ(entity->deletes, 0);

  // Below 0.9 (1 → 0.8, 1 → 0.85) the effect entity is marked for deletion and smoke allowed
  // again; the link stays.
  const float repairs[] = {0.2f, 0.15f};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(repairs[i]);
    object->SetTotalDamage(1);
    object->AttachEffectEntity(entity);
    object->SetPhaseFlags(255, true);
    object->Repair(repairs[i]);
    EXPECT_FLOAT_EQ(DamageOf(*object), 1 - repairs[i]);
    EXPECT_EQ(entity->deletes, i + 1);
    EXPECT_TRUE(object->CanSmoke());
    EXPECT_FALSE(object->IsDestroyed());
    EXPECT_EQ(object->GetDestroyPhase(), 0);
    EXPECT_EQ(object->GetDamageRecord()->effectEntity.GetLink(), entity.GetRef());
  }

  // Repair to 0 also ends the effect entity before the record goes.
  object->Repair(2);
  EXPECT_EQ(object->GetDamageRecord(), nullptr);
  EXPECT_EQ(entity->deletes, 3);

  // Negative repair on an undamaged object adds damage; a positive one does nothing.
  object->Repair(0.5f);
  EXPECT_EQ(object->GetDamageRecord(), nullptr);
  object->Repair(-0.3f);
  EXPECT_FLOAT_EQ(DamageOf(*object), 0.3f);

  object->AttachEffectEntity(entity);
  object->SetPhaseFlags(40, true);
  object->FullRepair();
  EXPECT_EQ(object->GetDamageRecord(), nullptr);
  EXPECT_TRUE(object->CanSmoke());
  EXPECT_FALSE(object->IsDestroyed());
  EXPECT_EQ(object->GetDestroyPhase(), 0);
  EXPECT_FALSE(object->IsDamageDestroyed());
  EXPECT_FLOAT_EQ(object->GetClampedDamage(), 0);
}

// ---- Hits ----

TEST_F(ObjectDamageTest, LocalDamageByRange) {
  struct Case {
    const char *name;
    float value;
    float range;
    Vector3 position;
    double expected;
    double tolerance;
    bool obsolete;
  };
  const double splash = 0.33 * (16.0 / 625 + 16.0 / 10000 + 16.0 / 50625);
  const Case cases[] = {
      {"range 0", 1, 0, Vector3(0, 0, 0), 0.16, 1e-6, true},
      {"range 0, radius reached", 4, 0, Vector3(0, 0, 0), 4, 1e-6, true},
      {"range -2", 1, -2, Vector3(0, 0, 0), 0.16, 1e-6, false},
      {"splash range 2 at 10", 1, 2, Vector3(10, 0, 0), splash, 1e-6, false},
      {"splash within range", 1, 20, Vector3(10, 0, 0), 0.99, 1e-6, false},
      {"value cut to 2000", 3000, -5, Vector3(0, 0, 0), 2000, 1e-3, false},
      {"splash below 0.001", 1, 0.1f, Vector3(100, 0, 0), 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    Ref<Probe> object = MakeProbe();
    DoDamageResult result;
    object->LocalDamage(result, c.position, c.value, c.range, RefString(), Vector3(0, 0, 1));
    EXPECT_NEAR(result.damage, c.expected, c.tolerance);
    const std::vector<std::string> lines = log.Lines(LogChannel::Debug);
    EXPECT_EQ(lines.size(), c.obsolete ? 1u : 0u);
    if (c.obsolete && !lines.empty()) {
      EXPECT_EQ(lines[0], "Obsolete direct damage value");
    }
  }
}

TEST_F(ObjectDamageTest, CrashAndEnergyHits) {
  Ref<Probe> object = MakeProbe();
  // 10 × 0.01 × 0.001 × impulse: 50 gives 0.005, below 0.01.
  DoDamageResult crash;
  object->CrashDamage(crash, nullptr, 50, Vector3(0, 0, 0));
  EXPECT_EQ(crash.damage, 0);
  // 200 gives 0.02 with range 0.3 × 2 × 1 = 0.6 at the origin: near side and centre within
  // range, far side (0.36 / 25)².
  object->CrashDamage(crash, nullptr, 200, Vector3(0, 0, 0));
  EXPECT_NEAR(crash.damage, 0.02 * 0.33 * (2 + 0.36 * 0.36 / 625), 1e-7);

  // Energy 100: value 100 × 0.01, range -0.27 × 10 (direct-hit scaling).
  DoDamageResult energy;
  object->HitByEnergy(energy, nullptr, nullptr, Vector3(0, 0, 0), 100);
  EXPECT_NEAR(energy.damage, (2.7 / 5) * (2.7 / 5), 1e-6);

  struct Skip {
    const char *name;
    uint8_t type;
    uint8_t destruct;
    float energy;
  };
  const Skip skips[] = {
      {"temporary", TypeTemporary, DestructBuilding, 100},
      {"temporary vehicle", TypeTempVehicle, DestructBuilding, 100},
      {"no destruction", TypePrimary, DestructNo, 100},
      {"no energy", TypePrimary, DestructBuilding, 0},
  };
  for (const Skip &s : skips) {
    SCOPED_TRACE(s.name);
    Ref<Probe> skipped = MakeProbe(s.destruct);
    skipped->SetObjectType(s.type);
    DoDamageResult result;
    skipped->HitByEnergy(result, nullptr, nullptr, Vector3(0, 0, 0), s.energy);
    skipped->HitAtWorldPoint(result, nullptr, nullptr, Vector3(0, 0, 0), s.energy, 1);
    EXPECT_EQ(result.damage, 0);
  }

  // A shell simulated elsewhere, or a remote owner, hits nothing here.
  HitShell remoteShell;
  remoteShell.local = false;
  DoDamageResult none;
  object->HitAt(none, &remoteShell, nullptr, Vector3(0, 0, 0), 1, -2);
  Ref<FakeEntity> owner = new FakeEntity();
  owner->local = false;
  object->HitAtWorldPoint(none, nullptr, AsEntityOf(owner), Vector3(0, 0, 0), 100, -2);
  EXPECT_EQ(none.damage, 0);
  owner->local = true;
  object->HitAtWorldPoint(none, nullptr, AsEntityOf(owner), Vector3(0, 0, 0), 100, -2);
  EXPECT_NEAR(none.damage, 0.16, 1e-6);
}

// ---- Application ----

TEST_F(ObjectDamageTest, RemoteObjectsAreAskedAndStaticObjectsAnnounced) {
  FakeWorld world;
  DoDamageResult result;
  result.damage = 0.5f;

  Ref<Probe> remote = MakeProbe();
  remote->local = false;
  remote->staticObject = false;
  remote->ApplyDoDamage(result, nullptr, RefString("shell"));
  EXPECT_EQ(_network.asks, std::vector<float>{0.5f});
  EXPECT_EQ(world.queue.Size(), 0);
  EXPECT_EQ(DamageOf(*remote), 0);

  // A static object is applied here (queued) and the others are asked as well.
  _network.asks.clear();
  Ref<Probe> building = MakeProbe();
  building->ApplyDoDamage(result, nullptr, RefString("shell"));
  EXPECT_EQ(_network.asks, std::vector<float>{0.5f});
  EXPECT_EQ(world.queue.Size(), 1);
  EXPECT_EQ(DamageOf(*building), 0);
  // The announcement sees only what happened before the queue runs: nothing yet.
  result.damage = 0.6f;
  building->ApplyDoDamage(result, nullptr, RefString("shell"));
  world.Perform();
  EXPECT_FLOAT_EQ(DamageOf(*building), 1.1f);
  EXPECT_EQ(_network.staticDestructed, 0);
  EXPECT_EQ(building->destroys, 1);
  EXPECT_EQ(building->ammunition, (std::vector<std::string>{"shell", "shell"}));

  // An owned object that is not static is applied without asking anybody.
  _network.asks.clear();
  Ref<Probe> owned = MakeProbe();
  owned->staticObject = false;
  owned->ApplyDoDamage(result, nullptr, RefString());
  world.Perform();
  EXPECT_TRUE(_network.asks.empty());
  EXPECT_FLOAT_EQ(DamageOf(*owned), 0.6f);

  // Empty results and objects without destruction take nothing.
  DoDamageResult empty;
  owned->ApplyDoDamage(empty, nullptr, RefString());
  Ref<Probe> indestructible = MakeProbe(DestructNo);
  indestructible->ApplyDoDamage(result, nullptr, RefString());
  EXPECT_EQ(world.queue.Size(), 0);
  EXPECT_EQ(DamageOf(*indestructible), 0);
}

TEST_F(ObjectDamageTest, WithoutAWorldTheResultIsAppliedAtOnceAndTheDestructionAnnouncedOnce) {
  Ref<Probe> building = MakeProbe();
  DoDamageResult result;
  result.damage = 0.6f;
  building->ApplyDoDamage(result, nullptr, RefString());
  EXPECT_EQ(_network.staticDestructed, 0);
  building->ApplyDoDamage(result, nullptr, RefString());
  EXPECT_EQ(_network.staticDestructed, 1);
  building->ApplyDoDamage(result, nullptr, RefString());
  EXPECT_EQ(_network.staticDestructed, 1);
  EXPECT_EQ(building->destroys, 1);
  EXPECT_EQ(_network.asks.size(), 3u);
}

TEST_F(ObjectDamageTest, QueuedResultsApplyInOrderAndDestroyOnce) {
  FakeWorld world;
  Ref<Probe> object = MakeProbe();
  object->SetTotalDamage(0.9f);
  DoDamageResult result;
  result.damage = 0.2f;
  result.hits.Add(0.1f);
  result.hits.Add(0.2f);
  Ref<FakeEntity> owner = new FakeEntity();
  object->ApplyDoDamageResult(result, AsEntityOf(owner), RefString(), true);
  object->ApplyDoDamageResult(result, AsEntityOf(owner), RefString(), true);
  // The queued copies do not follow the caller's result.
  result.damage = 5;
  result.hits[0] = 9;
  ASSERT_EQ(world.queue.Size(), 2);
  world.Perform();
  EXPECT_NEAR(DamageOf(*object), 1.3, 1e-6);
  EXPECT_EQ(object->destroys, 1);
  ASSERT_EQ(object->killers.size(), 1u);
  EXPECT_EQ(object->killers[0], AsEntityOf(owner));
  ASSERT_EQ(object->damaged.size(), 2u);
  EXPECT_FLOAT_EQ(object->damaged[0].first, 0.2f);
  EXPECT_FALSE(object->damaged[0].second);
  EXPECT_TRUE(object->damaged[1].second);
  ASSERT_EQ(object->appliedHits.size(), 2u);
  EXPECT_EQ(object->appliedHits[0], (std::vector<float>{0.1f, 0.2f}));

  // A further result destroys nothing more.
  object->ApplyDoDamageResult(result, AsEntityOf(owner), RefString(), true);
  world.Perform();
  EXPECT_EQ(object->destroys, 1);
}

TEST_F(ObjectDamageTest, AnEventWhoseObjectWentDoesNothingAndAGoneOwnerIsNull) {
  FakeWorld world;
  DoDamageResult result;
  result.damage = 0.3f;
  result.hits.Add(1);
  {
    Ref<Probe> object = MakeProbe();
    Ref<FakeEntity> owner = new FakeEntity();
    object->ApplyDoDamageResult(result, AsEntityOf(owner), RefString("ammo"), true);
  }
  ASSERT_EQ(world.queue.Size(), 1);
  world.Perform();
  EXPECT_EQ(world.queue.Size(), 0);

  Ref<Probe> object = MakeProbe();
  {
    Ref<FakeEntity> owner = new FakeEntity();
    object->ApplyDoDamageResult(result, AsEntityOf(owner), RefString(), true);
  }
  world.Perform();
  ASSERT_EQ(object->damaged.size(), 1u);
  EXPECT_FLOAT_EQ(DamageOf(*object), 0.3f);
}

// A landscape that keeps one static object: lookups by id find it and take a hold on its cell,
// as a lock does; unlocks release one.
class HoldingLandscape : public FakeLandscape {
public:
  HoldingLandscape() : _previousLookup(SetObjectByIdFunction(&Lookup)) { Current() = this; }
  ~HoldingLandscape() override {
    SetObjectByIdFunction(_previousLookup);
    Current() = nullptr;
  }
  void LockObjectList(int32_t x, int32_t z) override { (void)x, (void)z, ++holds; }
  void UnlockObjectList(int32_t x, int32_t z) override { (void)x, (void)z, --holds; }

  Object *loaded = nullptr;
  int32_t holds = 0;

private:
  static HoldingLandscape *&Current() {
    static HoldingLandscape *current = nullptr;
    return current;
  }
  static RemoveSoftLinks *Lookup(ObjectId id) {
    HoldingLandscape *self = Current();
    if (self == nullptr || self->loaded == nullptr || self->loaded->GetObjectId() != id)
      return nullptr;
    ++self->holds;
    return self->loaded;
  }
  ObjectByIdFunction _previousLookup;
};

TEST_F(ObjectDamageTest, AQueuedResultKeepsAStaticObjectsCellHeldUntilItRuns) {
  HoldingLandscape landscape;
  FakeWorld world;
  DoDamageResult result;
  result.damage = 0.4f;
  {
    Ref<Probe> building = new Probe(_model, ObjectIds{-1, ObjectId::Static(3, 4, 5)});
    building->SetDestructType(DestructBuilding);
    landscape.loaded = building;
    building->ApplyDoDamage(result, nullptr, RefString());
    EXPECT_EQ(landscape.holds, 1);
    world.Perform();
    EXPECT_EQ(landscape.holds, 0);
    EXPECT_FLOAT_EQ(DamageOf(*building), 0.4f);

    // Unloaded while the result waits: the event finds nothing and lets go quietly.
    building->ApplyDoDamage(result, nullptr, RefString());
    EXPECT_EQ(landscape.holds, 1);
    landscape.loaded = nullptr;
    landscape.holds = 0;
  }
  world.Perform();
  EXPECT_EQ(world.queue.Size(), 0);
  EXPECT_EQ(landscape.holds, 0);
}

// ---- SetDamageAndDestroy ----

TEST_F(ObjectDamageTest, SetDamageAndDestroyCrossesAndRevives) {
  Ref<Probe> object = MakeProbe();
  object->SetDamageAndDestroy(1);
  EXPECT_EQ(object->destroys, 1);
  EXPECT_EQ(object->killers[0], nullptr);

  // An armed entity that is not static is its own killer.
  Ref<ArmedEntity> armed = new ArmedEntity(_model, ObjectIds{3, ObjectId(4)});
  armed->SetDestructType(DestructNoEffects);
  armed->SetDamageAndDestroy(1);
  ASSERT_EQ(armed->killers.size(), 1u);
  EXPECT_EQ(armed->killers[0], AsEntityOf(armed));
  // A static one (negative id) has no killer.
  Ref<ArmedEntity> fixed = new ArmedEntity(_model, ObjectIds{3, ObjectId(-4)});
  fixed->SetDestructType(DestructNoEffects);
  fixed->SetDamageAndDestroy(1);
  ASSERT_EQ(fixed->killers.size(), 1u);
  EXPECT_EQ(fixed->killers[0], nullptr);

  // Destroyed, set below 1: the explosion ends, the effect entity goes, the object revives.
  FakeExplosion explosion;
  Ref<FakeEntity> effect = new FakeEntity();
  effect->explosion = &explosion;
  object->AttachEffectEntity(effect);
  object->SetPhaseFlags(255, true);
  object->SetDamageAndDestroy(1.5f);
  EXPECT_FLOAT_EQ(DamageOf(*object), 1.5f);
  EXPECT_EQ(explosion.ends, 0);
  EXPECT_TRUE(object->IsDestroyed());

  object->SetDamageAndDestroy(0.5f);
  EXPECT_EQ(explosion.ends, 1);
  EXPECT_EQ(effect->deletes, 1);
  EXPECT_TRUE(object->CanSmoke());
  EXPECT_FALSE(object->IsDestroyed());
  EXPECT_EQ(object->GetDestroyPhase(), 0);
  EXPECT_FLOAT_EQ(DamageOf(*object), 0.5f);
  EXPECT_EQ(object->destroys, 1);
}

// ---- Destroy ----

class DestroyTest : public ObjectDamageTest {
protected:
  Ref<Probe> Destroyable(uint8_t destruct) {
    Ref<Probe> probe = MakeProbe(destruct);
    probe->realDestroy = true;
    probe->SetPosition(Vector3(0, 2, 0));
    _landscape.around.push_back(probe);
    return probe;
  }
  void TearDown() override { _landscape.around.clear(); }

  FakeLandscape _landscape;
  FakeWorld _world;
  FakeEffects _effects;
};

TEST_F(DestroyTest, TreesTentsAndBuildingsGetTheirPhaseEntity) {
  _landscape.height = 1;
  _landscape.random = 0.5f;
  struct Case {
    uint8_t destruct;
    float y;
    float duration;
  };
  // Building: √(2 + 2 − 1) × 0.44 × (0.8 × 0.5 + 0.4); buried: max(0, 2 − 10 − 1) gives 0.
  const Case cases[] = {
      {DestructTree, 2, 1.5f},
      {DestructTent, 2, 0.75f},
      {DestructBuilding, 2, std::sqrt(3.0f) * 0.44f * 0.8f},
      {DestructBuilding, -10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.destruct));
    SCOPED_TRACE(c.y);
    _effects.records.clear();
    _world.lists.clear();
    Ref<Probe> object = Destroyable(c.destruct);
    object->SetPosition(Vector3(3, c.y, 4));
    object->Destroy(nullptr, 1, 0.05f, 0.1f);
    ASSERT_EQ(_effects.Kinds(), std::vector<std::string>{"ObjectDestructed"});
    EXPECT_FLOAT_EQ(_effects.records[0].value, c.duration);
    EXPECT_EQ(_effects.records[0].entity->GetPosition().y, c.y);
    EXPECT_EQ(_world.lists, std::vector<std::string>{"Animals"});
    EXPECT_EQ(_network.published, 0); // a static object's entity is not published
    EXPECT_EQ(object->notices, 1);
    _landscape.around.clear();
  }
}

TEST_F(DestroyTest, EngineWrecksSmokeOrShowTheirTypesEffects) {
  Parse("class CfgCloudlets { class DestructedEngineSmoke { interval=0.1; }; };");
  RandomGenerator expected(0, Seed);
  const float r1 = expected.RandomValue();
  expected.RandomValue();
  const float r3 = expected.RandomValue();
  const float r4 = expected.RandomValue();

  Ref<Probe> wreck = Destroyable(DestructEngine);
  wreck->staticObject = false; // owned here, published
  Ref<FakeEntity> killer = new FakeEntity();
  wreck->Destroy(AsEntityOf(killer), 1, 0.05f, 0.1f);
  ASSERT_EQ(_effects.Kinds(), (std::vector<std::string>{"Smoke", "ObjectDestructed"}));
  const EffectRecord &smoke = _effects.records[0];
  // size 2 / 3 within [0.25, 4].
  EXPECT_FLOAT_EQ(smoke.value, (0.8f + 0.4f * r1) * (2.0f / 3.0f));
  EXPECT_EQ(smoke.killer, AsEntityOf(killer));
  const float k = 0.8f + 0.4f * r3;
  EXPECT_FLOAT_EQ(smoke.envelope.timeToLive, 6 * k);
  EXPECT_FLOAT_EQ(smoke.envelope.in, k);
  EXPECT_FLOAT_EQ(smoke.envelope.inTime, k);
  EXPECT_FLOAT_EQ(smoke.envelope.invIn, 1 / k);
  EXPECT_FLOAT_EQ(smoke.envelope.out, 6 * k);
  EXPECT_FLOAT_EQ(smoke.envelope.outTime, 6 * k);
  EXPECT_FLOAT_EQ(smoke.envelope.invOut, 1 / (6 * k));
  EXPECT_FLOAT_EQ(smoke.envelope.cloudletColor.r, r4 * 0.15f);
  EXPECT_FLOAT_EQ(smoke.envelope.cloudletColor.g, r4 * 0.15f);
  EXPECT_FLOAT_EQ(smoke.envelope.cloudletColor.b, r4 * 0.1f);
  EXPECT_FLOAT_EQ(smoke.envelope.cloudletColor.a, r4);
  // The source sits at the centre of mass in world space and is linked to the wreck.
  EXPECT_FLOAT_EQ(smoke.entity->GetPosition().y, 2.5f);
  EXPECT_EQ(wreck->GetDamageRecord()->effectEntity.GetLink(), smoke.entity.GetRef());
  EXPECT_FALSE(wreck->CanSmoke());
  EXPECT_FLOAT_EQ(_effects.records[1].value, 0.5f);
  EXPECT_EQ(_network.published, 2);

  // A type with destruction effects gets them instead of the smoke.
  _effects.records.clear();
  Ref<EffectsType> type = new EffectsType();
  Ref<Probe> typed = Destroyable(DestructWreck);
  typed->type = type;
  typed->Destroy(nullptr, 1, 0.05f, 0.1f);
  ASSERT_EQ(_effects.Kinds(), (std::vector<std::string>{"DestructionEffects", "ObjectDestructed"}));
  EXPECT_EQ(typed->GetDamageRecord()->effectEntity.GetLink(), _effects.records[0].entity.GetRef());
  // The effect values are the entities' for the object's fuel (0) and destroyed size.
  EXPECT_EQ(_effects.records[0].effects.fireIntensity, 0);
  EXPECT_GT(_effects.records[0].effects.intensity, 0);
}

TEST_F(DestroyTest, DestructionEffectsRunAtOnceWhenAskedAndStaticObjectsDoNotPublishThem) {
  Ref<EffectsType> type = new EffectsType();
  Ref<Probe> building = Destroyable(DestructBuilding);
  EXPECT_FALSE(building->CreateDestructionEffects(nullptr, true, false));
  EXPECT_TRUE(_effects.records.empty());
  building->type = type;
  EXPECT_TRUE(building->CreateDestructionEffects(nullptr, true, false));
  ASSERT_EQ(_effects.Kinds(), std::vector<std::string>{"DestructionEffects"});
  EXPECT_EQ(_effects.records[0].value, 0); // the flag as given
  EXPECT_EQ(_effects.finished, 1);
  EXPECT_EQ(_network.published, 0);
  EXPECT_EQ(_world.lists, std::vector<std::string>{"Animals"});
  EXPECT_EQ(building->GetDamageRecord()->effectEntity.GetLink(),
            _effects.records[0].entity.GetRef());

  // Destroyed with a type that has effects: a building that may smoke shows them instead of
  // sinking; one that smokes already (an effect entity attached) sinks.
  _effects.records.clear();
  Ref<Probe> fresh = Destroyable(DestructBuilding);
  fresh->type = type;
  fresh->Destroy(nullptr, 1, 0.05f, 0.1f);
  ASSERT_EQ(_effects.Kinds(), std::vector<std::string>{"DestructionEffects"});
  EXPECT_EQ(_effects.records[0].value, 1);
  EXPECT_EQ(_effects.finished, 1);
  _effects.records.clear();
  building->Destroy(nullptr, 1, 0.05f, 0.1f);
  EXPECT_EQ(_effects.Kinds(), std::vector<std::string>{"ObjectDestructed"});
}

TEST_F(DestroyTest, EngineWrecksUnderWaterExplodingOrRemoteGetNothing) {
  Parse("class CfgCloudlets { class DestructedEngineSmoke {}; };");
  struct Case {
    const char *name;
    float ground;
    float y;
    bool explosion;
    bool local;
    bool isStatic;
  };
  const Case cases[] = {
      {"under water", -5, -3, false, true, true},
      {"exploding", 0, 2, true, true, true},
      {"neither local nor static", 0, 2, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _effects.records.clear();
    _landscape.height = c.ground;
    Ref<Probe> wreck = Destroyable(DestructEngine);
    wreck->SetPosition(Vector3(0, c.y, 0));
    wreck->local = c.local;
    wreck->staticObject = c.isStatic;
    FakeExplosion explosion;
    Ref<FakeEntity> effect = new FakeEntity();
    if (c.explosion) {
      effect->explosion = &explosion;
      wreck->AttachEffectEntity(effect);
    }
    wreck->Destroy(nullptr, 1, 0.05f, 0.1f);
    EXPECT_TRUE(_effects.records.empty());
    EXPECT_EQ(wreck->notices, 1);
    _landscape.around.clear();
  }
}

TEST_F(DestroyTest, NeighboursWhoseSpheresTouchAreTold) {
  Ref<Probe> object = Destroyable(DestructNoEffects);
  object->SetPosition(Vector3(0, 0, 0));
  Ref<Probe> touching = MakeProbe();
  touching->SetPosition(Vector3(4, 0, 0)); // radius 2 + 2
  Ref<Probe> apart = MakeProbe();
  apart->SetPosition(Vector3(4.01f, 0, 0));
  _landscape.around.push_back(touching);
  _landscape.around.push_back(apart);
  object->Destroy(nullptr, 1, 0.05f, 0.1f);
  EXPECT_FLOAT_EQ(_landscape.lastRadius, 27);
  EXPECT_EQ(object->notices, 1);
  EXPECT_EQ(touching->notices, 1);
  EXPECT_EQ(apart->notices, 0);

  // Without an object grid only the object itself is told.
  _landscape.grid = false;
  object->Destroy(nullptr, 1, 0.05f, 0.1f);
  EXPECT_EQ(object->notices, 2);
  EXPECT_EQ(touching->notices, 1);
}

// ---- Destroy phase ----

void ExpectNear(const Matrix4P &a, const Matrix4P &b, float tolerance) {
  for (int32_t column = 0; column < 3; ++column) {
    const Vector3 x = a.Orientation().Column(column), y = b.Orientation().Column(column);
    EXPECT_NEAR(x.x, y.x, tolerance) << column;
    EXPECT_NEAR(x.y, y.y, tolerance) << column;
    EXPECT_NEAR(x.z, y.z, tolerance) << column;
  }
  EXPECT_NEAR(a.Position().x, b.Position().x, tolerance);
  EXPECT_NEAR(a.Position().y, b.Position().y, tolerance);
  EXPECT_NEAR(a.Position().z, b.Position().z, tolerance);
}

void ExpectNear(const Vector3 &a, const Vector3 &b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(DestroyTest, ThePhaseFellsTreesFoldsTentsAndSinksBuildings) {
  const Vector3 c(0, 1, 0.5f);
  Ref<LODShapeWithShadow> model = MakeModel(5, 2, c, 4);
  Matrix4P start;
  start.SetRotationY(0.3f);
  start.SetPosition(Vector3(10, 3, 5));

  // Tree: 90° about the model's x axis through -c.
  Ref<Probe> tree = new Probe(model);
  tree->SetDestructType(DestructTree);
  tree->SetTransform(start);
  tree->SetDestroyPhase(255);
  EXPECT_EQ(tree->GetDestroyPhase(), 255);
  EXPECT_TRUE(tree->HasPhaseTransform());
  const Matrix4P &fallen = tree->GetTransform();
  ExpectNear(fallen.FastTransform(-c), start.FastTransform(-c), 1e-5f);
  ExpectNear(fallen.Orientation().Up(), start.Orientation().Direction(), 1e-5f);
  ExpectNear(fallen.Orientation().Direction(), -start.Orientation().Up(), 1e-5f);
  ExpectNear(fallen.Orientation().Aside(), start.Orientation().Aside(), 1e-5f);
  const int32_t moves = _landscape.moves;
  tree->SetDestroyPhase(255);
  EXPECT_EQ(_landscape.moves, moves);
  tree->SetDestroyPhase(0);
  ExpectNear(tree->GetTransform(), start, 1e-5f);
  EXPECT_FALSE(tree->HasPhaseTransform());

  // Tent: squashed to 0.1 of its height about its pivot on flat ground.
  Ref<Probe> tent = new Probe(model);
  tent->SetDestructType(DestructTent);
  tent->SetTransform(start);
  tent->SetDestroyPhase(255);
  const Matrix4P &folded = tent->GetTransform();
  ExpectNear(folded.FastTransform(-c), start.FastTransform(-c), 1e-5f);
  EXPECT_NEAR(folded.Orientation().Up().y, 0.1f, 1e-5f);
  EXPECT_NEAR(folded.Orientation().Aside().y, 0, 1e-5f);
  tent->SetDestroyPhase(0);
  ExpectNear(tent->GetTransform(), start, 1e-5f);

  // Building with its pivot at the origin on the ground: sinks 0.25 × h, h = 4.
  Ref<LODShapeWithShadow> flat = MakeModel(5, 2, Vector3(0, 0, 0), 4);
  Ref<Probe> building = new Probe(flat);
  building->SetDestructType(DestructBuilding);
  building->SetDestroyPhase(255);
  EXPECT_NEAR(building->GetPosition().y, -1.0f, 1e-5f);
  EXPECT_NEAR(building->GetTransform().Orientation().Up().y, 0.05f, 1e-5f);
  building->SetDestroyPhase(0);
  ExpectNear(building->GetTransform(), Matrix4PIdentity, 1e-5f);

  // Other kinds only store the phase.
  Ref<Probe> plain = new Probe(model);
  plain->SetDestructType(DestructEngine);
  plain->SetTransform(start);
  plain->SetDestroyPhase(100);
  EXPECT_EQ(plain->GetDestroyPhase(), 100);
  EXPECT_FALSE(plain->HasPhaseTransform());
  ExpectNear(plain->GetTransform(), start, 0);
}

TEST_F(DestroyTest, PhaseFractionsRoundClampAndRefreshThePathCaches) {
  struct Case {
    float fraction;
    int32_t phase;
    bool destroyed;
  };
  const Case cases[] = {
      {0.5f, 128, true}, {0.001f, 0, false},
      {1.2f, 255, true}, {std::numeric_limits<float>::quiet_NaN(), 0, false},
      {-3, 0, false},    {std::numeric_limits<float>::infinity(), 255, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fraction);
    Ref<Probe> object = MakeProbe();
    object->SetDestroyPhaseFraction(c.fraction);
    EXPECT_EQ(object->GetDestroyPhase(), c.phase);
    EXPECT_EQ(object->IsDestroyed(), c.destroyed);
  }

  FakeOperCache cache;
  _landscape.cache = &cache;
  Ref<Probe> object = MakeProbe();
  ASSERT_EQ(object->GetObjectType(), TypePrimary);
  object->SetPosition(Vector3(125, 0, 75));
  object->SetDestroyPhaseFraction(0.2f);
  // Centre square (2, 1): 125 / 50 - 0.5 and 75 / 50 - 0.5.
  const std::vector<std::pair<int32_t, int32_t>> squares = {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1},
                                                            {3, 1}, {1, 2}, {2, 2}, {3, 2}};
  EXPECT_EQ(cache.fields, squares);
  object->SetDestroyPhaseFraction(0.6f);
  EXPECT_EQ(cache.fields.size(), 9u);
  object->SetDestroyPhaseFraction(0);
  EXPECT_EQ(cache.fields.size(), 18u);
  _landscape.cache = nullptr;
}

// ---- Queries ----

TEST_F(DestroyTest, SmokeUnderWaterCollisionAndHitSounds) {
  Ref<Probe> object = MakeProbe();
  // Centre of mass 0.5 above the position.
  struct Case {
    float y;
    float ground;
    bool smoke;
  };
  const Case cases[] = {{-3, -5, false}, {-3, 1, true}, {2, -5, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.y);
    _landscape.height = c.ground;
    object->SetPosition(Vector3(0, c.y, 0));
    EXPECT_EQ(object->CanSmokeHere(), c.smoke);
  }

  struct Collision {
    uint8_t destruct;
    bool destroyed;
    bool collides;
  };
  const Collision collisions[] = {
      {DestructTree, true, false},    {DestructTent, true, false},  {DestructTree, false, true},
      {DestructBuilding, true, true}, {DestructEngine, true, true},
  };
  for (const Collision &c : collisions) {
    SCOPED_TRACE(int(c.destruct));
    Ref<Probe> probe = MakeProbe(c.destruct);
    probe->SetPhaseFlags(c.destroyed ? 255 : 0, c.destroyed);
    EXPECT_EQ(probe->HasCollisionGeometry(), c.collides);
  }

  Parse("class CfgDestroy { class TreeHit { sound[]={\"tree.wss\",0.5,1}; };"
        " class BuildingHit { sound[]={\"house.wss\",0.3,1,80}; }; };");
  SoundPars pars;
  MakeProbe(DestructTent)->GetHitSound(pars);
  EXPECT_STREQ(pars.name.Data(), "tree.wss");
  EXPECT_FLOAT_EQ(pars.vol, 0.5f);
  MakeProbe(DestructEngine)->GetHitSound(pars);
  EXPECT_STREQ(pars.name.Data(), "house.wss");
  EXPECT_FLOAT_EQ(pars.distance, 80);
}

TEST_F(DestroyTest, AMissingHitSoundGivesEmptyParameters) {
  RecordingLog log;
  SoundPars pars;
  pars.vol = 3;
  MakeProbe(DestructTree)->GetHitSound(pars);
  EXPECT_EQ(pars.name.GetLength(), 0);
  EXPECT_EQ(pars.vol, 0);
}

// ---- Destruction animations ----

TEST_F(DestroyTest, DestructionAnimationsGiveDurationPoseAndBounds) {
  Parse("class CfgCloudlets { class DestructedEngineSmoke { interval=0.1; }; };");
  _landscape.random = 0.5f;
  const Vector3 c(0, 1, 0.5f);
  Ref<LODShapeWithShadow> model = MakeModel(5, 2, c, 4);
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Shape *level = model->LevelShape(0);
  KeyframeTestAccess::SetBones(*level, {0, 1, 2}, {{0}, {1}, {2}}, {1, 1, 1, 0}, {0, 1, 2}, true);
  model->AddSkeletonUser(skeleton);
  // Phase 1 bends the spine a quarter turn and lifts the head.
  const BoneTransformCompressed rest = MakeTransform(0, 0, 0, 16384, Vector3(0, 0, 0));
  const BoneTransformCompressed bent = MakeTransform(11585, 0, 0, 11585, Vector3(0, 0.5f, 0));
  Ref<AnimationRT> animation = new AnimationRT();
  KeyframeTestAccess::Fill(*animation, skeleton, "fall.rtm", {0, 1}, {0, 1, 2},
                           {{rest, rest, rest}, {rest, bent, bent}});
  // The landscape's value 0.5 chooses the second entry (time 8).
  Ref<ObjectDestroyAnim> list = new ObjectDestroyAnim(nullptr, nullptr);
  KeyframeTestAccess::AddDestroyEntry(*list, animation, 0.25f, 3);
  KeyframeTestAccess::AddDestroyEntry(*list, animation, 0.75f, 8);

  // Durations: a building's is the entry's time x the value, an engine's the entry's time.
  Ref<Probe> building = Destroyable(DestructBuilding);
  building->destroyAnimations = list;
  building->Destroy(nullptr, 1, 0.05f, 0.1f);
  ASSERT_EQ(_effects.Kinds(), std::vector<std::string>{"ObjectDestructed"});
  EXPECT_FLOAT_EQ(_effects.records[0].value, 4.0f);
  _effects.records.clear();
  Ref<Probe> engine = Destroyable(DestructEngine);
  engine->destroyAnimations = list;
  engine->Destroy(nullptr, 1, 0.05f, 0.1f);
  ASSERT_EQ(_effects.Kinds(), (std::vector<std::string>{"Smoke", "ObjectDestructed"}));
  EXPECT_FLOAT_EQ(_effects.records[1].value, 8.0f);

  // With a list the phase is only stored; the bounds grow while it is not 0.
  Matrix4P start;
  start.SetRotationY(0.3f);
  start.SetPosition(Vector3(10, 3, 5));
  Ref<Probe> object = new Probe(model);
  object->SetDestructType(DestructBuilding);
  object->destroyAnimations = list;
  object->SetTransform(start);
  EXPECT_FLOAT_EQ(2.0f, object->GetBoundingRadius());
  object->SetDestroyPhase(128);
  EXPECT_EQ(object->GetDestroyPhase(), 128);
  EXPECT_FALSE(object->HasPhaseTransform());
  ExpectNear(object->GetTransform(), start, 0);
  EXPECT_FLOAT_EQ(3.0f, object->GetBoundingRadius());

  // The pose: the chosen entry at phase 128 / 255, turned about the model's own origin.
  AutoArray<Matrix4P> matrices;
  ASSERT_TRUE(object->PrepareSkeleton(matrices, model, 0));
  AutoArray<Matrix4P> expected;
  animation->PrepareMatrices(expected, 128 / 255.0f, 1, level, skeleton);
  ASSERT_EQ(3, matrices.Size());
  ASSERT_EQ(3, expected.Size());
  Matrix4P toStored, fromStored;
  toStored.SetTranslation(c);
  fromStored.SetTranslation(-c);
  for (int32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    ExpectNear(matrices[i], fromStored * expected[i] * toStored, 1e-5f);
  }
  EXPECT_GT((matrices[2].Position() - Vector3(0, 0, 0)).SquareSize(), 0.01f) << "moved";
  // A point at the model's origin (-c in stored vertices) follows the entry's transform.
  ExpectNear(matrices[1].FastTransform(-c), expected[1].FastTransform(Vector3(0, 0, 0)) - c, 1e-5f);

  object->SetDestroyPhase(0);
  EXPECT_FLOAT_EQ(2.0f, object->GetBoundingRadius());
  ASSERT_TRUE(object->PrepareSkeleton(matrices, model, 0));
  ASSERT_EQ(3, matrices.Size());
  for (const Matrix4P &m : matrices)
    EXPECT_EQ(Matrix4PIdentity, m);
  model->ReleaseSkeleton();
}

} // namespace
