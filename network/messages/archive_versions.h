// Save-archive versions with a meaning for the networked objects (message payloads, network
// manager, server and client): archives that carry no network ids, and archives whose objects
// link to each other by network id. Constants; any thread.
#pragma once

#include <cstdint>

// Versions 0x10000 to 0x1FFFF: network ids are neither written nor read.
constexpr int32_t ArchiveVersionNoNetworkIdsFirst = 0x10000;
constexpr int32_t ArchiveVersionNoNetworkIdsLast = 0x1FFFF;
// Versions 0x20000 to 0x2FFFF: objects refer to each other by network id.
constexpr int32_t ArchiveVersionNetworkLinksFirst = 0x20000;
constexpr int32_t ArchiveVersionNetworkLinksLast = 0x2FFFF;

constexpr bool ArchiveSkipsNetworkIds(int32_t version) {
  return version >= ArchiveVersionNoNetworkIdsFirst && version <= ArchiveVersionNoNetworkIdsLast;
}
constexpr bool ArchiveLinksByNetworkId(int32_t version) {
  return version >= ArchiveVersionNetworkLinksFirst && version <= ArchiveVersionNetworkLinksLast;
}
