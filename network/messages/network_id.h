// `NetworkId`: the network-wide name of a networked object: the machine that created it and a
// number that machine gave it. Stand-in of the message payload classes' id with only its save
// form. Plain value; main thread for archives.
#pragma once

#include <cstdint>

class ParamArchive;

struct NetworkId {
  int32_t creator = 0;
  int32_t id = 0;

  // A sub-class of that name with "creator" and "id" (default 0 each, from minVersion).
  // Nothing for archive versions 0x10000 to 0x1FFFF and when saving an id whose creator is 0
  // (no identity); a missing sub-class loads nothing. The first non-zero code.
  int32_t Serialize(ParamArchive &archive, const char *name, int32_t minVersion);
};
