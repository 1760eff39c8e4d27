// The compressed transform of one bone in one keyframe (a 16-bit fixed-point quaternion whose
// length carries a uniform scale, and a position in 16-bit floats), its encoder, and the
// conversion of absolute bone matrices into parent-relative compressed transforms along a
// skeleton's hierarchy code. Plain values and functions without state; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/matrix3.h"
#include "engine/shape/skinning.h"

class Skeleton;

// 16-bit float: sign (bit 15), exponent (bits 10-14), mantissa (bits 0-9). The value 0 is 0.0;
// every other value is the float with the same sign, exponent + 112 and the mantissa shifted up
// by 13 bits (exponent 31 is an ordinary value: no infinities, not-a-numbers or subnormals).
class HalfFloat {
public:
  constexpr HalfFloat() = default;
  // Packs by truncation: magnitudes below 2^-15 give 0 (sign dropped); from 2^17 on "Overflow"
  // goes to the debug log and the result is the largest value of that sign.
  explicit HalfFloat(float value) : _bits(Pack(value)) {}
  static constexpr HalfFloat FromBits(uint16_t bits) {
    HalfFloat h;
    h._bits = bits;
    return h;
  }

  float Get() const;
  uint16_t Bits() const { return _bits; }
  static uint16_t Pack(float value);

private:
  uint16_t _bits = 0;
};
static_assert(sizeof(HalfFloat) == 2, "two bytes");

// One bone in one phase, 14 bytes as in memory and in binary keyframe files (little-endian):
// quaternion x, y, z, w as signed 16-bit values times 16384, then position x, y, z as HalfFloat.
struct BoneTransformCompressed {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t One = 16384;

  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  int16_t w = One;
  HalfFloat px;
  HalfFloat py;
  HalfFloat pz;

  void SetIdentity() { *this = BoneTransformCompressed(); }
  // The 3x3 part decoded (not normalised: a quaternion of squared length s gives s times a
  // rotation).
  Matrix3 GetOrientation() const;
  Vector3 GetPosition() const { return {px.Get(), py.Get(), pz.Get()}; }
  void SetPosition(const Vector3 &p) {
    px = HalfFloat(p.x);
    py = HalfFloat(p.y);
    pz = HalfFloat(p.z);
  }
  Matrix4P GetMatrix() const { return Matrix4P(GetOrientation(), GetPosition()); }
};
static_assert(sizeof(BoneTransformCompressed) == 14, "the format's 14 bytes");

// The identity transform (made by InitAnimationRTCache; playback's stand-in for unknown bones).
const BoneTransformCompressed &CompressedIdentity();
void InitCompressedIdentity();

// The quaternion of a pure rotation (largest-component method); the position is not touched.
void EncodeRotation(const Matrix3 &m, BoneTransformCompressed &out);
// The quaternion whose squared length is the matrix's uniform scale (scales below 4 fit).
void EncodeRotationScaled(const Matrix3 &m, BoneTransformCompressed &out);

// Converts one phase of absolute (model-space) matrices, one per known bone, into transforms
// relative to the nearest animated ancestor, walking the skeleton source's hierarchy code. A
// skeleton without a source leaves the transforms as they are; the walk stops at the code's end.
void EncodePhaseRelative(const Skeleton *skeleton, AutoArray<BoneTransformCompressed> &transforms,
                         const Matrix4P *absolute, int32_t absoluteCount,
                         const AutoArray<int32_t> &boneMap);

// For every skeleton bone the sub-skeleton indices (bone matrices) of one model level.
using SkeletonToSubSkeleton = AutoArray<AutoArray<int32_t>>;

// Applies T to the listed bones of a level's bone matrices: fully for factors above 0.99, else
// blended linearly over all twelve numbers; the result goes to every matrix of the bone. Bones
// outside the table, without matrices, or with indices beyond the matrices are skipped.
void TransformBoneMatrices(const SkeletonToSubSkeleton &skeletonToSubSkeleton, Matrix4P *matrices,
                           int32_t matrixCount, const Matrix4P &transform,
                           const BlendAnimInfo *list, int32_t count);
