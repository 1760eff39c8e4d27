// Saved games: locations whole (Serialize) and references to them (SaveRef, LoadRef), through
// the text archive.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "engine/objects/side_names.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "mission/locations/location.h"
#include "mission/locations/location_builders.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "mission/locations/locations_test_fixture.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "testing/fake_world.h"

namespace {

using testkit::LogChannel;

class LocationArchiveTest : public locationstest::LocationsFixture {
protected:
  LocationArchiveTest() : _previousState(SetLocationGameState(&_state)) {}
  ~LocationArchiveTest() override {
    SetLocationGameState(_previousState);
    SetStaticLocationResolver(nullptr);
    SetDynamicLocationResolver(nullptr);
  }

  // The archive text that save writes (version as given).
  static std::string Save(const std::function<void(ParamArchive &)> &save, int32_t version = 1) {
    ParamArchiveSave saving(version);
    save(saving);
    QOStrStream out;
    EXPECT_TRUE(saving.Save(out, false));
    return std::string(out.GetData(), size_t(out.GetLength()));
  }

  // Loads the text and runs load in pass 1, then (when twoPasses) in pass 2, with the archive's
  // context set to the marker.
  void Load(const std::string &text, const std::function<void(ParamArchive &)> &load,
            bool twoPasses = true) {
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad loading;
    ASSERT_TRUE(loading.Load(in, false));
    loading.SetParams(&_marker);
    for (int32_t pass = 1; pass <= (twoPasses ? 2 : 1); ++pass) {
      loading.SetPass(pass);
      load(loading);
    }
  }

  Ref<DynamicLocation> MakeDynamic() {
    Ref<DynamicLocation> location(new DynamicLocation("Zone", Vector3(10, 2, 30), 40, 50));
    location->direction = 0.5f;
    location->rectangular = true;
    location->importance = 3;
    location->text = "Camp";
    location->varName = "camp";
    location->id = -2;
    return location;
  }

  GameState _state;
  GameState *_previousState;
  int _marker = 0;
  testkit::FakeObjectRegistry _registry;
};

TEST_F(LocationArchiveTest, ADynamicLocationComesBackWhole) {
  Ref<DynamicLocation> saved = MakeDynamic();
  GameVarSpace &vars = *saved->GetVars();
  vars.VarSet("count", GameValue(4.0f), false);
  vars.VarSet("label", GameValue(RefString("north")), false);
  GameArrayType items;
  items.Add(GameValue(1.0f));
  items.Add(GameValue(RefString("two")));
  vars.VarSet("list", GameValue(items), false);

  const std::string text = Save([&](ParamArchive &archive) {
    void *before = archive.GetParams();
    EXPECT_EQ(saved->Serialize(archive), 0);
    EXPECT_EQ(archive.GetParams(), before);
  });
  // The keys in their order; side 4 is not written, nor "attached" without an object.
  std::vector<std::string> order = {
      "type=",       "position[]=", "a=",       "b=",  "angle=",         "rectangular=",
      "importance=", "text=",       "varName=", "id=", "class Variables"};
  size_t at = 0;
  for (const std::string &key : order) {
    SCOPED_TRACE(key);
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << text;
    at = found;
  }
  EXPECT_EQ(text.find("side"), std::string::npos);
  EXPECT_EQ(text.find("attached"), std::string::npos);

  Ref<DynamicLocation> loaded(new DynamicLocation());
  loaded->side = SideWest;
  Load(text, [&](ParamArchive &archive) {
    EXPECT_EQ(loaded->Serialize(archive), 0) << GetParamArchiveErrorContext().Data();
    EXPECT_EQ(archive.GetParams(), &_marker);
  });
  ASSERT_TRUE(loaded->type.NotNull());
  EXPECT_STREQ(loaded->type->name.Data(), "Zone");
  EXPECT_EQ(loaded->type.GetRef(), saved->type.GetRef());
  EXPECT_EQ(loaded->position, Vector3(10, 2, 30));
  EXPECT_FLOAT_EQ(loaded->a, 40);
  EXPECT_FLOAT_EQ(loaded->b, 50);
  EXPECT_FLOAT_EQ(loaded->direction, 0.5f);
  EXPECT_TRUE(loaded->rectangular);
  EXPECT_FLOAT_EQ(loaded->importance, 3);
  EXPECT_STREQ(loaded->text.Data(), "Camp");
  EXPECT_STREQ(loaded->varName.Data(), "camp");
  EXPECT_EQ(loaded->id, -2);
  EXPECT_EQ(loaded->side, SideUnknown);

  GameValue value;
  ASSERT_TRUE(loaded->GetVars()->VarGet("count", value));
  EXPECT_FLOAT_EQ(value.GetScalar(), 4.0f);
  ASSERT_TRUE(loaded->GetVars()->VarGet("label", value));
  EXPECT_STREQ(value.GetText().Data(), "\"north\"");
  ASSERT_TRUE(loaded->GetVars()->VarGet("list", value));
  EXPECT_STREQ(value.GetText().Data(), "[1,\"two\"]");
  EXPECT_EQ(_log.Count(LogChannel::Report), 0u) << ::testing::PrintToString(_log.Transcript());
}

TEST_F(LocationArchiveTest, SidesByName) {
  struct Case {
    int32_t side;
    const char *written;
  };
  const Case cases[] = {
      {SideWest, "side=\"WEST\""}, {SideCivilian, "side=\"CIV\""}, {SideUnknown, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.side);
    Ref<DynamicLocation> saved = MakeDynamic();
    saved->side = c.side;
    const std::string text = Save([&](ParamArchive &archive) { saved->Serialize(archive); });
    if (c.written)
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("side"), std::string::npos) << text;
    Ref<DynamicLocation> loaded(new DynamicLocation());
    loaded->side = SideEnemy;
    Load(text, [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
    EXPECT_EQ(loaded->side, c.side);
    EXPECT_TRUE(GetParamArchiveErrorContext().IsNull());
  }

  // A version-0 archive holds no keys: the side is unknown.
  const std::string old =
      Save([&](ParamArchive &archive) { MakeDynamic()->Serialize(archive); }, 0);
  Ref<Location> loaded(new Location());
  loaded->side = SideWest;
  Load(old, [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
  EXPECT_EQ(loaded->side, SideUnknown);
  EXPECT_TRUE(loaded->type.IsNull());
}

TEST_F(LocationArchiveTest, TheAttachedObjectIsRestoredInPassTwo) {
  Ref<testkit::FakeObject> object(new testkit::FakeObject(ObjectId(-7)));
  _registry.Add(*object);
  Ref<Location> saved = MakeDynamic();
  saved->attached.SetLink(object);
  const std::string text = Save([&](ParamArchive &archive) { saved->Serialize(archive); });
  // Between "position" and "a".
  const size_t attachedAt = text.find("class attached");
  ASSERT_NE(attachedAt, std::string::npos) << text;
  EXPECT_LT(text.find("position[]="), attachedAt) << text;
  EXPECT_GT(text.find("a="), attachedAt) << text;
  EXPECT_NE(text.find("oid=-7", attachedAt), std::string::npos) << text;

  Ref<DynamicLocation> loaded(new DynamicLocation());
  Load(
      text,
      [&](ParamArchive &archive) {
        EXPECT_EQ(loaded->Serialize(archive), 0);
        // Objects are linked in the second pass only.
        EXPECT_TRUE(loaded->attached.IsNull());
      },
      false);
  Load(text, [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
  EXPECT_EQ(loaded->attached.GetLink(), object.GetRef());

  // Without "attached" the location is detached.
  Ref<Location> plain = MakeDynamic();
  const std::string detached = Save([&](ParamArchive &archive) { plain->Serialize(archive); });
  Load(detached, [&](ParamArchive &archive) { EXPECT_EQ(loaded->Serialize(archive), 0); });
  EXPECT_TRUE(loaded->attached.IsNull());
  _registry.Remove(*object);
}

TEST_F(LocationArchiveTest, AFailingKeyEndsTheLoadAndTheContextComesBack) {
  // Without "Variables" the dynamic location fails after its other keys.
  Ref<Location> fixed = MakeDynamic();
  const std::string text =
      Save([&](ParamArchive &archive) { fixed->Location::Serialize(archive); });
  Ref<DynamicLocation> loaded(new DynamicLocation());
  Load(
      text,
      [&](ParamArchive &archive) {
        EXPECT_EQ(loaded->Serialize(archive), ParamArchive::NoEntryCode());
        EXPECT_EQ(archive.GetParams(), &_marker);
      },
      false);
  EXPECT_STREQ(loaded->text.Data(), "Camp");

  // Without "position" the load stops there.
  const std::string partial = Save([&](ParamArchive &archive) {
    RefString type("Mount");
    archive.Serialize("type", type, 1);
  });
  Ref<Location> other(new Location());
  Load(
      partial,
      [&](ParamArchive &archive) {
        EXPECT_EQ(other->Serialize(archive), ParamArchive::NoEntryCode());
      },
      false);
  EXPECT_STREQ(other->type->name.Data(), "Mount");
}

class LocationReferenceTest : public LocationArchiveTest {
protected:
  // Two places in one cell and a third elsewhere, built into the index as the world loader does.
  void BuildWorld() {
    _index.Clear();
    ParamEntryRef names = GlobalConfig() >> "Names";
    const int32_t count = names->GetEntryCount();
    for (int32_t j = 0; j < count; ++j) {
      Ref<Location> location = MakeNamedLocation(*names->GetEntry(j), j, count);
      ASSERT_TRUE(_index.Add(location));
    }
  }

  LocationIndex _index;
  DynamicLocationList _list;
};

TEST_F(LocationReferenceTest, AStaticLocationIsFoundAgainAfterARebuild) {
  SetConfig(R"cfg(
class Names {
  class A { name = "First"; position[] = {120.2, 340.4}; };
  class B { name = "Second"; position[] = {119.8, 339.6}; };
  class C { name = "Third"; position[] = {500, 600}; };
};
)cfg");
  BuildWorld();
  Location *second = _index.Find(120, 340, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->text.Data(), "Second");
  const std::string text = Save([&](ParamArchive &archive) { second->SaveRef(archive); });
  EXPECT_NE(text.find("x=119.8"), std::string::npos) << text;
  EXPECT_NE(text.find("y=339.6"), std::string::npos) << text;
  EXPECT_NE(text.find("id=1"), std::string::npos) << text;

  // No landscape: no location.
  Load(text, [&](ParamArchive &archive) { EXPECT_EQ(Location::LoadRef(archive), nullptr); });

  BuildWorld();
  SetStaticLocationResolver(&_index);
  for (int32_t pass : {1, 2}) {
    SCOPED_TRACE(pass);
    Load(
        text,
        [&](ParamArchive &archive) {
          archive.SetPass(pass);
          Location *found = Location::LoadRef(archive);
          ASSERT_NE(found, nullptr);
          EXPECT_NE(found, second);
          EXPECT_STREQ(found->text.Data(), "Second");
          EXPECT_EQ(found->id, 1);
        },
        false);
  }
}

TEST_F(LocationReferenceTest, DynamicLocationsByTheirNumberInTheWorldsList) {
  for (int32_t i = 0; i < 3; ++i) {
    Ref<DynamicLocation> location = MakeDynamic();
    location->text = RefString(std::to_string(i).c_str());
    EXPECT_EQ(_list.AddUnique(location), i);
    EXPECT_EQ(_list.AddUnique(location), i);
  }
  _list.NumberForSave();
  EXPECT_EQ(_list.Get(0)->id, -1);
  EXPECT_EQ(_list.Get(2)->id, -3);
  SetDynamicLocationResolver(&_list);

  const std::string text = Save([&](ParamArchive &archive) { _list.Get(2)->SaveRef(archive); });
  EXPECT_EQ(text.find("x="), std::string::npos) << text;
  EXPECT_NE(text.find("id=-3"), std::string::npos) << text;
  Load(text, [&](ParamArchive &archive) { EXPECT_EQ(Location::LoadRef(archive), _list.Get(2)); });

  struct Case {
    const char *what;
    std::function<void(ParamArchive &)> write;
    bool found;
  };
  const Case cases[] = {
      {"id -10 beyond three entries",
       [](ParamArchive &archive) {
         int32_t id = -10;
         archive.Serialize("id", id, 1);
       },
       false},
      {"id -2147483648",
       [](ParamArchive &archive) {
         int32_t id = INT32_MIN;
         archive.Serialize("id", id, 1);
       },
       false},
      {"a static id without x",
       [](ParamArchive &archive) {
         int32_t id = 0;
         float y = 3;
         archive.Serialize("y", y, 1);
         archive.Serialize("id", id, 1);
       },
       false},
      {"no id", [](ParamArchive &archive) { (void)archive; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = Save(c.write);
    LLink<Location> link(_list.Get(0));
    Load(
        written,
        [&](ParamArchive &archive) {
          EXPECT_EQ(Location::LoadRef(archive), nullptr);
          EXPECT_EQ(LoadLocationLink(archive, link), 0);
          EXPECT_TRUE(link.IsNull());
        },
        false);
  }

  // Taken out by identity: the later ones move up.
  Location *last = _list.Get(2);
  EXPECT_TRUE(_list.Remove(_list.Get(1)));
  EXPECT_FALSE(_list.Remove(nullptr));
  EXPECT_EQ(_list.Size(), 2);
  EXPECT_EQ(_list.Find(last), 1);
}

} // namespace
