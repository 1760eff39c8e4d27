#include "entities/entity_tables.h"

// Stand-in until the armed entities: no table exists.
void ReleaseEntityAITables() {}

// Stand-in until the soldier types: no table exists.
void ReleaseManTypeTables() {}

// Stand-in until the ground vehicles and turrets: no table exists.
void ReleaseTurretTable() {}
