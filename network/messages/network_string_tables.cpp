#include "network/messages/network_string_tables.h"

#include "core/containers/dyn_enum.h"
#include "core/containers/map_string_to_class.h"

namespace {

constinit DynEnum *GItemNames = nullptr;
constinit DynEnum *GMoveNames = nullptr;

// Looked up for every string item sent: about two buckets per text keep a lookup to one
// comparison.
DynEnum *BuildTable(const char *const *names, int32_t count) {
  DynEnum *table = new DynEnum;
  table->Init(names, count);
  table->Rehash(int32_t(NextPrimeSize(uint32_t(2 * count))));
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
