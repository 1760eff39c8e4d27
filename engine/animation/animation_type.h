// Configured model animations: the types a model's "Animations" class declares (rotations,
// translations, the free screw motion "direct" and hiding), created from the configuration and
// evaluated from one source value into the transform of the animated part of a level. Shared
// by reference count. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/animation/animation_base.h"

class LODShape;
class ParamEntry;
class SerializeBinStream;
struct EnumName;

// How a source value outside [minValue, maxValue] is brought back.
enum class AnimationAddress : int32_t { Clamp = 0, Loop = 1, Mirror = 2 };

// "Clamp", "Loop", "Mirror" in that order.
const EnumName *GetAnimationAddressNames();

class AnimationType : public RefCount {
public:
  enum class TypeId : int32_t {
    Rotation = 0,
    RotationX = 1,
    RotationY = 2,
    RotationZ = 3,
    Translation = 4,
    TranslationX = 5,
    TranslationY = 6,
    TranslationZ = 7,
    Direct = 8,
    Hide = 9,
  };

  // A new type from the animation's class, or null: "disabled" without a message, an unknown
  // "type" with "Unknown animation type %s".
  static Ref<AnimationType> CreateFromConfig(const ParamEntry &cls, LODShape *shape);
  // The empty type of the id read from the stream, or null after "Unknown animation type %d".
  static Ref<AnimationType> CreateFromStream(SerializeBinStream &stream);

  // Reads the common keys; every class first calls its base.
  virtual void Load(const ParamEntry &cls, LODShape *shape);
  virtual void InitLevel(LODShape *shape, int level) = 0;
  virtual void DeinitLevel(LODShape *shape, int level) = 0;
  virtual size_t GetSize() const = 0;
  virtual int32_t GetSelection(int level) const = 0;
  virtual Matrix4P GetTransform(int level, float value) const = 0;
  // Writes "No center supported" and answers zero.
  virtual Vector3 GetCenter(int level) const;
  virtual Vector3 GetCenter() const;
  // The type record of the binary model form: the type id (written here, read by
  // CreateFromStream), name, source, phases, range, address, then each class's own fields.
  virtual void SerializeBin(SerializeBinStream &stream);
  // The per-level record of the embedded animation.
  virtual void SerializeBinLevel(SerializeBinStream &stream, int level) = 0;
  virtual TypeId GetTypeId() const = 0;
  virtual void TurnHalfAround(const LODShape *shape) = 0;

  // The source value addressed, clamped to the phases and mapped from [minValue, maxValue]
  // onto [y0, y1] with the ends held.
  float MapSourceValue(float value, float y0, float y1) const;

  RefString name;
  RefString source;
  float phaseBeg = 0;
  float phaseEnd = 1;
  float minValue = 0;
  float maxValue = 1;
  AnimationAddress sourceAddress = AnimationAddress::Clamp;
};

class AnimationRotationType : public AnimationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  void InitLevel(LODShape *shape, int level) override;
  void DeinitLevel(LODShape *, int) override {}
  size_t GetSize() const override { return sizeof(*this); }
  int32_t GetSelection(int level) const override { return rotation.GetSelection(level); }
  Matrix4P GetTransform(int level, float value) const override;
  Vector3 GetCenter(int level) const override { return rotation.GetCenter(level); }
  Vector3 GetCenter() const override { return rotation.GetCenter(); }
  TypeId GetTypeId() const override { return TypeId::Rotation; }
  void TurnHalfAround(const LODShape *shape) override { rotation.TurnHalfAround(shape); }
  void SerializeBin(SerializeBinStream &stream) override;
  void SerializeBinLevel(SerializeBinStream &stream, int level) override {
    rotation.SerializeBinLevel(stream, level);
  }

  AnimationRotation rotation;
  float angle0 = 0;
  float angle1 = 0;

protected:
  // "selection" (required) and "memory" (default true).
  void LoadSelection(const ParamEntry &cls, RefString &selectionName, bool &memory);
};

class AnimationRotationAxisAlignedBaseType : public AnimationRotationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  TypeId GetTypeId() const override = 0;
};

template <void (AnimationRotation::*Rotate)(Matrix4P &, float, int) const, AnimationType::TypeId Id>
class AnimationRotationAxisAlignedType : public AnimationRotationAxisAlignedBaseType {
public:
  Matrix4P GetTransform(int level, float value) const override {
    Matrix4P result;
    if (rotation.GetSelection(level) < 0) {
      result.SetIdentity();
      return result;
    }
    (rotation.*Rotate)(result, MapSourceValue(value, angle0, angle1), level);
    return result;
  }
  TypeId GetTypeId() const override { return Id; }
  size_t GetSize() const override { return sizeof(*this); }
};

class AnimationRotationXType
    : public AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationX,
                                              AnimationType::TypeId::RotationX> {};
class AnimationRotationYType
    : public AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationY,
                                              AnimationType::TypeId::RotationY> {};
class AnimationRotationZType
    : public AnimationRotationAxisAlignedType<&AnimationRotation::GetRotationZ,
                                              AnimationType::TypeId::RotationZ> {};

class AnimationTranslationType : public AnimationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  void InitLevel(LODShape *shape, int level) override;
  void DeinitLevel(LODShape *, int) override {}
  size_t GetSize() const override { return sizeof(*this); }
  int32_t GetSelection(int level) const override { return translation.GetSelection(level); }
  Matrix4P GetTransform(int level, float value) const override;
  Vector3 GetCenter(int level) const override { return translation.GetCenter(level); }
  Vector3 GetCenter() const override { return translation.GetCenter(); }
  TypeId GetTypeId() const override { return TypeId::Translation; }
  void TurnHalfAround(const LODShape *shape) override { translation.TurnHalfAround(shape); }
  void SerializeBin(SerializeBinStream &stream) override;
  void SerializeBinLevel(SerializeBinStream &stream, int level) override {
    translation.SerializeBinLevel(stream, level);
  }

  AnimationTranslation translation;
  float offset0 = 0;
  float offset1 = 0;

protected:
  void LoadSelection(const ParamEntry &cls, RefString &selectionName, bool &memory);
};

class AnimationTranslationAxisAlignedBaseType : public AnimationTranslationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  TypeId GetTypeId() const override = 0;
};

template <void (AnimationTranslation::*Move)(Matrix4P &, float, int) const,
          AnimationType::TypeId Id>
class AnimationTranslationAxisAlignedType : public AnimationTranslationAxisAlignedBaseType {
public:
  // Moves by the addressed and clamped source value itself; the level is not consulted.
  Matrix4P GetTransform(int level, float value) const override {
    Matrix4P result;
    (translation.*Move)(result, MapSourceValue(value, minValue, maxValue), level);
    return result;
  }
  TypeId GetTypeId() const override { return Id; }
  size_t GetSize() const override { return sizeof(*this); }
};

class AnimationTranslationXType
    : public AnimationTranslationAxisAlignedType<&AnimationTranslation::GetTranslationX,
                                                 AnimationType::TypeId::TranslationX> {};
class AnimationTranslationYType
    : public AnimationTranslationAxisAlignedType<&AnimationTranslation::GetTranslationY,
                                                 AnimationType::TypeId::TranslationY> {};
class AnimationTranslationZType
    : public AnimationTranslationAxisAlignedType<&AnimationTranslation::GetTranslationZ,
                                                 AnimationType::TypeId::TranslationZ> {};

// "direct": a screw motion about a free axis.
class AnimationGenericType : public AnimationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  // Binds the named part in the level.
  void InitLevel(LODShape *shape, int level) override;
  void DeinitLevel(LODShape *, int) override {}
  size_t GetSize() const override { return sizeof(*this); }
  int32_t GetSelection(int level) const override { return animation.GetSelection(level); }
  Matrix4P GetTransform(int level, float value) const override;
  // Write "No center for generic matrix animation" and answer zero.
  Vector3 GetCenter(int level) const override;
  Vector3 GetCenter() const override;
  TypeId GetTypeId() const override { return TypeId::Direct; }
  void TurnHalfAround(const LODShape *shape) override;
  void SerializeBin(SerializeBinStream &stream) override;
  void SerializeBinLevel(SerializeBinStream &stream, int level) override {
    animation.SerializeBinLevel(stream, level);
  }

  Animation animation;
  Vector3 axisPos{0, 0, 0};
  Vector3 axisDir{0, 0, 0};
  float angle = 0;
  float axisOffset = 0;
};

class AnimationHideType : public AnimationType {
public:
  void Load(const ParamEntry &cls, LODShape *shape) override;
  // Binds the named part in the level.
  void InitLevel(LODShape *shape, int level) override;
  void DeinitLevel(LODShape *, int) override {}
  size_t GetSize() const override { return sizeof(*this); }
  int32_t GetSelection(int level) const override { return animation.GetSelection(level); }
  Matrix4P GetTransform(int level, float value) const override;
  TypeId GetTypeId() const override { return TypeId::Hide; }
  void TurnHalfAround(const LODShape *) override {}
  void SerializeBin(SerializeBinStream &stream) override;
  void SerializeBinLevel(SerializeBinStream &stream, int level) override {
    animation.SerializeBinLevel(stream, level);
  }

  float hideValue = 0;
  Animation animation;
};
