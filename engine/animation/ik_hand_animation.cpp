#include "engine/animation/ik_hand_animation.h"

#include <cmath>
#include <string>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/containers/shared_string.h"
#include "engine/animation/animation_rt.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"

namespace {

// The smallest normal float: lengths of vectors at most this squared count as 0.
constexpr float SmallestNormal = 1.1754944e-38f;
// Below this share of the upper arm the current elbow is taken as straight.
constexpr float StraightArmShare = 0.17f;

float Length(const Vector3 &v) {
  const float square = v.SquareSize();
  return square > SmallestNormal ? std::sqrt(square) : 0;
}

// The vector without its component along the unit direction.
Vector3 WithoutComponent(const Vector3 &v, const Vector3 &direction) {
  return v - direction * v.Dot(direction);
}

// new x f + old x (1 - f), element by element; the new matrix alone when f >= 1.
Matrix4P Blend(const Matrix4P &solved, const Matrix4P &old, float f) {
  if (f >= 1)
    return solved;
  Matrix4P result;
  result.SetMultiplyByFloat(solved, f);
  result.AddMultiplied(old, 1 - f);
  return result;
}

Matrix4P Frame(const Vector3 &direction, const Vector3 &up, const Vector3 &origin) {
  Matrix4P frame;
  frame.SetDirectionAndUp(direction, up);
  frame.SetPosition(origin);
  return frame;
}

void WriteBone(Array<Matrix4P> &matrices, const AutoArray<int32_t> &indices,
               const Matrix4P &value) {
  for (int32_t index : indices)
    if (index >= 0 && index < matrices.Size())
      matrices[index] = value;
}

int32_t BoneOf(const LODShape &shape, const char *name) {
  return shape.FindBone(LowerCaseShared(name));
}

// Appends the (bone, factor) pairs of an array entry; answers the number of pairs. Pairs may be
// written flat ("bone", factor, ...) or as arrays of two.
int32_t ReadPairs(const LODShape &shape, const ParamEntry &entry, AutoArray<int32_t> &bones,
                  AutoArray<float> &factors) {
  if (!entry.IsArray())
    return 0;
  int32_t pairs = 0;
  const int32_t size = entry.GetSize();
  for (int32_t i = 0; i < size;) {
    const IParamArrayValue &item = entry[i];
    if (item.IsArrayValue()) {
      const int32_t inner = item.GetSize();
      bones.Add(inner > 0 ? BoneOf(shape, item[0]->GetValue().Data()) : -1);
      factors.Add(inner > 1 ? item[1]->GetFloat() : 0.0f);
      ++i;
    } else {
      bones.Add(BoneOf(shape, item.GetValue().Data()));
      factors.Add(i + 1 < size ? entry[i + 1].GetFloat() : 0.0f);
      i += 2;
    }
    ++pairs;
  }
  return pairs;
}

} // namespace

const AutoArray<int32_t> *BoneMatrixIndices(const Shape &level, int32_t bone, int32_t matrixCount) {
  const AutoArray<AutoArray<int32_t>> &lists = level.BoneSubSkeletons();
  if (bone < 0 || bone >= lists.Size() || lists[bone].Size() == 0)
    return nullptr;
  const int32_t first = lists[bone][0];
  return first >= 0 && first < matrixCount ? &lists[bone] : nullptr;
}

IKAnimationParam::~IKAnimationParam() = default;

AnimationRTIKParam::AnimationRTIKParam(AnimationRT *animation, int32_t referenceBone)
    : _animation(animation), _referenceBone(referenceBone) {}

AnimationRTIKParam::~AnimationRTIKParam() = default;

Matrix4P AnimationRTIKParam::GetTarget(const Array<Matrix4P> &matrices, const Shape &level,
                                       int32_t wristBone) {
  const AutoArray<int32_t> *reference = BoneMatrixIndices(level, _referenceBone, matrices.Size());
  if (reference == nullptr || _animation.IsNull())
    return Matrix4PIdentity;
  Matrix4P inverse;
  inverse.SetInverseGeneral(_animation->GetBoneTransform(0, _referenceBone));
  return matrices[(*reference)[0]] * inverse * _animation->GetBoneTransform(0, wristBone);
}

void AnimationRTIKParam::ApplyHand(Array<Matrix4P> &matrices, const Shape &level,
                                   const Matrix4P &target, int32_t wristBone,
                                   const AutoArray<int32_t> &handBones, float factor) {
  if (_animation.IsNull())
    return;
  Matrix4P inverse;
  inverse.SetInverseGeneral(_animation->GetBoneTransform(0, wristBone));
  const Matrix4P relative = target * inverse;
  for (int32_t bone : handBones) {
    const AutoArray<int32_t> *indices = BoneMatrixIndices(level, bone, matrices.Size());
    if (indices == nullptr)
      continue;
    const Matrix4P pose = relative * _animation->GetBoneTransform(0, bone);
    WriteBone(matrices, *indices, Blend(pose, matrices[(*indices)[0]], factor));
  }
}

IKHandAnimation::IKHandAnimation() = default;
IKHandAnimation::~IKHandAnimation() = default;

void IKHandAnimation::Load(const LODShape &shape, int32_t side, const ParamEntry &cls) {
  const std::string prefix = side == 0 ? "left" : "right";
  _armBones.Clear();
  _twistFactors.Clear();
  _handBones.Clear();
  // A missing key is reported by the configuration ("No entry '%s'.") and reads as absent.
  auto entry = [&cls, &prefix](const char *key) {
    const std::string name = prefix + key;
    ParamEntryRef found = cls.FindEntry(name.c_str());
    if (found.IsNull())
      (void)(cls >> name.c_str());
    return found;
  };
  auto boneNamed = [&shape](const ParamEntryRef &name) {
    return name.NotNull() ? BoneOf(shape, name->GetValue().Data()) : -1;
  };
  AutoArray<float> factors;
  int32_t toElbow = 0;
  if (const ParamEntryRef pairs = entry("ArmToElbow"); pairs.NotNull())
    toElbow = ReadPairs(shape, *pairs, _armBones, factors);
  if (const ParamEntryRef pairs = entry("ArmFromElbow"); pairs.NotNull())
    ReadPairs(shape, *pairs, _armBones, factors);
  if (const ParamEntryRef hand = entry("Hand"); hand.NotNull() && hand->IsArray())
    for (int32_t i = 0; i < hand->GetSize(); ++i)
      _handBones.Add(BoneOf(shape, (*hand)[i].GetValue().Data()));
  _wristBone = boneNamed(entry("Wrist"));
  _shoulderBone = boneNamed(entry("Shoulder"));
  if (_shoulderBone < 0 || _wristBone < 0) {
    _twistFactors = factors;
    _elbowIndex = toElbow - 1;
    return;
  }
  // Shoulder, elbow, a point giving the pole with the elbow, wrist; missing ones read as zero.
  Vector3 points[4] = {};
  const ParamEntryRef names = entry("ArmPoints");
  if (names.NotNull() && names->IsArray()) {
    const int32_t count = names->GetSize() < 4 ? names->GetSize() : 4;
    for (int32_t i = 0; i < count; ++i)
      points[i] = shape.NamedPoint(shape.MemoryLevel(), (*names)[i].GetValue().Data());
  }
  Init(points[0], points[1], points[3], (points[2] - points[1]).Normalized(), toElbow - 1, factors);
}

void IKHandAnimation::Init(const Vector3 &shoulder, const Vector3 &elbow, const Vector3 &wrist,
                           const Vector3 &pole, int32_t elbowIndex,
                           const AutoArray<float> &factors) {
  _shoulderPoint = shoulder;
  _elbowPoint = elbow;
  _wristPoint = wrist;
  _elbowPole = pole;
  _elbowIndex = elbowIndex;
  _twistFactors = factors;
  _upperArmInverse.SetInverseRotation(Frame(elbow - shoulder, pole, shoulder));
  _forearmInverse.SetInverseRotation(Frame(wrist - elbow, pole, elbow));
  _upperArmLength = Length(elbow - shoulder);
  _forearmLength = Length(wrist - elbow);
}

void IKHandAnimation::Apply(Array<Matrix4P> &matrices, const LODShape &shape, int32_t level,
                            float factor, IKAnimationParam &parameter) const {
  const Shape *levelShape =
      level >= 0 && level < shape.NLevels() ? shape.LevelShape(level) : nullptr;
  if (levelShape == nullptr || _armBones.Size() == 0)
    return;
  const int32_t count = matrices.Size();
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 16>> arm;
  for (int32_t bone : _armBones) {
    const AutoArray<int32_t> *indices = BoneMatrixIndices(*levelShape, bone, count);
    if (indices == nullptr)
      return;
    arm.Add(matrices[(*indices)[0]]);
  }
  const AutoArray<int32_t> *shoulder = BoneMatrixIndices(*levelShape, _shoulderBone, count);
  const AutoArray<int32_t> *wrist = BoneMatrixIndices(*levelShape, _wristBone, count);
  if (shoulder == nullptr)
    return;
  const Matrix4P target = parameter.GetTarget(matrices, *levelShape, _wristBone);
  Solve(arm, matrices[(*shoulder)[0]], target, factor);
  for (int32_t i = 0; i < _armBones.Size(); ++i)
    WriteBone(matrices, *BoneMatrixIndices(*levelShape, _armBones[i], count), arm[i]);
  if (wrist != nullptr)
    WriteBone(matrices, *wrist, Blend(target, matrices[(*wrist)[0]], factor));
  const AutoArray<int32_t> hand = _handBones;
  parameter.ApplyHand(matrices, *levelShape, target, _wristBone, hand, factor);
}

void IKHandAnimation::Solve(Array<Matrix4P> &arm, const Matrix4P &shoulder, const Matrix4P &target,
                            float factor) const {
  const int32_t last = arm.Size() - 1;
  if (last < 0 || _elbowIndex < 0 || _elbowIndex > last)
    return;
  const Vector3 s = shoulder.FastTransform(_shoulderPoint);
  const Vector3 t = target.FastTransform(_wristPoint);
  const float d = Length(t - s);
  if (!(d >= 1e-6f) || !std::isfinite(d))
    return;
  const Vector3 d1 = (arm[last].FastTransform(_wristPoint) - s).Normalized();
  const Vector3 d2 = (t - s).Normalized();

  // The side the elbow bends to: the current elbow's, or against the pole of a straight arm.
  const Matrix4P &elbowBone = arm[_elbowIndex];
  Vector3 u = WithoutComponent(s - elbowBone.FastTransform(_elbowPoint), d1);
  if (Length(u) < StraightArmShare * _upperArmLength)
    u = WithoutComponent(elbowBone.Rotate(_elbowPole), d1);
  u.Normalize();
  // Swing it with the arm from the current wrist direction to the target's.
  Vector3 c = d1.Cross(d2);
  if (c.SquareSize() >= 0.0001f) {
    c.Normalize();
    const Matrix3 from(c.Cross(d1), c, d1);
    const Matrix3 to(c.Cross(d2), c, d2);
    Matrix3 fromTransposed;
    fromTransposed.SetTranspose(from);
    u = to * (fromTransposed * u);
  }
  // The elbow by the law of cosines.
  const float upper = _upperArmLength;
  float m = (d * d + upper * upper - _forearmLength * _forearmLength) / (2 * d);
  if (upper < m + 0.0001f)
    m = upper - 0.0001f * d;
  const float square = upper * upper - m * m;
  const float n = square > 0 ? std::sqrt(square) : 0;
  const Vector3 elbow = s + d2 * m - u * n;

  // The twist factors spread the roll from the shoulder's pole to the hand target's.
  const Vector3 shoulderPole = arm[0].Rotate(_elbowPole);
  const Vector3 handPole = target.Rotate(_elbowPole);
  for (int32_t i = 0; i <= last; ++i) {
    const float k = i < _twistFactors.Size() ? _twistFactors[i] : 0.0f;
    const Matrix4P solved =
        i <= _elbowIndex ? Frame(elbow - s, u * k + shoulderPole * (1 - k), s) * _upperArmInverse
                         : Frame(t - elbow, handPole * k + u * (1 - k), elbow) * _forearmInverse;
    arm[i] = Blend(solved, arm[i], factor);
  }
}
