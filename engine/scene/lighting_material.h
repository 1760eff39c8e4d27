// The lighting record of a surface that the scene and the object drawing build: the colours the
// lights are multiplied with. Stand-in until the scene subsystem: only the three colours the
// lights read. Plain value; any thread.
#pragma once

#include "core/math/color.h"

struct LightingMaterial {
  Color ambient = WhiteColor;
  Color diffuse = WhiteColor;
  // Diffuse light applied whatever the surface's direction.
  Color forcedDiffuse = BlackColor;
};
