// The limits handed to model loading. One global record, set up at start-up; main thread.
#pragma once

#include <cstdint>

struct ShapeLoadLimits {
  // The largest number of bones a section may use.
  int32_t maxBonesPerSection = 55;
};

// The global record (never null).
ShapeLoadLimits &GetShapeLoadLimits();
