// The vertices of one model level: positions, packed normals, clip flags, one or two texture
// sets, tangent pairs, bone references and shadow neighbours, held in a record the level can
// drop and load again while its bounds and clip-flag hints stay. Main thread, or the loader
// thread that owns a level being built.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/vector3.h"
#include "engine/shape/compact_array.h"
#include "engine/shape/engine_vertex_buffer.h"
#include "engine/shape/packed_normal.h"
#include "engine/shape/uv_set.h"

// Packed zero and up vectors.
inline constexpr uint32_t PackedZeroNormal = 0;
inline constexpr uint32_t PackedUpNormal = 0x00080400;

// Clip-flag bits that the level's OR and AND hints track.
inline constexpr int32_t ClipHintMask = 0x0FFFFF00;

struct TangentPair {
  uint32_t s = 0;
  uint32_t t = 0;
};

// Up to four bone influences: index (255 none) and weight 0-255.
struct VertexBoneRef {
  int32_t count = 0;
  uint8_t bones[4][2] = {{255, 0}, {255, 0}, {255, 0}, {255, 0}};

  // Weights scaled to sum 255: a single weight becomes 255, a sum of 255 stays; otherwise
  // every weight but the first is scaled and rounded, and the first takes the rest. A zero sum
  // changes nothing and reports "Sum zero".
  void Normalize();
};
static_assert(sizeof(VertexBoneRef) == 12);
// The name the animation code uses for one vertex's references.
using VertexBoneRefs = VertexBoneRef;

// The two face neighbours of a shadow-volume vertex with their bone references (filled by the
// skeleton binding): the next corner (A) and the previous corner (B) of a face around it.
struct ShadowNeighbours {
  int16_t vertexA = -1;
  int16_t padA = 0; // written to files as zero
  VertexBoneRef bonesA;
  int16_t vertexB = -1;
  int16_t padB = 0; // written to files as zero
  VertexBoneRef bonesB;
};
static_assert(sizeof(ShadowNeighbours) == 32);

class VertexTableData : public RefCount {
public:
  // The record plus the capacities of its arrays times their item sizes (the extra vectors and
  // the second texture set are not counted).
  double MemoryEstimate() const;

  AutoArray<Vector3> positions;
  CompactArray<uint32_t> normals{PackedZeroNormal};
  CompactArray<int32_t> clipFlags;
  AutoArray<TangentPair> tangents;
  AutoArray<uint8_t> bytes;
  AutoArray<Vector3> extraVectors;
  UVSet uv;
  UVSet uv2;
  AutoArray<VertexBoneRef> boneRefs;
  AutoArray<ShadowNeighbours> shadowNeighbours;
};

class VertexTable : public RefCount {
public:
  // The largest vertex count: faces and selections hold 16-bit indices.
  static constexpr int32_t MaxVertices = 32768;

  VertexTable() = default;
  // Builds its own copy of the source's data: tangents and the second set only withTangents,
  // bone references and shadow neighbours only withBones.
  VertexTable(const VertexTable &other, bool withTangents, bool withBones);
  VertexTable(const VertexTable &other) : VertexTable(other, true, true) {}
  VertexTable &operator=(const VertexTable &other);
  ~VertexTable() override;

  double GetMemoryUsed() const override;

  void EnsureData();
  // The engine's buffer for this level, null on the server.
  EngineVertexBuffer *GetVertexBuffer() const { return _vertexBuffer; }
  void SetVertexBuffer(EngineVertexBuffer *buffer) { _vertexBuffer = buffer; }
  // Tells a held buffer that this table detaches, hands it back to the engine when asked and
  // drops it.
  void ReleaseVertexBuffer(bool returnToEngine);
  // Drops the vertex data; bounds and hints stay.
  void ReleaseData();
  VertexTableData *GetData() const { return _data; }
  int32_t NVertex() const { return _nVertex; }

  int32_t AddVertex(const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                    UVPairF uvInverse, float u, float v);
  // The merging add: the lowest index of a matching vertex, else a new one; with a point map
  // the point's own slot is filled first. -1 (nothing written) for an index past MaxVertices.
  int32_t FindOrAddVertex(const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                          UVPairF uvInverse, float u, float v, AutoArray<int16_t> *pointMap,
                          int32_t pointIndex, float positionTolerance, float normalTolerance,
                          const UVPairF *uv2 = nullptr, UVPairF uv2Inverse = {});
  // Appends a terrain vertex; returns its index.
  int32_t AppendVertex(const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                       UVPairF uvInverse, float u, float v, const TangentPair &tangents,
                       const Vector3 *extra);

  // n vertices in arrays of exactly that capacity; false (nothing changed) above MaxVertices.
  bool Resize(int32_t n);
  bool Init(int32_t n);
  void Reserve(int32_t n);
  AutoArray<TangentPair> *ReserveTangents(int32_t n);
  void ReserveBytes(int32_t n);
  void ReserveExtraVectors(int32_t n);
  void Compact();

  const Vector3 &Pos(int32_t i) const { return _data->positions[i]; }
  void SetPos(int32_t i, const Vector3 &p) {
    _data->positions[i] = p;
    _searchCount = 0;
  }
  Vector3 Normal(int32_t i) const { return UnpackNormal(_data->normals[i]); }
  int32_t Clip(int32_t i) const { return _data->clipFlags[i]; }
  const VertexBoneRef &GetBoneRef(int32_t i) const { return _data->boneRefs[i]; }
  // 2 when the second set covers every vertex, else 1.
  int32_t NUVSets() const;

  bool IsConsistent() const;
  // The component-wise minimum and maximum of the positions; zero corners without vertices.
  void GetPositionBox(Vector3 &minimum, Vector3 &maximum) const;
  // Maximum and minimum from the positions or from the stored corners; each extent at least
  // 0.0001.
  void GetBoundingBox(Vector3 &maximum, Vector3 &minimum, bool fromPositions) const;
  void RecalculateBounds();
  void CopyBounds(const VertexTable &other);
  // OR and AND hints from the clip flags.
  void CalculateHints();
  void AndClipFlags(int32_t mask);
  void OrClipFlags(int32_t bits);
  void SetClipFlags(int32_t mask, int32_t bits);

  int32_t OrHints() const { return _orHints; }
  int32_t AndHints() const { return _andHints; }
  const Vector3 &Min() const { return _min; }
  const Vector3 &Max() const { return _max; }
  const Vector3 &BoundingCenter() const { return _boundingCenter; }
  float BoundingRadius() const { return _boundingRadius; }
  void SetBounds(const Vector3 &minimum, const Vector3 &maximum) {
    _min = minimum;
    _max = maximum;
  }
  void SetBoundingSphere(const Vector3 &centre, float radius) {
    _boundingCenter = centre;
    _boundingRadius = radius;
  }
  uint8_t byteFlag = 0;

private:
  friend class ShapeBinarized;
  void WriteVertex(int32_t i, const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
                   UVPairF uvInverse, float u, float v, const UVPairF *uv2, UVPairF uv2Inverse);
  void Lengthen(int32_t n);
  bool Matches(int32_t i, const Vector3 &position, const Vector3 &normal, int32_t clipFlags,
               UVPair pair, const UVPair *pair2, float positionTolerance2,
               float normalTolerance2) const;
  void ChangeClipFlags(int32_t andMask, int32_t orBits);
  // The candidate index of the merging add (see the source).
  void CatchUpSearch(const AutoArray<int16_t> *pointMap, float positionTolerance);

  Ref<EngineVertexBuffer> _vertexBuffer;
  Ref<VertexTableData> _data;
  int32_t _nVertex = 0;
  AutoArray<int32_t> *_savedClipFlags = nullptr;
  int32_t _orHints = ClipHintMask;
  int32_t _andHints = 0;
  Vector3 _min{0, 0, 0};
  Vector3 _max{0, 0, 0};
  Vector3 _boundingCenter{0, 0, 0};
  float _boundingRadius = 0;

  // Candidate lists of the merging add: per model point with a point map, per quantised
  // position cell without one. Rebuilt when the data, map or tolerance change.
  AutoArray<int32_t> _searchHead;
  AutoArray<int32_t> _searchNext;
  AutoArray<int32_t> _searchTail;
  int32_t _searchCount = 0;
  const void *_searchKey = nullptr;
  const void *_searchData = nullptr;
  float _searchTolerance = 0;
};
