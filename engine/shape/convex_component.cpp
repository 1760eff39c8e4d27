#include "engine/shape/convex_component.h"

#include "engine/texture.h"

ConvexComponent::ConvexComponent() = default;

ConvexComponent::ConvexComponent(int32_t number) : number(number) {}

ConvexComponent::~ConvexComponent() { SetTexture(nullptr); }

void ConvexComponent::SetTexture(Texture *texture) {
  if (texture)
    texture->AddRef();
  if (_texture)
    _texture->Release();
  _texture = texture;
}

void ConvexComponent::TurnHalfAround() {
  const Vector3 oldMin = minPoint;
  const Vector3 oldMax = maxPoint;
  minPoint = Vector3(-oldMax.x, oldMin.y, -oldMax.z);
  maxPoint = Vector3(-oldMin.x, oldMax.y, -oldMin.z);
  center = Vector3(-center.x, center.y, -center.z);
  rectCenter = Vector3(-rectCenter.x, rectCenter.y, -rectCenter.z);
}

ConvexComponents::~ConvexComponents() = default;
