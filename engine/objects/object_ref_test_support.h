// Test-only world around saved and replicated objects: a landscape that counts the locks of
// each cell's object list and knows which lists are loaded, a registry that finds objects by
// id (a static object's lookup holds its cell as a lock does), a model with a file name, and
// archives saved to text and loaded back. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/locked_object_link.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace testkit {

// Counts cell locks; cells are loaded once requested (or all of them without a cache).
class CellLockLandscape : public IObjectLandscape {
public:
  using Cell = std::pair<int32_t, int32_t>;

  CellLockLandscape() : _previous(SetObjectLandscape(this)) {}
  ~CellLockLandscape() override { SetObjectLandscape(_previous); }
  CellLockLandscape(const CellLockLandscape &) = delete;
  CellLockLandscape &operator=(const CellLockLandscape &) = delete;

  void MoveObjectTransform(Object &object, const Matrix4P &transform) override {
    ++moves;
    object.SetTransform(transform);
  }
  void MoveObjectPosition(Object &object, const Vector3 &position) override {
    ++moves;
    object.SetPosition(position);
  }
  void LockObjectList(int32_t x, int32_t z) override {
    ++locks[{x, z}];
    ++lockCalls;
  }
  void UnlockObjectList(int32_t x, int32_t z) override {
    --locks[{x, z}];
    ++unlockCalls;
  }
  float SurfaceHeight(float x, float z) const override { return (void)x, (void)z, 0.0f; }
  bool IsObjectListLocked(int32_t x, int32_t z) const override {
    return !cached || loaded.count({x, z}) != 0;
  }
  int32_t RequestObjectList(int32_t budget, int32_t x, int32_t z) override {
    requests.emplace_back(budget, x, z);
    loaded.insert({x, z});
    return 2;
  }
  int32_t Locks(ObjectId id) {
    auto found = locks.find({id.GetCellX(), id.GetCellZ()});
    return found == locks.end() ? 0 : found->second;
  }

  bool cached = true;
  std::set<Cell> loaded;
  std::map<Cell, int32_t> locks;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> requests;
  int32_t lockCalls = 0;
  int32_t unlockCalls = 0;
  int32_t moves = 0;

private:
  IObjectLandscape *_previous;
};

// Objects by id: static ones as the landscape holds them, created ones as the world's lists.
class ObjectTable : public IObjectRegistry {
public:
  ObjectTable() : _previous(SetObjectRegistry(this)) {}
  ~ObjectTable() { SetObjectRegistry(_previous); }
  ObjectTable(const ObjectTable &) = delete;
  ObjectTable &operator=(const ObjectTable &) = delete;

  // Borrowed: remove before the object dies.
  void Add(Object &object) { _objects[object.GetStoredObjectId().Encode()] = &object; }
  void Remove(Object &object) { _objects.erase(object.GetStoredObjectId().Encode()); }

  RemoveSoftLinks *GetObjectById(ObjectId id) override {
    Object *found = id.IsStatic() ? Find(id) : nullptr;
    if (found != nullptr)
      found->Lock(); // the lookup holds the cell
    return found;
  }
  RemoveSoftLinks *FindObject(ObjectId id) override { return id.IsStatic() ? nullptr : Find(id); }
  ObjectId GetCreatedObjectId(const RemoveSoftLinks &object) override {
    return (void)object, ObjectId();
  }

private:
  Object *Find(ObjectId id) {
    auto found = _objects.find(id.Encode());
    return found == _objects.end() ? nullptr : found->second;
  }

  std::map<int32_t, Object *> _objects;
  IObjectRegistry *_previous;
};

// A model with a file name (its objects are primary) and a unit-square visual level; bounding
// centre `centre`, height 4.
inline Ref<LODShapeWithShadow> MakeNamedModel(const Vector3 &centre = Vector3(0, 1, 0)) {
  ModelBuilder builder("objects\\tree.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(1, 0, 1))
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetBoundingSphere(2);
  model->SetBoundingCenter(centre);
  model->SetMinMax(Vector3(-1, -1, -1), Vector3(1, 4, 1));
  return model;
}

// The archive version the object tests save with (network ids are written).
constexpr int32_t TestArchiveVersion = 1;

// Saves through `write` at the archive's root; answers the text.
inline std::string SaveToText(const std::function<void(ParamArchive &)> &write) {
  ParamArchiveSave save(TestArchiveVersion);
  write(save);
  QOStrStream out;
  EXPECT_TRUE(save.Save(out, false));
  return std::string(out.GetData(), size_t(out.GetLength()));
}

// Loads the text and runs `read` at its root in the pass.
inline void LoadFromText(const std::string &text, int32_t pass,
                         const std::function<void(ParamArchive &)> &read) {
  ParamArchiveLoad load;
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_TRUE(load.Load(in)) << text;
  load.SetPass(pass);
  read(load);
}

} // namespace testkit
