// A world transform as a value of its own: the `Matrix4P` (orientation columns aside, up,
// direction, then the position) that placed things and their attachments share as a base.
// Plain value, any thread.
#pragma once

#include "core/math/matrix3.h"

class Frame : public Matrix4P {
public:
  constexpr Frame() = default;
  constexpr explicit Frame(const Matrix4P &transform) : Matrix4P(transform) {}

  const Matrix4P &Transform() const { return *this; }
};
