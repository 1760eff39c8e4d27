// Response curves: how the raw analog input of a user action (0..1 after the dead zone) maps to
// the value the game uses, and back. Curves are shared by counted references. Only the
// identity curve exists until the configured curve kinds (gamma, linear ramps) are added.
// Main thread only.
#pragma once

#include "core/containers/ref_count.h"

class IActionResponseCurve : public RefCount {
public:
  // The curve's value at x for the given zoom.
  virtual float Evaluate(float x, float zoom) const = 0;
  // The input at which the curve reaches y.
  virtual float Inverse(float y, float zoom) const = 0;
};

// c(x) = x, and the inverse the same.
class ActionResponseCurveIdentity final : public IActionResponseCurve {
public:
  float Evaluate(float x, float zoom) const override { return (void)zoom, x; }
  float Inverse(float y, float zoom) const override { return (void)zoom, y; }
};
