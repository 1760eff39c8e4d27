// The working state of reading one level block of an editable model file: the geometry
// (shape_editable.cpp) and the tagged section that follows it (shape_editable_tags.cpp). Lives
// only for one call of `Shape::LoadEditableLevel`.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "engine/shape/uv_set.h"

class LODShape;
class QIStream;
class Shape;

class EditableLevelReader {
public:
  EditableLevelReader(Shape &shape, QIStream &in, bool reversed, int32_t fileVersion,
                      int32_t levelClass, AutoArray<float> &masses, LODShape *model,
                      int32_t levelIndex);
  // The resolution, or -1 on failure.
  float Read();

private:
  // The tagged section; false when its magic is missing or wrong.
  bool ReadTags();
  void ReadMass(int32_t length);
  void ReadAnimation();
  void ReadUVSet(int32_t length);
  void ReadProperty();
  void ReadMaterialIndex();
  void ReadSelection(const char *name, int32_t length);
  // A new vertex split from another takes over its point, selection weights and phase
  // positions.
  void InheritVertexData(int32_t vertex, int32_t from);

  const char *ModelName() const;
  // One unit of the level's report budget; false once it is spent.
  bool TakeBudget();
  void Warn();
  float Fail();
  void SetPointOfVertex(int32_t vertex, int32_t point);

  Shape &_shape;
  QIStream &_in;
  bool _reversed;
  int32_t _fileVersion;
  int32_t _levelClass;
  AutoArray<float> &_masses;
  LODShape *_model;
  int32_t _levelIndex;
  int32_t _budget = 5;
  int32_t _nPoints = 0;
  int32_t _nFaces = 0;
  UVPairF _uvInverse;
  // Per face of the face list its file face; per file face its stored vertex count and the
  // four stored vertex slots.
  AutoArray<int32_t> _faceSource;
  AutoArray<int32_t> _storedCount;
  AutoArray<uint16_t> _stored;
};
