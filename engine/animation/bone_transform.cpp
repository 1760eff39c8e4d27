#include "engine/animation/bone_transform.h"

#include <immintrin.h>

#include <bit>
#include <cmath>

#include "core/log/frame_functions.h"
#include "core/math/scalar_math.h"
#include "engine/shape/skeleton.h"

namespace {

BoneTransformCompressed Identity;

// Nearest integer, ties to even (the processor's default rounding, one instruction). Values
// outside the 32-bit range and not-a-numbers from damaged files give 0x80000000, whose low 16
// bits are 0.
inline int32_t RoundToInt(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// Only the low 16 bits are kept, as the format does.
int16_t Low16(int32_t value) { return int16_t(uint16_t(uint32_t(value) & 0xFFFF)); }

} // namespace

float HalfFloat::Get() const {
  if (_bits == 0)
    return 0.0f;
  const uint32_t sign = uint32_t(_bits & 0x8000) << 16;
  const uint32_t exponent = (uint32_t(_bits >> 10) & 0x1F) + 112;
  const uint32_t mantissa = uint32_t(_bits & 0x3FF) << 13;
  return std::bit_cast<float>(sign | exponent << 23 | mantissa);
}

uint16_t HalfFloat::Pack(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int32_t e8 = int32_t((bits >> 23) & 0xFF);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  if (e8 - 112 <= 0)
    return 0;
  if (e8 >= 144) {
    DebugLog("Overflow");
    return uint16_t(sign | 0x7FFF);
  }
  return uint16_t(sign | uint32_t(e8 - 112) << 10 | (bits & 0x7FFFFF) >> 13);
}

Matrix3 BoneTransformCompressed::GetOrientation() const {
  constexpr float Scale = 1.0f / One;
  const float qx = x * Scale, qy = y * Scale, qz = z * Scale, qw = w * Scale;
  const float xx = qx * qx, yy = qy * qy, zz = qz * qz, ww = qw * qw;
  const float xy = 2 * qx * qy, xz = 2 * qx * qz, yz = 2 * qy * qz;
  const float wx = 2 * qw * qx, wy = 2 * qw * qy, wz = 2 * qw * qz;
  return Matrix3(Vector3(ww + xx - yy - zz, xy - wz, xz + wy),
                 Vector3(xy + wz, ww - xx + yy - zz, yz - wx),
                 Vector3(xz - wy, yz + wx, ww - xx - yy + zz));
}

const BoneTransformCompressed &CompressedIdentity() { return Identity; }

void InitCompressedIdentity() { Identity.SetIdentity(); }

void EncodeRotation(const Matrix3 &m, BoneTransformCompressed &out) {
  // V_c[r] is element (row r, column c).
  auto v = [&m](int c, int r) { return m.Get(r, c); };
  float q[4]; // x, y, z, w
  const float t = v(0, 0) + v(1, 1) + v(2, 2);
  if (t > 0) {
    const float r = std::sqrt(t + 1);
    const float f = 0.5f / r;
    q[3] = r / 2;
    q[0] = (v(2, 1) - v(1, 2)) * f;
    q[1] = (v(0, 2) - v(2, 0)) * f;
    q[2] = (v(1, 0) - v(0, 1)) * f;
  } else {
    int i = v(0, 0) < v(1, 1) ? 1 : 0;
    if (v(2, 2) > v(i, i))
      i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = std::sqrt(v(i, i) - v(j, j) - v(k, k) + 1);
    const float f = r == 0 ? 0.0f : 0.5f / r;
    q[i] = r / 2;
    q[3] = (v(k, j) - v(j, k)) * f;
    q[j] = (v(j, i) + v(i, j)) * f;
    q[k] = (v(k, i) + v(i, k)) * f;
  }
  out.x = Low16(RoundToInt(q[0] * BoneTransformCompressed::One));
  out.y = Low16(RoundToInt(q[1] * BoneTransformCompressed::One));
  out.z = Low16(RoundToInt(q[2] * BoneTransformCompressed::One));
  out.w = Low16(RoundToInt(q[3] * BoneTransformCompressed::One));
}

void EncodeRotationScaled(const Matrix3 &m, BoneTransformCompressed &out) {
  const float s2 = m.ScaleSquared();
  // A degenerate (or damaged, non-finite) matrix has no rotation to keep: the zero quaternion.
  if (!(s2 > 0) || !std::isfinite(s2)) {
    out.x = out.y = out.z = out.w = 0;
    return;
  }
  const float g = InvSqrt(s2);
  Matrix3 unit;
  m.MultiplyByFloat(g, unit);
  EncodeRotation(unit, out);
  const float e = std::sqrt(s2 * g);
  out.x = Low16(RoundToInt(e * out.x));
  out.y = Low16(RoundToInt(e * out.y));
  out.z = Low16(RoundToInt(e * out.z));
  out.w = Low16(RoundToInt(e * out.w));
}

void EncodePhaseRelative(const Skeleton *skeleton, AutoArray<BoneTransformCompressed> &transforms,
                         const Matrix4P *absolute, int32_t absoluteCount,
                         const AutoArray<int32_t> &boneMap) {
  const SkeletonSource *source = skeleton ? skeleton->GetSource() : nullptr;
  if (source == nullptr)
    return;
  const AutoArray<uint8_t> &code = source->GetHierarchy();
  if (code.Size() == 0 || code[0] == 0)
    return;
  // Depth-first walk with an explicit stack: each frame holds the children still to visit and
  // the matrix they are relative to. Every push consumes a code byte, so the stack never holds
  // more frames than the code has bytes.
  struct Frame {
    int32_t remaining;
    Matrix4P parent;
  };
  AutoArray<Frame> stack;
  stack.Add(Frame{code[0], Matrix4PIdentity});
  int32_t p = 1;
  while (stack.Size() > 0) {
    Frame &top = stack[stack.Size() - 1];
    if (top.remaining == 0) {
      stack.DeleteLast();
      continue;
    }
    --top.remaining;
    if (p >= code.Size())
      break;
    const Matrix4P parent = top.parent;
    const int32_t bone = p - 1;
    const int32_t k = bone < boneMap.Size() ? boneMap[bone] : -1;
    Matrix4P childParent = parent;
    if (k >= 0 && k < transforms.Size() && k < absoluteCount) {
      Matrix4P inverse;
      inverse.SetInverseGeneral(parent);
      const Matrix4P local = inverse * absolute[k];
      EncodeRotationScaled(local.Orientation(), transforms[k]);
      transforms[k].SetPosition(local.Position());
      childParent = absolute[k];
    }
    const int32_t children = code[p];
    ++p;
    stack.Add(Frame{children, childParent});
  }
}

void TransformBoneMatrices(const SkeletonToSubSkeleton &skeletonToSubSkeleton, Matrix4P *matrices,
                           int32_t matrixCount, const Matrix4P &transform,
                           const BlendAnimInfo *list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bone = list[i].boneIndex;
    if (bone < 0 || bone >= skeletonToSubSkeleton.Size())
      continue;
    const AutoArray<int32_t> &indices = skeletonToSubSkeleton[bone];
    if (indices.Size() == 0 || indices[0] < 0 || indices[0] >= matrixCount)
      continue;
    Matrix4P &m = matrices[indices[0]];
    const Matrix4P moved = transform * m;
    const float c = list[i].factor;
    if (c > 0.99f) {
      m = moved;
    } else {
      Matrix4P blended;
      blended.SetMultiplyByFloat(m, 1 - c);
      blended.AddMultiplied(moved, c);
      m = blended;
    }
    for (int32_t j = 1; j < indices.Size(); ++j) {
      if (indices[j] >= 0 && indices[j] < matrixCount)
        matrices[indices[j]] = m;
    }
  }
}
