// The entity subsystems' start-up preparation and shutdown releases: the entity type bank
// (types of the vehicle and ammunition classes, the cache of released types), the armed-entity,
// soldier type and turret tables. Stand-in until the entity subsystems: no type or table exists
// yet, so each operation has nothing to do. Main thread only.
#pragma once

#include "landscape/vehicle_type_bank.h"

// Shutdown releases of the other entity subsystems.
void ReleaseEntityAITables();
// The soldier type tables with their animation caches, and the head type table.
void ReleaseManTypeTables();
void ReleaseTurretTable();
