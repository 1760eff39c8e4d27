// The level reference of a streamed level of a binarized model: it answers the level's figures
// from the file's level header, reads the level body on the first lock and gives it back to
// the shape bank's release list on the last unlock. Main thread; the count changes under the
// reference's own mutex.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "engine/shape/shape_ref.h"

class LODShape;
class QFBankPointer;
class SerializeBinStream;
class Shape;

class ShapeRefLoadable final : public ShapeRefManaged {
public:
  // Reads the level header from the stream (positioned at it); source: the body's range.
  ShapeRefLoadable(SerializeBinStream &f, QFBankPointer *source, LODShape *model, int32_t level,
                   int32_t version, bool useLZO);
  ~ShapeRefLoadable() override;

  bool AreCountsExact() const override { return _countsExact; }
  int32_t GetVertexCount() const override { return _vertexCount; }
  float GetArea() const override { return _area; }
  int32_t GetFaceCount() const override { return _faceCount; }
  uint32_t GetSpecialFlags() const override { return _special; }
  int32_t GetOrHints() const override { return _orHints; }
  uint32_t GetColor() const override { return _color; }
  bool HasBoneList() const override { return _hasBoneList; }

  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool loadNow) override;
  void OnGeometryLoaded(Shape *shape) override;
  // Reads the body (without geometry); a damaged body leaves an empty level, reported once.
  void Load() override;
  void Unload() override;
  double GetMemoryUsed() const override;

  // The header's figures, written by the model writer.
  static void WriteHeader(SerializeBinStream &f, Shape &level);

private:
  int32_t _faceCount = 0;
  int32_t _vertexCount = 0;
  float _area = 0;
  uint32_t _color = 0;
  uint32_t _special = 0;
  int32_t _orHints = 0;
  Ref<QFBankPointer> _source;
  int32_t _version = 0;
  bool _useLZO = false;
  bool _countsExact = false;
  LODShape *_model;
  int32_t _level;
  bool _hasBoneList = false;
  bool _reported = false;
};
