#include "engine/shape/proxy_object.h"

ProxyObject::~ProxyObject() = default;

void ProxyObject::SetTransform(const Matrix4P &newTransform) {
  transform = newTransform;
  invTransform.SetInverseGeneral(newTransform);
}
