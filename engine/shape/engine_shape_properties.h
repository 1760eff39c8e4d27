// The engine's per-model interface: two words of engine data and three queries a drawing
// engine may ask of a model (is it a tree, its crown box, its shadow offset). The server's
// dummy engine never fills the words. Same thread as the model it belongs to.
#pragma once

#include <cstdint>

class Vector3;

class EngineShapeProperties {
public:
  EngineShapeProperties() = default;
  EngineShapeProperties(const EngineShapeProperties &) = default;
  EngineShapeProperties &operator=(const EngineShapeProperties &) = default;
  virtual ~EngineShapeProperties() = default;

  virtual bool IsTree() const { return false; }
  // The crown box of a tree; the base reports "Not a tree - cannot get tree crown property"
  // and leaves both corners alone.
  virtual void GetTreeCrown(Vector3 &minimum, Vector3 &maximum) const;
  virtual float GetShadowOffset() const { return 0.0f; }

  int32_t engineWords[2] = {-1, -1};
};
