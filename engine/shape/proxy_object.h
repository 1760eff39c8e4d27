// One proxy of a model level: a place where another model is put when the level is used (a
// crew member, a weapon, a part). Shared by counted references from its level's list; main
// thread or the loader thread that builds the level.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "core/math/matrix3.h"

class ProxyObject : public RefCount {
public:
  ProxyObject() = default;
  // Takes every field.
  ProxyObject(const ProxyObject &other) = default;
  ProxyObject &operator=(const ProxyObject &other) = default;
  ~ProxyObject() override;

  // Sets the transform and keeps its inverse in step.
  void SetTransform(const Matrix4P &transform);

  // The proxied model's file name, without the numeric suffix.
  SharedString name;
  // The place in level coordinates, and its inverse.
  Matrix4P transform = Matrix4PIdentity;
  Matrix4P invTransform = Matrix4PIdentity;
  // The number after the last dot of the selection name, -1 when none.
  int32_t id = -1;
  // The named selection that defined the proxy.
  int32_t selection = -1;
  // The section that holds the proxy's face, -1 when not exactly one face.
  int32_t section = -1;
  // The skeleton bone the proxy follows, -1 for none.
  int32_t bone = -1;
};
