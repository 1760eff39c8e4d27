#include "engine/objects/object_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "config/archive/game_world.h"
#include "engine/objects/object.h"
#include "engine/objects/object_ref_test_support.h"
#include "testing/fake_world.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

const ObjectId StaticId = ObjectId::Static(12, 34, 5);

class ObjectRefsTest : public ::testing::Test {
protected:
  ObjectRefsTest() {
    InitObjectStatics();
    InitConfigStatics();
    InstallParamClassDbHook();
    _table.Add(*_tree);
    _table.Add(*_truck);
  }
  ~ObjectRefsTest() override {
    _table.Remove(*_tree);
    _table.Remove(*_truck);
    ExitObjectStatics();
  }

  std::string SavedRef(Object &object) {
    return testkit::SaveToText(
        [&](ParamArchive &archive) { EXPECT_EQ(SaveObjectRef(object, archive), 0); });
  }
  Object *LoadedRef(const std::string &text) {
    Object *found = nullptr;
    testkit::LoadFromText(text, 2, [&](ParamArchive &archive) {
      found = LoadObjectRef(archive);
      EXPECT_EQ(archive.GetPass(), 2);
    });
    return found;
  }

  testkit::CellLockLandscape _landscape;
  testkit::ObjectTable _table;
  testkit::FakeGameWorld _world;
  Ref<LODShapeWithShadow> _model = testkit::MakeNamedModel();
  Ref<Object> _tree = new Object(_model, ObjectIds{-1, StaticId});
  Ref<Object> _truck = new Object(_model, ObjectIds{41, ObjectId(42)});
};

TEST_F(ObjectRefsTest, SavedReferencesLoadBackTheSameObjectAndLeaveNoCellLocked) {
  const int32_t before = _landscape.Locks(StaticId);
  const std::string text = SavedRef(*_tree);
  EXPECT_NE(text.find("oid=" + std::to_string(StaticId.Encode()) + ";"), std::string::npos) << text;
  EXPECT_EQ(LoadedRef(text), _tree.GetRef());
  EXPECT_EQ(_landscape.Locks(StaticId), before);
  EXPECT_GT(_landscape.lockCalls, 0) << "the lookup held the cell while it resolved the id";
  EXPECT_EQ(_tree->GetSoftLinkTracker(), nullptr) << "no link keeps the static object's tracker";

  // A created object is found through the World.
  const std::string created = SavedRef(*_truck);
  EXPECT_NE(created.find("oid=42;"), std::string::npos) << created;
  EXPECT_EQ(LoadedRef(created), _truck.GetRef());
}

TEST_F(ObjectRefsTest, MissingOrUnknownReferencesGiveNull) {
  struct Case {
    const char *text;
    const char *debugLine; // null: none
  } cases[] = {
      {"version=1;\n", nullptr},
      {"version=1;\noid=0;\n", nullptr},
      {"version=1;\noid=77;\n", "Id 77 not found"},
      {"version=1;\noid=-2147483000;\n", "Id -2147483000 not found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    RecordingLog log;
    EXPECT_EQ(LoadedRef(c.text), nullptr);
    const std::vector<std::string> lines = log.Lines(LogChannel::Debug);
    if (c.debugLine == nullptr)
      EXPECT_TRUE(lines.empty());
    else
      EXPECT_EQ(lines, std::vector<std::string>{c.debugLine});
  }
  EXPECT_EQ(_landscape.lockCalls, _landscape.unlockCalls);
}

TEST_F(ObjectRefsTest, LoadRefLocksAndUnlocksOnce) {
  const std::string text = SavedRef(*_tree);
  Object *found = nullptr;
  testkit::LoadFromText(text, 1,
                        [&](ParamArchive &archive) { found = ObjectId::LoadRef(archive); });
  EXPECT_EQ(found, _tree.GetRef());
  EXPECT_EQ(_landscape.lockCalls, 1);
  EXPECT_EQ(_landscape.unlockCalls, 1);
  EXPECT_EQ(_landscape.Locks(StaticId), 0);

  // "oid" is required here.
  testkit::LoadFromText("version=1;\n", 1, [&](ParamArchive &archive) {
    EXPECT_EQ(ObjectId::LoadRef(archive), nullptr);
  });
  ParamArchive::CancelError();
  // A created object's reference.
  testkit::LoadFromText(SavedRef(*_truck), 1, [&](ParamArchive &archive) {
    EXPECT_EQ(ObjectId::LoadRef(archive), _truck.GetRef());
  });
}

TEST_F(ObjectRefsTest, GetObjectByIdReleasesTheLookupsHold) {
  EXPECT_EQ(Object::GetObjectById(StaticId), _tree.GetRef());
  EXPECT_EQ(_landscape.Locks(StaticId), 0);
  EXPECT_EQ(Object::GetObjectById(ObjectId(42)), _truck.GetRef());
  EXPECT_EQ(Object::GetObjectById(ObjectId::Static(1, 1, 1)), nullptr);
  EXPECT_EQ(Object::GetObjectById(ObjectId()), nullptr);
  EXPECT_EQ(_landscape.lockCalls, _landscape.unlockCalls);
}

TEST_F(ObjectRefsTest, ObjectIdReadiness) {
  // Loaded-only: the cell list must be loaded and locked; without a cache every list is.
  EXPECT_FALSE(IsObjectIdReady(StaticId, true));
  EXPECT_TRUE(_landscape.requests.empty());
  _landscape.cached = false;
  EXPECT_TRUE(IsObjectIdReady(StaticId, true));
  _landscape.cached = true;

  // Otherwise the cell is asked for within a budget of 100.
  EXPECT_TRUE(IsObjectIdReady(StaticId, false));
  using Request = std::tuple<int32_t, int32_t, int32_t>;
  EXPECT_EQ(_landscape.requests, std::vector<Request>{Request(100, 12, 34)});
  EXPECT_TRUE(IsObjectIdReady(StaticId, true));
}

} // namespace
