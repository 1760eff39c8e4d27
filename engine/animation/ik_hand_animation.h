// Arm inverse kinematics of soldiers: `IKHandAnimation` bends one arm's bone matrices so that the
// wrist reaches a target while the shoulder stays, then places the hand's bones; the target and
// the hand pose come from an `IKAnimationParam` (here: the first phase of a keyframe animation
// relative to a reference bone). One per arm of a soldier type. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"

class AnimationRT;
class LODShape;
class ParamEntry;
class Shape;

// The target of the wrist and the pose of the hand. Bone matrices: one per sub-skeleton index
// of the level; a skeleton bone reaches its matrices through the level's sub-skeleton lists.
class IKAnimationParam {
public:
  virtual ~IKAnimationParam();
  // The wrist's target transform in model space.
  virtual Matrix4P GetTarget(const Array<Matrix4P> &matrices, const Shape &level,
                             int32_t wristBone) = 0;
  // Places the hand bones for the target, blended with the current pose by factor (0..1).
  virtual void ApplyHand(Array<Matrix4P> &matrices, const Shape &level, const Matrix4P &target,
                         int32_t wristBone, const AutoArray<int32_t> &handBones, float factor) = 0;
};

// Target and hand pose from phase 0 of a keyframe animation attached to a reference bone.
class AnimationRTIKParam : public IKAnimationParam {
public:
  AnimationRTIKParam(AnimationRT *animation, int32_t referenceBone);
  ~AnimationRTIKParam() override;

  // The identity when the reference bone has no matrix in the level.
  Matrix4P GetTarget(const Array<Matrix4P> &matrices, const Shape &level,
                     int32_t wristBone) override;
  void ApplyHand(Array<Matrix4P> &matrices, const Shape &level, const Matrix4P &target,
                 int32_t wristBone, const AutoArray<int32_t> &handBones, float factor) override;

private:
  Ref<AnimationRT> _animation;
  int32_t _referenceBone;
};

class IKHandAnimation {
public:
  IKHandAnimation();
  ~IKHandAnimation();

  // Reads one arm (side 0 left, 1 right) from the soldier type's class: bones by lower-cased
  // name in the shape's skeleton (-1 unknown), the arm points from the memory level when both
  // shoulder and wrist are known. A second Load replaces the first.
  void Load(const LODShape &shape, int32_t side, const ParamEntry &cls);
  // Rest geometry of the arm: points in model space, the pole direction, the index of the last
  // upper-arm bone and one twist factor per arm bone.
  void Init(const Vector3 &shoulder, const Vector3 &elbow, const Vector3 &wrist,
            const Vector3 &pole, int32_t elbowIndex, const AutoArray<float> &factors);
  // Solves the arm of the level's matrices towards the parameter's target, blended by factor;
  // nothing when any arm bone has no matrix.
  void Apply(Array<Matrix4P> &matrices, const LODShape &shape, int32_t level, float factor,
             IKAnimationParam &parameter) const;
  // The two-bone solution on the arm's current matrices (upper-arm bones, then forearm bones)
  // with the shoulder bone's matrix and the wrist target; unchanged when the target is at the
  // shoulder (closer than 1e-6) or not finite.
  void Solve(Array<Matrix4P> &arm, const Matrix4P &shoulder, const Matrix4P &target,
             float factor) const;

  const AutoArray<int32_t> &ArmBones() const { return _armBones; }
  const AutoArray<float> &TwistFactors() const { return _twistFactors; }
  const AutoArray<int32_t> &HandBones() const { return _handBones; }
  int32_t WristBone() const { return _wristBone; }
  int32_t ShoulderBone() const { return _shoulderBone; }
  int32_t ElbowIndex() const { return _elbowIndex; }
  float UpperArmLength() const { return _upperArmLength; }
  float ForearmLength() const { return _forearmLength; }
  const Vector3 &ShoulderPoint() const { return _shoulderPoint; }
  const Vector3 &ElbowPoint() const { return _elbowPoint; }
  const Vector3 &WristPoint() const { return _wristPoint; }
  const Vector3 &ElbowPole() const { return _elbowPole; }

private:
  float _upperArmLength = 0;
  float _forearmLength = 0;
  Vector3 _shoulderPoint{0, 0, 0};
  Vector3 _elbowPoint{0, 0, 0};
  Vector3 _wristPoint{0, 0, 0};
  Vector3 _elbowPole{0, 0, 0};
  int32_t _elbowIndex = -1;
  AutoArray<float> _twistFactors;
  Matrix4P _upperArmInverse;
  Matrix4P _forearmInverse;
  AutoArray<int32_t> _armBones;
  int32_t _wristBone = -1;
  int32_t _shoulderBone = -1;
  AutoArray<int32_t> _handBones;
};

// The matrices of a skeleton bone in a level: its sub-skeleton indices, or null when the bone
// has none within the matrices.
const AutoArray<int32_t> *BoneMatrixIndices(const Shape &level, int32_t bone, int32_t matrixCount);
