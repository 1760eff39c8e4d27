#include "network/messages/network_string_tables.h"

#include "core/containers/dyn_enum.h"

namespace {

constinit DynEnum *GItemNames = nullptr;
constinit DynEnum *GMoveNames = nullptr;

DynEnum *BuildTable(const char *const *names, int32_t count) {
  DynEnum *table = new DynEnum;
  table->Init(names, count);
  return table;
}

} // namespace

void InitNetworkStringTables() {
  if (GItemNames)
    return;
  GItemNames = BuildTable(NetworkItemNames, NetworkItemNameCount);
  GMoveNames = BuildTable(NetworkMoveNames, NetworkMoveNameCount);
}

void ExitNetworkStringTables() {
  delete GItemNames;
  GItemNames = nullptr;
  delete GMoveNames;
  GMoveNames = nullptr;
}

const DynEnum *GetNetworkStringTable(NetworkCompression compression) {
  if (compression == CompressSigned)
    return GItemNames;
  if (compression == CompressMoveName)
    return GMoveNames;
  return nullptr;
}

int32_t NetworkStringTableCount(const DynEnum &table) {
  return table.IsClosed() ? table.Size() - 1 : table.Size();
}
