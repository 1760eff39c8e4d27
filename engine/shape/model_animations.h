// The model's configured animations as the model code meets them: one object, made by the
// animation code through the factory installed at start-up (InitModelAnimations of the
// animation code), that the model owns and registers as a load handler. The model code makes
// it from the model class's "Animations", reads and writes its binary block with the per-level
// records, drops the animations no level binds and turns it with the model. Main thread only.
#pragma once

#include <cstdint>

#include "engine/shape/lod_shape.h"

class ParamEntry;
class SerializeBinStream;

class ModelAnimations : public LODShapeLoadHandler {
public:
  // Rebuilds the animations from an "Animations" class (bases first).
  virtual void LoadConfig(LODShape *shape, const ParamEntry &animations) = 0;
  // The holder block of a binarized model; a damaged block sets the stream's error 4 and
  // leaves the holder empty.
  virtual void SerializeBin(SerializeBinStream &f) = 0;
  // The per-level records of every animation for one level.
  virtual void SerializeBinLevel(SerializeBinStream &f, int32_t level) = 0;
  virtual int32_t AnimationCount() const = 0;
  // Drops every animation bound in no level of the model (all of them without levels).
  virtual void DropUnbound(LODShape *shape) = 0;
  // The model was turned half around its vertical axis.
  virtual void TurnHalfAround(const LODShape *shape) = 0;
  virtual double GetMemoryUsed() const = 0;
};

// Makes an empty set of animations; null while no animation code is installed.
using ModelAnimationsFactory = ModelAnimations *(*)();
void SetModelAnimationsFactory(ModelAnimationsFactory factory);
ModelAnimations *NewModelAnimations();
