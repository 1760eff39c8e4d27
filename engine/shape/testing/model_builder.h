// Test-only builder of models in code: levels by resolution, points with clip flags, faces with
// texture and material names, named selections with weights, properties, proxies and phases;
// `Build` then runs the finishing steps a reader runs (special levels, hints, planes, bounds).
// Never goes through a file. Textures come from the engine's bank and materials from the
// material bank, so a face has no texture without an engine and no material without the
// material bank. One thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/shape/lod_shape.h"

class Shape;

class ModelBuilder {
public:
  // The model's name (empty for an unnamed model).
  explicit ModelBuilder(const char *name = "");
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder &) = delete;
  ModelBuilder &operator=(const ModelBuilder &) = delete;

  // Starts a new level; the calls below fill the level started last.
  ModelBuilder &Level(float resolution);
  // A point of the current level with its clip flags; its index is the order of the calls.
  ModelBuilder &Point(const Vector3 &position, int32_t clipFlags = 0,
                      const Vector3 &normal = Vector3(0, 1, 0), float u = 0, float v = 0);
  // A face over points of the current level; faces with equal texture, material and flags
  // that follow each other share a section. Empty names give no texture or material.
  ModelBuilder &Face(std::initializer_list<int32_t> points, const char *texture = "",
                     const char *material = "", uint32_t flags = 0);
  // A named selection of points, every weight full.
  ModelBuilder &Selection(const char *name, std::initializer_list<int32_t> points);
  // A named selection of (point, weight) pairs.
  ModelBuilder &WeightedSelection(const char *name,
                                  std::initializer_list<std::pair<int32_t, uint8_t>> points);
  ModelBuilder &Property(const char *name, const char *value);
  ModelBuilder &Proxy(const char *name, const Matrix4P &transform);
  // An animation phase of the current level: one position per point.
  ModelBuilder &Phase(float time, std::vector<Vector3> positions);

  // The level being filled (null before the first Level call).
  Shape *CurrentLevel() const;
  // Finishes every level and the model; the builder is empty afterwards.
  Ref<LODShapeWithShadow> Build();

private:
  struct PendingFace;
  struct PendingLevel;
  PendingLevel *Current();
  void FinishLevel(PendingLevel &level, LODShapeWithShadow &model);
  static void FinishBounds(LODShapeWithShadow &model);

  const char *_name;
  std::vector<PendingLevel *> _levels;
};
