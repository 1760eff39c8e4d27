// The entity type bank as the landscape and start-up reach it: the entity type of a class name
// or of a model, the test whether a model is a plain one (held by the shape bank with no class
// or a vegetation class), and the start-up and shutdown steps. The entity subsystem installs
// its bank at start-up; until then the base object answers: no type for any class or model.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class EntityType;

class VehicleTypeBank {
public:
  VehicleTypeBank() = default;
  virtual ~VehicleTypeBank() = default;
  VehicleTypeBank(const VehicleTypeBank &) = delete;
  VehicleTypeBank &operator=(const VehicleTypeBank &) = delete;

  // Start-up: prepares the types of the vehicle, ammunition and related classes.
  virtual void PrepareTypes() {}
  // Shutdown: empties the cache of released types, oldest age level last, each type taken out
  // of the cache accounting, removed from the bank and released.
  virtual void ClearCache() {}
  // Shutdown: releases the bank's tables.
  virtual void ReleaseTables() {}

  // The entity type of a class name, found or created and loaded; none in the base.
  virtual Ref<EntityType> FindOrCreate(const char *className);
  // The entity type of a model (its class `ClassNameFromModel`) and load flags; none in the
  // base.
  virtual Ref<EntityType> FindByModel(const char *modelName, uint32_t flags);
  // Whether the shape bank holds the model (looked up without loading, name lower-cased) and
  // its class is empty or one of "treehard", "treesoft", "bushhard", "bushsoft".
  virtual bool IsPlainModel(const char *modelName, uint32_t flags);
};

// The bank in use (never null): the base object until another is installed.
VehicleTypeBank &GetVehicleTypeBank();
// Installs a bank (not owned; null restores the base object); answers the previous one (null
// for the base).
VehicleTypeBank *SetVehicleTypeBank(VehicleTypeBank *bank);

// "Land_" and the model's file name without folders and extension (cut at the first '.'),
// spaces as '_'.
RefString ClassNameFromModel(const char *modelName);
