#include "landscape/landscape.h"

#include "engine/objects/object.h"

Landscape *GLandscape = nullptr;

Landscape::Landscape(Engine *engine, World *world, int32_t flags) {
  (void)engine, (void)world, (void)flags;
  SetObjectLandscape(this);
}

Landscape::~Landscape() {
  if (GLandscape == this)
    GLandscape = nullptr;
  if (GetObjectLandscape() == this)
    SetObjectLandscape(nullptr);
}

void Landscape::MoveObjectTransform(Object &object, const Matrix4P &transform) {
  object.SetTransform(transform);
}

void Landscape::MoveObjectPosition(Object &object, const Vector3 &position) {
  object.SetPosition(position);
}
