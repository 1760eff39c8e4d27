#include "engine/shape/shape_ref.h"

#include "engine/engine.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"

namespace {

bool ShapesAlwaysResident() { return GEngine != nullptr && GEngine->ShapesAlwaysResident(); }

} // namespace

ShapeRef::ShapeRef(Shape *shape) { Attach(shape); }

ShapeRef::~ShapeRef() { Detach(); }

void ShapeRef::Attach(Shape *shape) {
  _shape = shape;
  if (shape != nullptr) {
    shape->AddRef();
    shape->SetOwner(this);
  }
}

void ShapeRef::Detach() {
  Shape *old = _shape;
  if (old == nullptr)
    return;
  _shape = nullptr;
  if (old->GetOwner() == this)
    old->SetOwner(nullptr);
  old->Release();
}

void ShapeRef::SetShape(Shape *shape) {
  if (shape == _shape)
    return;
  // The new level is held before the old one goes, so passing a level of the old one's
  // family never frees something still in use.
  if (shape != nullptr)
    shape->AddRef();
  Detach();
  _shape = shape;
  if (shape != nullptr)
    shape->SetOwner(this);
}

int32_t ShapeRef::GetVertexCount() const { return _shape ? _shape->NVertex() : 0; }

float ShapeRef::GetArea() const { return _shape ? _shape->TotalArea() : 0.0f; }

int32_t ShapeRef::GetFaceCount() const { return _shape ? _shape->NFaces() : 0; }

uint32_t ShapeRef::GetSpecialFlags() const { return _shape ? _shape->GetSpecialFlags() : 0; }

int32_t ShapeRef::GetOrHints() const { return _shape ? _shape->OrHints() : 0; }

uint32_t ShapeRef::GetColor() const { return _shape ? _shape->GetColor() : 0; }

bool ShapeRef::HasBoneList() const { return _shape != nullptr && _shape->UsedBones().Size() > 0; }

ShapeRefManaged::~ShapeRefManaged() { GetShapeBank()->RemoveLevel(this); }

void ShapeRefManaged::Lock() {
  if (ShapesAlwaysResident())
    return;
  if (_lockCount++ == 0)
    OnFirstLock();
}

void ShapeRefManaged::Unlock() {
  if (ShapesAlwaysResident())
    return;
  if (_lockCount-- == 1)
    OnLastUnlock();
}

bool ShapeRefManaged::IsLocked() const { return _lockCount > 0 || ShapesAlwaysResident(); }

void ShapeRefManaged::OnFirstLock() {
  GetShapeBank()->UseLevel(this);
  if (GetShape() == nullptr)
    Load();
}

void ShapeRefManaged::OnLastUnlock() { GetShapeBank()->AddLevel(this); }

ShapeRef *GetPermanentRef(Shape *shape) {
  if (shape == nullptr)
    return nullptr;
  if (shape->GetOwner() != nullptr)
    return shape->GetOwner();
  return new ShapeRefPermanent(shape);
}
