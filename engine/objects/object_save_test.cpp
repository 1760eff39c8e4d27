#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/object.h"
#include "engine/objects/object_ref_test_support.h"
#include "network/messages/network_id.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

const ObjectId TreeId = ObjectId::Static(7, 9, 3);

// Counts the objects handed to the network manager after a load.
class Registrations : public IObjectNetworkRequests {
public:
  Registrations() : _previous(SetObjectNetworkRequests(this)) {}
  ~Registrations() override { SetObjectNetworkRequests(_previous); }
  void RegisterLoadedObject(Object *object) override { registered.push_back(object); }
  std::vector<Object *> registered;

private:
  IObjectNetworkRequests *_previous;
};

// An object whose smoke flag the test clears and, when `ownId` is set, which keeps a network id
// of its own as entities do.
class Probe : public Object {
public:
  Probe(LODShapeWithShadow *shape, const ObjectIds &ids) : Object(shape, ids) {}
  void ClearSmoke() { SetFlag(FlagCanSmoke, false); }
  void SetDestroyedFlag(bool on) { SetFlag(FlagIsDestroyed, on); }
  NetworkId GetNetworkId() const override { return ownId ? networkId : Object::GetNetworkId(); }
  void SetNetworkId(const NetworkId &id) override {
    ++setIds;
    if (ownId)
      networkId = id;
    else
      Object::SetNetworkId(id);
  }
  bool ownId = false;
  NetworkId networkId;
  int32_t setIds = 0;
};

class ObjectSaveTest : public ::testing::Test {
protected:
  ObjectSaveTest() {
    InitObjectStatics();
    InitConfigStatics();
    InstallParamClassDbHook();
    _start.SetRotationY(0.3f);
    _start.SetPosition(Vector3(10, 3, 5));
  }
  ~ObjectSaveTest() override { ExitObjectStatics(); }

  Ref<Probe> MakeTree(ObjectId id = TreeId, int32_t worldId = -1) {
    Ref<Probe> tree = new Probe(_model, ObjectIds{worldId, id});
    tree->SetDestructType(DestructTree);
    tree->SetTransform(_start);
    return tree;
  }
  std::string Saved(Object &object) {
    return testkit::SaveToText(
        [&](ParamArchive &archive) { EXPECT_EQ(object.Serialize(archive), 0); });
  }
  // Loads the text into the object in pass 1, then pass 2 when asked; answers the results.
  std::vector<int32_t> Load(Object &object, const std::string &text, bool both = true) {
    std::vector<int32_t> results;
    testkit::LoadFromText(
        text, 1, [&](ParamArchive &archive) { results.push_back(object.Serialize(archive)); });
    if (both)
      testkit::LoadFromText(
          text, 2, [&](ParamArchive &archive) { results.push_back(object.Serialize(archive)); });
    return results;
  }
  static bool HasKey(const std::string &text, const char *key) {
    bool found = false;
    testkit::LoadFromText(text, 1,
                          [&](ParamArchive &archive) { found = archive.EntryExists(key); });
    return found;
  }

  testkit::CellLockLandscape _landscape;
  Registrations _network;
  Ref<LODShapeWithShadow> _model = testkit::MakeNamedModel();
  Matrix4P _start;
};

TEST_F(ObjectSaveTest, WhichObjectsMustBeSaved) {
  struct Case {
    const char *name;
    void (*change)(Probe &);
    bool created;
    bool saved;
  } cases[] = {
      {"untouched static", [](Probe &) {}, false, false},
      {"smoke cleared", [](Probe &p) { p.ClearSmoke(); }, false, true},
      {"destroyed", [](Probe &p) { p.SetDestroyedFlag(true); }, false, true},
      {"damaged", [](Probe &p) { p.SetTotalDamage(0.1f); }, false, true},
      {"damage repaired", [](Probe &p) { p.SetTotalDamage(0.1f), p.SetTotalDamage(0); }, false,
       false},
      {"created", [](Probe &) {}, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Probe> object = c.created ? MakeTree(ObjectId(42), 41) : MakeTree();
    c.change(*object);
    EXPECT_EQ(object->MustBeSaved(), c.saved);
  }
}

TEST_F(ObjectSaveTest, KeysAreWrittenOnlyWhereTheyDifferFromTheirDefaults) {
  Ref<Probe> untouched = MakeTree();
  const std::string plain = Saved(*untouched);
  for (const char *key : {"canSmoke", "isDestroyed", "destroyed", "dammage", "destroyPhase"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(HasKey(plain, key)) << plain;
  }
  EXPECT_TRUE(HasKey(plain, "oid"));
  EXPECT_TRUE(HasKey(plain, "NetworkId"));

  Ref<Probe> burnt = MakeTree();
  burnt->ClearSmoke();
  burnt->SetDestroyPhase(51);
  burnt->SetDestroyedFlag(true);
  burnt->SetTotalDamage(0.75f);
  const std::string text = Saved(*burnt);
  for (const char *key :
       {"oid", "canSmoke", "isDestroyed", "destroyed", "dammage", "destroyPhase", "NetworkId"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(HasKey(text, key)) << text;
  }
  testkit::LoadFromText(text, 1, [&](ParamArchive &archive) {
    float destroyed = 0;
    EXPECT_EQ(archive.Serialize("destroyed", destroyed, 1), 0);
    EXPECT_FLOAT_EQ(destroyed, 51.0f / 255.0f);
    int32_t oid = 0;
    EXPECT_EQ(archive.Serialize("oid", oid, 1), 0);
    EXPECT_EQ(oid, TreeId.Encode());
    NetworkId id;
    EXPECT_EQ(archive.Serialize("NetworkId", id, 1), 0);
    EXPECT_EQ(id.creator, 1);
    EXPECT_EQ(id.id, TreeId.Encode());
  });

  // Loaded back into a fresh object of the same id.
  Ref<Probe> loaded = MakeTree();
  EXPECT_EQ(Load(*loaded, text), (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(loaded->CanSmoke());
  EXPECT_TRUE(loaded->IsDestroyed());
  EXPECT_EQ(loaded->GetDestroyPhase(), 51);
  EXPECT_FLOAT_EQ(loaded->GetTotalDamage(), 0.75f);
}

TEST_F(ObjectSaveTest, AFallenStaticTreeLoadsFallen) {
  Ref<Probe> tree = MakeTree();
  tree->SetDestroyPhase(255);
  tree->SetDestroyedFlag(true);
  const Matrix4P fallen = tree->GetTransform();
  const std::string text = Saved(*tree);

  Ref<Probe> loaded = MakeTree();
  const int32_t moves = _landscape.moves;
  testkit::LoadFromText(text, 1,
                        [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
  EXPECT_EQ(loaded->GetDestroyPhase(), 255);
  EXPECT_TRUE(loaded->IsDestroyed());
  EXPECT_EQ(_landscape.moves, moves + 1) << "the fraction moved it; the phase then changed nothing";
  EXPECT_NEAR(loaded->GetTransform().Orientation().Up().Distance(fallen.Orientation().Up()), 0,
              1e-5f);
  EXPECT_NEAR(loaded->GetPosition().Distance(fallen.Position()), 0, 1e-4f);
  testkit::LoadFromText(text, 2,
                        [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
  EXPECT_EQ(_landscape.moves, moves + 1);
}

TEST_F(ObjectSaveTest, ACreatedObjectTakesItsWorldIdAndPhaseWithoutMoving) {
  Ref<Probe> truck = MakeTree(ObjectId(42), 41);
  truck->SetDestroyPhaseFraction(200.0f / 255.0f);
  const std::string text = Saved(*truck);

  Ref<Probe> loaded = MakeTree(ObjectId(42), -1);
  const int32_t moves = _landscape.moves;
  Load(*loaded, text);
  EXPECT_EQ(loaded->GetWorldId(), 41);
  EXPECT_EQ(loaded->GetDestroyPhase(), 200);
  EXPECT_TRUE(loaded->IsDestroyed());
  EXPECT_EQ(_landscape.moves, moves);
  EXPECT_EQ(loaded->GetPosition(), _start.Position());
}

TEST_F(ObjectSaveTest, DamageZeroAndInfiniteDamage) {
  Ref<Probe> intact = MakeTree();
  intact->SetTotalDamage(0.5f);
  intact->SetTotalDamage(0);
  const std::string text = Saved(*intact);
  EXPECT_FALSE(HasKey(text, "dammage"));
  Ref<Probe> loaded = MakeTree();
  loaded->SetTotalDamage(0.3f);
  Load(*loaded, text);
  EXPECT_EQ(loaded->GetDamageRecord(), nullptr);

  // Infinite damage is reported, saved and loads back destroyed.
  Ref<Probe> wreck = MakeTree();
  wreck->SetTotalDamage(std::numeric_limits<float>::infinity());
  RecordingLog log;
  const std::string infinite = Saved(*wreck);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Saving infinite damage in NOID tree.p3d"});
  Ref<Probe> back = MakeTree();
  Load(*back, infinite);
  EXPECT_TRUE(back->IsDamageDestroyed()) << infinite;
  EXPECT_FALSE(std::isnan(back->GetTotalDamage()));
}

TEST_F(ObjectSaveTest, NetworkIdsAreRestoredAndRegisteredOnlyWhenThereIsOne) {
  // A plain static object: its saved id is the derived one, so nothing is set or reported,
  // and the second pass registers it once.
  Ref<Probe> tree = MakeTree();
  const std::string text = Saved(*tree);
  Ref<Probe> loaded = MakeTree();
  RecordingLog log;
  Load(*loaded, text);
  EXPECT_EQ(loaded->setIds, 0);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
  EXPECT_EQ(_network.registered, std::vector<Object *>{loaded.GetRef()});

  // Only pass 2 registers.
  _network.registered.clear();
  Load(*loaded, text, false);
  EXPECT_TRUE(_network.registered.empty());

  // An object with an id of its own: {0, 0} is not restored and never registered; another id
  // is restored and registered.
  struct Case {
    const char *text;
    int32_t setIds;
    int32_t creator;
    size_t registered;
  } cases[] = {
      {"version=1;\nclass NetworkId\n{\ncreator=0;\nid=0;\n};\n", 0, 0, 0},
      {"version=1;\n", 0, 0, 0},
      {"version=1;\nclass NetworkId\n{\ncreator=3;\nid=9;\n};\n", 1, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    _network.registered.clear();
    Ref<Probe> entity = MakeTree(ObjectId(42), 41);
    entity->ownId = true;
    Load(*entity, c.text);
    EXPECT_EQ(entity->setIds, c.setIds);
    EXPECT_EQ(entity->GetNetworkId().creator, c.creator);
    EXPECT_EQ(_network.registered.size(), c.registered);
  }
}

} // namespace
