// The saved game's network messages: the server's init messages (the messages it replays to
// players who join later) under "initMessages", and the client's public-variable event
// handlers under "PublicVariableEventHandlers". Both lists are an "items" count and one
// "Item%d" class per element. A save game is outside content: counts are checked against the
// classes present and only the savable message types load. Main thread only, within a game's
// save or load.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_message.h"
#include "script/game_value.h"

// One message of the server's init list: its type id and the message.
struct InitMessageRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// "initMessages" in the server's part of a save. Saving writes only the messages that can be
// saved, each as "Item%d" holding the class "Message", numbered from 0, with their count as
// "items"; a list without such a message writes no class. Loading (any pass but the second)
// replaces the list with the loaded messages, each with the type it answers; an item whose
// "Message" is missing or holds no savable type is skipped. A count outside 0..the classes
// present gives the archive's structure code and leaves the list as it was. 0 on success.
int32_t SerializeInitMessages(ParamArchive &archive, AutoArray<InitMessageRecord> &list);

// One handler of the client's public-variable event handlers: the variable's name and the
// code that runs when the variable arrives.
class PublicVariableEventHandler : public SerializeClass {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // "name", then the script value "code"; a loaded value that is not code leaves the handler
  // without code. The error of "name" ends the operation; that of "code" is returned.
  int32_t Serialize(ParamArchive &archive) override;

  RefString name;
  GameValue code;
};

// "PublicVariableEventHandlers" in the client's part of a save: every handler is written;
// loading replaces the list (a count outside 0..the classes present gives the structure code
// and leaves the list as it was; a missing class leaves an empty list). The first error of a
// handler is returned.
int32_t SerializePublicVariableEventHandlers(ParamArchive &archive,
                                             AutoArray<PublicVariableEventHandler> &list);
