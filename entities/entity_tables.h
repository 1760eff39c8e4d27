// The entity subsystems' start-up preparation and shutdown releases: the entity type bank
// (types of the vehicle and ammunition classes, the cache of released types), the armed-entity,
// soldier type and turret tables. Stand-in until the entity subsystems: no type or table exists
// yet, so each operation has nothing to do. Main thread only.
#pragma once

class EntityType;

// The entity type bank as start-up and the shutdown use it.
class VehicleTypeBank {
public:
  VehicleTypeBank() = default;
  virtual ~VehicleTypeBank() = default;
  VehicleTypeBank(const VehicleTypeBank &) = delete;
  VehicleTypeBank &operator=(const VehicleTypeBank &) = delete;

  // Start-up: prepares the types of the vehicle, ammunition and related classes.
  virtual void PrepareTypes() {}
  // The type of a class (names beginning with "#" are internal types): none until the types
  // exist.
  virtual EntityType *FindOrCreate(const char *name) { return (void)name, nullptr; }
  // Shutdown: empties the cache of released types, oldest age level last, each type taken out
  // of the cache accounting, removed from the bank and released.
  virtual void ClearCache() {}
  // Shutdown: releases the bank's tables.
  virtual void ReleaseTables() {}
};

// The one type bank (never null).
VehicleTypeBank &GetVehicleTypeBank();

// Shutdown releases of the other entity subsystems.
void ReleaseEntityAITables();
// The soldier type tables with their animation caches, and the head type table.
void ReleaseManTypeTables();
void ReleaseTurretTable();
