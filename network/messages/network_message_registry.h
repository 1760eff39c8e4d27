// The message type registry: the format of every type id 0..272, built once into the static
// format objects and entered in `MessageFormats`, and the dispatch tables of the catalogue
// (builder, class value, binder and factory per type id). The catalogue's generated code
// installs its table; start-up makes the static objects (`InitNetworkManagerStatics`), the
// network manager's start-up registers, the shutdown clears. Main thread only.
#pragma once

#include <cstdint>

class NetworkMessage;
class NetworkMessageFormat;
class NetworkMessageFormatBase;

// Which message of a networked object a format describes; `NMCCreate` also for every type that
// is no object message.
enum NetworkMessageClass : int32_t {
  NMCCreate = -1,
  NMCUpdateGeneric = 0,
  NMCUpdatePosition = 1,
  NMCUpdateDamage = 2,
};

constexpr int32_t NetworkMessageTypeCount = 273;

// One row of the catalogue, indexed by type id. A reserved id has a null name and nothing else.
struct NetworkMessageTypeInfo {
  const char *name = nullptr;
  NetworkMessageClass messageClass = NMCCreate;
  // Appends the type's items with their defaults; null for a format without items.
  void (*build)(NetworkMessageClass messageClass, NetworkMessageFormat &format) = nullptr;
  // Binds the items to the members of the type's class by name; null for 3, 250 and reserved.
  void (*bind)(NetworkMessageFormatBase &format) = nullptr;
  // A new empty message object; null for a reserved id.
  NetworkMessage *(*create)() = nullptr;
};

// Installs the catalogue (273 rows); null removes it. Start-up installs the generated one.
void InstallMessageCatalogue(const NetworkMessageTypeInfo *catalogue);
// The installed row of a type id, or null for an id outside 0..272 or without a catalogue.
const NetworkMessageTypeInfo *FindMessageTypeInfo(int32_t type);

// The format table: entry i refers to the static format object of type id i once registered.
extern NetworkMessageFormat *MessageFormats[NetworkMessageTypeCount];
// The number of entries filled so far (273 after registration).
int32_t RegisteredMessageFormatCount();
// Builds, enters and binds the format of every type id in increasing order; returns at once
// when the count is above 0. Needs the static objects and the catalogue.
void RegisterMessageFormats();
// Empties every entered format (items, names, default storage); the entries stay.
void ClearMessageFormats();

// The 273 static format objects; null outside `InitNetworkManagerStatics` /
// `ExitNetworkManagerStatics`.
NetworkMessageFormat *NetworkMessageFormatObjects();

// The statics of the network manager's source, in this order: the script type constants, the
// temporary folder name and the integrity table (seams of their own subsystems: nothing here
// yet), the 273 empty format objects in increasing type id, the buffer of a transferred file
// "." (seam of the received-files work), the network manager object (through the hook below).
// A second call without an exit in between does nothing.
void InitNetworkManagerStatics();
// The reverse: the network manager object first, then the formats 272 down to 0. The
// registered count and the table go back to 0 and null.
void ExitNetworkManagerStatics();

// Seam of the network manager subsystem: how its process-wide object is built and destroyed
// in the order above. Null hooks build nothing.
struct NetworkManagerStaticHooks {
  void (*build)() = nullptr;
  void (*destroy)() = nullptr;
};
void SetNetworkManagerStaticHooks(const NetworkManagerStaticHooks &hooks);

// Test seam: called with the type id of each format object as it is destroyed.
void SetFormatObjectExitObserver(void (*observer)(int32_t type));

// The format a component encodes and decodes a type id with: on the server the table entry of
// 0..272; on a client the entry of 0..3, and for 4 and above the received format at position
// id - 4 of `received` (count `receivedCount`) when present. Null otherwise.
const NetworkMessageFormatBase *GetComponentFormat(bool server, int32_t type,
                                                   NetworkMessageFormatBase *const *received,
                                                   int32_t receivedCount);
