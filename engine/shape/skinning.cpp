#include "engine/shape/skinning.h"

#include <immintrin.h>

#include <algorithm>

#include "core/log/frame_functions.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/packed_normal.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"

namespace {

constexpr uint8_t NoBone = 255;
constexpr float WeightScale = 1.0f / 255.0f;

// M x p, inline: it runs for every reference of every skinned vertex.
inline Vector3 TransformPoint(const Matrix4P &m, const Vector3 &p) {
  const float *e = m.Orientation().Data();
  const Vector3 &t = m.Position();
  return {e[0] * p.x + e[3] * p.y + e[6] * p.z + t.x, e[1] * p.x + e[4] * p.y + e[7] * p.z + t.y,
          e[2] * p.x + e[5] * p.y + e[8] * p.z + t.z};
}

inline Vector3 RotateVector(const Matrix4P &m, const Vector3 &v) {
  const float *e = m.Orientation().Data();
  return {e[0] * v.x + e[3] * v.y + e[6] * v.z, e[1] * v.x + e[4] * v.y + e[7] * v.z,
          e[2] * v.x + e[5] * v.y + e[8] * v.z};
}

// The matrix of a reference's index, null for no bone (255) or an index beyond the matrices.
inline const Matrix4P *MatrixOf(const Array<Matrix4P> &matrices, uint8_t index) {
  return index < uint32_t(matrices.Size()) ? &matrices[index] : nullptr;
}

// A matrix as twelve consecutive floats: the orientation column by column, then the position.
static_assert(sizeof(Matrix4P) == 12 * sizeof(float), "no padding between the columns");
inline const float *Floats(const Matrix4P &m) { return m.Orientation().Data(); }

// The identity's twelve floats, for shares of no bone.
alignas(16) constexpr float IdentityFloats[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Sum over the references of w (M p), four lanes at a time (the fourth lane is ignored): the
// columns are read as four floats from their start, the position from one float before it and
// moved down, so no read leaves the matrix.
inline Vector3 WeightedTransform(const VertexBoneRef &ref, int32_t count,
                                 const Array<Matrix4P> &matrices, uint32_t matrixCount,
                                 const Vector3 &p) {
  const __m128 x = _mm_set1_ps(p.x), y = _mm_set1_ps(p.y), z = _mm_set1_ps(p.z);
  __m128 sum = _mm_setzero_ps();
  for (int32_t i = 0; i < count; i++) {
    const uint8_t index = ref.bones[i][0];
    const float *m = index < matrixCount ? Floats(matrices[index]) : IdentityFloats;
    const __m128 w = _mm_set1_ps(float(ref.bones[i][1]) * WeightScale);
    const __m128 aside = _mm_loadu_ps(m);
    const __m128 up = _mm_loadu_ps(m + 3);
    const __m128 direction = _mm_loadu_ps(m + 6);
    const __m128 tail = _mm_loadu_ps(m + 8);
    const __m128 position = _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1));
    const __m128 moved = _mm_add_ps(_mm_add_ps(_mm_mul_ps(aside, x), _mm_mul_ps(up, y)),
                                    _mm_add_ps(_mm_mul_ps(direction, z), position));
    sum = _mm_add_ps(sum, _mm_mul_ps(w, moved));
  }
  alignas(16) float out[4];
  _mm_store_ps(out, sum);
  return {out[0], out[1], out[2]};
}

bool IsNearIdentity(const Matrix4P &m) {
  const float *e = m.Orientation().Data();
  const float *i = Matrix4PIdentity.Orientation().Data();
  float sum = 0;
  for (int32_t k = 0; k < 9; k++) {
    const float d = e[k] - i[k];
    sum += d * d;
  }
  const Vector3 &p = m.Position();
  sum += p.x * p.x + p.y * p.y + p.z * p.z;
  return sum <= 1e-10f;
}

void ReportUndefinedReferences() { DebugLog("Error: Accessing undefined vertex bone references"); }

// The level's bone references, null (after the error line) when it has none.
const AutoArray<VertexBoneRef> *BoneRefsOf(const Shape &level) {
  const VertexTableData *data = level.GetData();
  if (data == nullptr || data->boneRefs.Size() == 0) {
    ReportUndefinedReferences();
    return nullptr;
  }
  return &data->boneRefs;
}

} // namespace

LevelLock::LevelLock(const LODShape *model, int32_t level)
    : _ref(model != nullptr && level >= 0 && level < model->NLevels() ? model->LevelRef(level)
                                                                      : nullptr) {
  if (_ref != nullptr)
    _ref->Lock();
}

LevelLock::~LevelLock() {
  if (_ref != nullptr)
    _ref->Unlock();
}

Shape *LevelLock::Get() const { return _ref != nullptr ? _ref->GetShape() : nullptr; }

bool IsVisualLevel(const LODShape &model, int32_t level) {
  if (level < 0 || level >= model.NLevels())
    return false;
  const ShapeRef *ref = model.LevelRef(level);
  if (ref != nullptr && (ref->GetSpecialFlags() & 0x80000) != 0)
    return false;
  if (model.Resolution(level) <= 1500.0f)
    return true;
  return level < model.FirstSpecialLevel();
}

bool SkinsNormals(const LODShape &model, int32_t level) {
  if (level == model.GeometryLevel() || level == model.FireGeometryLevel() ||
      level == model.ViewGeometryLevel())
    return false;
  return IsVisualLevel(model, level);
}

// ---- Level skinning ----

void AnimationContext::Skin(const LODShape &shape, int32_t level, const Array<Matrix4P> &matrices) {
  if (matrices.Size() == 0)
    return;
  LevelLock lock(&shape, level);
  const Shape *levelShape = lock.Get();
  if (levelShape == nullptr)
    return;
  const bool normals = SkinsNormals(shape, level);
  if (levelShape->OneBonePerVertex())
    SkinDiscrete(*levelShape, matrices, normals);
  else
    SkinWeighted(*levelShape, matrices, normals);
}

void AnimationContext::SkinDiscrete(const Shape &level, const Array<Matrix4P> &matrices,
                                    bool normals) {
  const AutoArray<VertexBoneRef> *refs = BoneRefsOf(level);
  if (refs == nullptr)
    return;
  bool identity = true;
  for (int32_t i = 0; i < matrices.Size() && identity; i++)
    identity = IsNearIdentity(matrices[i]);
  if (identity)
    return;
  InitVertices(level);
  const VertexTableData &data = *level.GetData();
  const int32_t n = std::min(_positions.Size(), data.positions.Size());
  const int32_t withNormals = normals ? std::min(n, _normals.Size()) : 0;
  for (int32_t v = 0; v < n; v++) {
    const Vector3 &p = data.positions[v];
    const Matrix4P *m = v < refs->Size() && (*refs)[v].count > 0
                            ? MatrixOf(matrices, (*refs)[v].bones[0][0])
                            : nullptr;
    if (m == nullptr) {
      _positions[v] = p;
      if (v < withNormals)
        _normals[v] = data.normals.Get(v);
      continue;
    }
    _positions[v] = TransformPoint(*m, p);
    if (v < withNormals) {
      const Vector3 normal = RotateVector(*m, UnpackNormal(data.normals.Get(v)));
      _normals[v] = PackNormal(&normal);
    }
  }
  Invalidate(level);
  ownSections = false;
}

void AnimationContext::SkinWeighted(const Shape &level, const Array<Matrix4P> &matrices,
                                    bool normals) {
  const AutoArray<VertexBoneRef> *refs = BoneRefsOf(level);
  if (refs == nullptr)
    return;
  InitVertices(level);
  const VertexTableData &data = *level.GetData();
  const int32_t n = std::min(_positions.Size(), data.positions.Size());
  const int32_t withNormals = normals ? std::min(n, _normals.Size()) : 0;
  const int32_t withRefs = std::min(n, refs->Size());
  const uint32_t matrixCount = uint32_t(matrices.Size());
  const VertexBoneRef *ref = refs->Data();
  for (int32_t v = 0; v < withRefs; v++) {
    const Vector3 p = data.positions[v];
    const int32_t count = ref[v].count < 4 ? ref[v].count : 4;
    if (count <= 0) {
      _positions[v] = p;
      if (v < withNormals) {
        const Vector3 normal = UnpackNormal(data.normals.Get(v));
        _normals[v] = PackNormal(&normal);
      }
      continue;
    }
    _positions[v] = WeightedTransform(ref[v], count, matrices, matrixCount, p);
    if (v < withNormals) {
      const Vector3 normal = UnpackNormal(data.normals.Get(v));
      Vector3 sum(0, 0, 0);
      for (int32_t i = 0; i < count; i++) {
        const uint8_t index = ref[v].bones[i][0];
        const float w = float(ref[v].bones[i][1]) * WeightScale;
        sum += (index < matrixCount ? RotateVector(matrices[index], normal) : normal) * w;
      }
      _normals[v] = PackNormal(&sum);
    }
  }
  // Vertices the references do not cover take the level's data.
  for (int32_t v = withRefs; v < n; v++) {
    _positions[v] = data.positions[v];
    if (v < withNormals) {
      const Vector3 normal = UnpackNormal(data.normals.Get(v));
      _normals[v] = PackNormal(&normal);
    }
  }
  Invalidate(level);
  ownSections = false;
}

// ---- Single points ----

Vector3 GetSkinnedPoint(const LODShape &shape, int32_t level, const Array<Matrix4P> &matrices,
                        int32_t vertex) {
  LevelLock lock(&shape, level);
  const Shape *levelShape = lock.Get();
  if (levelShape == nullptr)
    return Vector3(0, 0, 0);
  const AutoArray<VertexBoneRef> *refs = BoneRefsOf(*levelShape);
  if (refs == nullptr)
    return Vector3(0, 0, 0);
  const VertexTableData &data = *levelShape->GetData();
  if (vertex < 0 || vertex >= data.positions.Size())
    return Vector3(0, 0, 0);
  const Vector3 &p = data.positions[vertex];
  if (vertex >= refs->Size())
    return p;
  const VertexBoneRef &ref = (*refs)[vertex];
  if (ref.count <= 0)
    return p;
  if (ref.count == 1) {
    const Matrix4P *m = MatrixOf(matrices, ref.bones[0][0]);
    return m != nullptr ? TransformPoint(*m, p) : p;
  }
  Vector3 sum(0, 0, 0);
  for (int32_t i = 0; i < ref.count && i < 4; i++) {
    const Matrix4P *m = MatrixOf(matrices, ref.bones[i][0]);
    sum += (m != nullptr ? TransformPoint(*m, p) : p) * (float(ref.bones[i][1]) * WeightScale);
  }
  return sum;
}

void SkinPointBySelection(Vector3 &point, const Shape &level, const Matrix4P &transform,
                          const BlendAnimInfo *factors, int32_t count, int32_t vertex) {
  if (vertex < 0)
    return;
  const AutoArray<VertexBoneRef> *refs = BoneRefsOf(level);
  if (refs == nullptr || vertex >= refs->Size())
    return;
  const VertexBoneRef &ref = (*refs)[vertex];
  if (ref.count <= 0)
    return;
  const AutoArray<int32_t> &toSkeleton = level.UsedBones();
  const Vector3 original = point;
  const Vector3 moved = TransformPoint(transform, original);
  Vector3 sum(0, 0, 0);
  for (int32_t i = 0; i < ref.count && i < 4; i++) {
    const uint8_t index = ref.bones[i][0];
    const float w = float(ref.bones[i][1]) * WeightScale;
    const int32_t bone = index != NoBone && index < toSkeleton.Size() ? toSkeleton[index] : -1;
    const BlendAnimInfo *match = nullptr;
    for (int32_t k = 0; bone >= 0 && k < count && match == nullptr; k++)
      if (factors[k].boneIndex == bone)
        match = &factors[k];
    if (match == nullptr) {
      sum += original * w;
      continue;
    }
    const float v = match->factor;
    sum += original * (w * (1 - v)) + moved * (w * v);
  }
  point = sum;
}

// ---- Proxies ----

void BindProxiesToBones(const Skeleton &skeleton, const LODShape &shape, int32_t level) {
  LevelLock lock(&shape, level);
  const Shape *levelShape = lock.Get();
  if (levelShape == nullptr)
    return;
  for (int32_t p = 0; p < levelShape->NProxies(); p++) {
    ProxyObject *proxy = levelShape->GetProxy(p);
    if (proxy == nullptr)
      continue;
    proxy->bone = -1;
    const int32_t own = proxy->selection;
    if (own < 0 || own >= levelShape->NNamedSel())
      continue;
    const IndexSelection &proxyPoints = levelShape->NamedSel(own).Vertices();
    for (int32_t b = skeleton.NBones() - 1; b >= 0; b--) {
      const int32_t selection = levelShape->FindNamedSelection(skeleton.GetBoneName(b).Data());
      if (selection < 0)
        continue;
      const NamedSelection &bonePoints = levelShape->NamedSel(selection);
      bool inside = true;
      for (int32_t i = 0; i < bonePoints.Size() && inside; i++)
        inside = proxyPoints.Contains(bonePoints[i]);
      if (!inside)
        continue;
      if (proxy->bone < 0)
        proxy->bone = b;
      else if (!skeleton.IsDiscrete())
        DebugLog("No weigting supported");
    }
  }
}

void ClearProxyBones(const Shape &level) {
  for (int32_t p = 0; p < level.NProxies(); p++)
    if (ProxyObject *proxy = level.GetProxy(p))
      proxy->bone = -1;
}
