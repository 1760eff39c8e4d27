// Results and geometric helpers of the object queries: one contact or segment hit, the
// caller-owned list of them, the choice of collision level, convex polygons clipped by planes,
// box overlap under a transform, and the exact segment-against-box test. Main thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "core/memory/scratch_array.h"
#include "engine/objects/object.h"

class SurfaceInfo;
class Texture;

// The collision level a segment or point query tests; any other value tests the geometry.
enum class IntersectKind : int32_t { Fire = 0, View = 1, Geom = 2, IFire = 3 };

// One contact between two objects or one component a segment passes through.
struct CollisionEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  // The surface hit (segment queries only; not counted).
  Texture *texture = nullptr;
  SurfaceInfo *material = nullptr;
  Vector3 pos{0, 0, 0};
  Vector3 dir{0, 0, 0};
  Vector3 dirSum{0, 0, 0};
  // Proxy nesting of the object owning the hit component (0: the object asked).
  int32_t nesting = 0;
  Ref<Object> object;
  // For hits on a proxy: the outermost object holding it.
  Ref<Object> parent;
  // Contacts: depth along dir; segments: the entry parameter along the segment.
  float under = 0;
  int32_t component = 0;
  uint8_t entered = 0;
  uint8_t exited = 0;
  int32_t level = 0;
};

// The caller-owned list of query results, a local object of the calling query: `Init` takes a
// block of 128 entries from the scratch stack, the entries move to the heap only beyond it, and
// `Release` (or the end of the scope) gives the block back. Main thread only.
class CollisionBuffer : public ScratchArray<CollisionEntry, 128> {
public:
  // Appends one entry of all zero bits (null references) and answers its index.
  int32_t Add() {
    const int32_t index = ScratchArray::Add();
    // Copied from zeros rather than cleared: the compiler turns a small clear into a string
    // instruction that costs more than the whole rest of an add.
    std::memcpy(static_cast<void *>(Data() + index), ZeroEntry, sizeof(CollisionEntry));
    return index;
  }
  using ScratchArray::Add;

private:
  alignas(CollisionEntry) static constexpr unsigned char ZeroEntry[sizeof(CollisionEntry)] = {};
};

// A convex polygon of at most 32 vertices; a 33rd vertex is dropped.
class ConvexPolygon {
public:
  static constexpr int32_t MaxVertices = 32;

  int32_t N() const { return _n; }
  const Vector3 &operator[](int32_t i) const { return _v[i]; }
  Vector3 &operator[](int32_t i) { return _v[i]; }
  void Clear() { _n = 0; }
  void Add(const Vector3 &v) {
    if (_n < MaxVertices)
      _v[_n++] = v;
  }
  // Each vertex through the transform.
  void Transform(const Matrix4P &transform);
  // The part on the inner side (normal · v + distance >= 0) into result; a result of 2
  // vertices or fewer is emptied. True when the polygon changed (always for fewer than 3).
  bool ClipByPlane(ConvexPolygon &result, const Vector3 &normal, float distance) const;
  // Adds twice the area times the unit normal (by the winding) to sum; nothing below 3.
  void AreaNormal(Vector3 &sum) const;

private:
  int32_t _n = 0;
  Vector3 _v[MaxVertices];
};

// Whether box A and box B (corners [0] minimum, [1] maximum), B carried into A's space by
// transformBA, overlap (touching counts as apart); overlap (may be null) gets the common box.
bool TransformedBoxesOverlap(Vector3 *overlap, const Vector3 boxA[2], const Vector3 boxB[2],
                             const Matrix4P &transformBA);
// The box grown along the motion: negative parts to the minimum, others to the maximum.
void ExtendBoxByMotion(Vector3 result[2], const Vector3 box[2], const Vector3 &motion);
// Whether the segment crosses the axis-aligned box (boundary included): an exact slab test.
// The terrain queries take this over in place.
bool SegmentIntersectsBox(const Vector3 &start, const Vector3 &end, const Vector3 &minimum,
                          const Vector3 &maximum);

class AnimationContext;
class ConvexComponent;
class Shape;

// Contacts of component a (of object, posed in contextA on levelA) with component b (contextB,
// levelB); transformAB carries a's model space into b's, transformBA back. Entries are in a's
// model space. True when the pair was found to intersect (possibly without entries).
bool ContactsByVertices(CollisionBuffer &buffer, Object &object, const AnimationContext &contextA,
                        const AnimationContext &contextB, const Shape &levelA, const Shape &levelB,
                        const ConvexComponent &a, const ConvexComponent &b,
                        const Matrix4P &transformAB, const Matrix4P &transformBA, int32_t nesting);
bool ContactsByNormals(CollisionBuffer &buffer, Object &object, const AnimationContext &contextA,
                       const AnimationContext &contextB, const Shape &levelA, const Shape &levelB,
                       const ConvexComponent &a, const ConvexComponent &b,
                       const Matrix4P &transformAB, const Matrix4P &transformBA, int32_t nesting);
// The first touch of moving component b, swept along motion (the mover's model space), with
// resting component a carried in by restingToMoving: lowers fraction and sets normal. 0 no
// contact; 1 a face normal of a; 2 a reversed face normal of b; 3 the mean of a's touching
// faces.
int32_t SweepComponent(float &fraction, Vector3 &normal, const AnimationContext &restingContext,
                       const AnimationContext &movingContext, const Shape &restingLevel,
                       const Shape &movingLevel, const ConvexComponent &a, const ConvexComponent &b,
                       const Matrix4P &restingToMoving, const Vector3 &motion);
