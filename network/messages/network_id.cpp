#include "network/messages/network_id.h"

#include "config/archive/param_archive.h"
#include "network/messages/archive_versions.h"

int32_t NetworkId::Serialize(ParamArchive &archive, const char *name, int32_t minVersion) {
  if (ArchiveSkipsNetworkIds(archive.GetVersion()))
    return 0;
  // Creator 1 (a static landscape object) is saved like any other creator: a destroyed static
  // object or its animation phase must still name the object after a load.
  if (archive.IsSaving() && creator == 0)
    return 0;
  ParamArchive child;
  if (!archive.OpenSubclass(name, child, false))
    return 0;
  if (int32_t error = child.Serialize("creator", creator, minVersion, int32_t(0)))
    return error;
  if (int32_t error = child.Serialize("id", id, minVersion, int32_t(0)))
    return error;
  archive.CloseSubclass(child);
  return 0;
}

// The archive's network-id form lives here so that the configuration layer needs no network.
int32_t ParamArchive::Serialize(const char *name, NetworkId &value, int32_t minVersion) {
  return value.Serialize(*this, name, minVersion);
}
