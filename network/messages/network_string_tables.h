// The two fixed tables of frequent texts that strings of code 2 (item names, 443 texts) and
// code 3 (move names, 218 texts) send as short ids: the wire id of a text is its position in
// its list plus 1; lookups compare exactly, letter case included. Server and clients build
// the same tables once at start-up; read-only afterwards. Main thread.
#pragma once

#include <cstdint>

#include "network/messages/network_data_types.h"

class DynEnum;

constexpr int32_t NetworkItemNameCount = 443;
constexpr int32_t NetworkMoveNameCount = 218;
// The lists in wire order (id = index + 1).
extern const char *const NetworkItemNames[NetworkItemNameCount];
extern const char *const NetworkMoveNames[NetworkMoveNameCount];

// Builds both tables from the lists (a second call does nothing); needs the shared-string bank.
void InitNetworkStringTables();
// Destroys them; before the shared-string bank goes.
void ExitNetworkStringTables();

// The table of a string code: 2 item names, 3 move names; null for other codes or before init.
const DynEnum *GetNetworkStringTable(NetworkCompression compression);
// The number of texts of a table (the closed enumeration's end item not counted).
int32_t NetworkStringTableCount(const DynEnum &table);
