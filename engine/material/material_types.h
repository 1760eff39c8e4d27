// Material types: the uses of one material file (as it is, in model space on terrain, with
// grass or road shaders). The bank keys materials by name and type; the type's conversion turns
// a loaded material into its variant. The normal and the road type live for the whole run
// (explicit init); the terrain makes its own model-space types. Main thread.
#pragma once

#include "core/containers/ref_count.h"
#include "core/math/vector3.h"

class TexMaterial;
class TexMaterialTypeGrassTerrain;
class TexMaterialTypeModelSpace;
class TexMaterialTypeNormal;
class TexMaterialTypeRoad;
class TexMaterialTypeSimpleTerrain;

class TexMaterialType : public RefCount {
public:
  // Double dispatch: each class answers true only for another of its own class (and equal
  // bases and offsets).
  virtual bool EqualsSimpleTerrain(const TexMaterialTypeSimpleTerrain *other) const {
    return (void)other, false;
  }
  virtual bool EqualsModelSpace(const TexMaterialTypeModelSpace *other) const {
    return (void)other, false;
  }
  virtual bool EqualsRoad(const TexMaterialTypeRoad *other) const { return (void)other, false; }
  virtual bool EqualsNormal(const TexMaterialTypeNormal *other) const { return (void)other, false; }
  virtual bool EqualsGrassTerrain(const TexMaterialTypeGrassTerrain *other) const {
    return (void)other, false;
  }
  virtual bool IsEqual(const TexMaterialType *other) const = 0;
  // Turns a loaded (or copied) material into this type's variant.
  virtual void Convert(TexMaterial *material) const = 0;
};

class TexMaterialTypeNormal : public TexMaterialType {
public:
  bool EqualsNormal(const TexMaterialTypeNormal *other) const override { return (void)other, true; }
  bool IsEqual(const TexMaterialType *other) const override { return other->EqualsNormal(this); }
  void Convert(TexMaterial *material) const override { (void)material; }
};

class TexMaterialTypeDerived : public TexMaterialType {
public:
  explicit TexMaterialTypeDerived(TexMaterialType *base) : _base(base) {}
  ~TexMaterialTypeDerived() override;
  const TexMaterialType *GetBase() const { return _base; }

protected:
  bool BasesEqual(const TexMaterialTypeDerived *other) const;

private:
  Ref<TexMaterialType> _base;
};

class TexMaterialTypeModelSpace : public TexMaterialTypeDerived {
public:
  TexMaterialTypeModelSpace(TexMaterialType *base, const Vector3 &offset)
      : TexMaterialTypeDerived(base), _offset(offset) {}
  const Vector3 &GetOffset() const { return _offset; }
  bool EqualsModelSpace(const TexMaterialTypeModelSpace *other) const override;
  bool IsEqual(const TexMaterialType *other) const override {
    return other->EqualsModelSpace(this);
  }
  // "WorldPos" generators become "Pos" generators translated by the offset.
  void Convert(TexMaterial *material) const override;

protected:
  bool SameOffsetAndBase(const TexMaterialTypeModelSpace *other) const;

private:
  Vector3 _offset;
};

class TexMaterialTypeSimpleTerrain : public TexMaterialTypeModelSpace {
public:
  using TexMaterialTypeModelSpace::TexMaterialTypeModelSpace;
  bool EqualsSimpleTerrain(const TexMaterialTypeSimpleTerrain *other) const override {
    return SameOffsetAndBase(other);
  }
  bool EqualsModelSpace(const TexMaterialTypeModelSpace *other) const override {
    return (void)other, false;
  }
  bool IsEqual(const TexMaterialType *other) const override {
    return other->EqualsSimpleTerrain(this);
  }
};

class TexMaterialTypeGrassTerrain : public TexMaterialTypeModelSpace {
public:
  using TexMaterialTypeModelSpace::TexMaterialTypeModelSpace;
  bool EqualsGrassTerrain(const TexMaterialTypeGrassTerrain *other) const override {
    return SameOffsetAndBase(other);
  }
  bool EqualsModelSpace(const TexMaterialTypeModelSpace *other) const override {
    return (void)other, false;
  }
  bool IsEqual(const TexMaterialType *other) const override {
    return other->EqualsGrassTerrain(this);
  }
  // Model space first, then the terrain shaders become their grass forms.
  void Convert(TexMaterial *material) const override;
};

class TexMaterialTypeRoad : public TexMaterialTypeDerived {
public:
  using TexMaterialTypeDerived::TexMaterialTypeDerived;
  bool EqualsRoad(const TexMaterialTypeRoad *other) const override { return BasesEqual(other); }
  bool IsEqual(const TexMaterialType *other) const override { return other->EqualsRoad(this); }
  // Road shaders with the flat normal, detail and specular stages they need.
  void Convert(TexMaterial *material) const override;
};

// The two types of the whole run; null before InitMaterialTypes and after ExitMaterialTypes.
TexMaterialType *NormalMaterialType();
TexMaterialType *RoadMaterialType();
// Engine start-up order: made once (a second call does nothing); exit releases them.
void InitMaterialTypes();
void ExitMaterialTypes();
