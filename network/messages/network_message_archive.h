// The archive form of saved messages: a class holding the integer "type" and the class
// "MsgBody" with the message's members under their item names. The savable classes (generated
// from the catalogue's "archive" rows) build their `Serialize` from these helpers; loading a
// stored message makes only a type that can be saved, since a save game is outside content.
// Main thread only, within a game's save or load.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class NetworkMessage;
class ParamArchive;

// The first archive version whose saved messages hold anything: older archives write nothing
// and leave every member as it is on load.
constexpr int32_t MessageArchiveFirstVersion = 1;

// Saving: writes the message's "type" and creates "MsgBody" in `body`. Loading: opens
// "MsgBody". False when there is none to read or the archive is older than the first version.
bool OpenMessageBody(const NetworkMessage &message, ParamArchive &archive, ParamArchive &body);

// A byte block (an encoded script value) as an array of integers, one per byte; an array of
// integers as an array entry. Both are written only when not empty and read in the first load
// pass, where a missing array empties the member. 0.
int32_t SerializeMessageBytes(ParamArchive &archive, const char *name, AutoArray<uint8_t> &value,
                              int32_t minVersion);
int32_t SerializeMessageInts(ParamArchive &archive, const char *name, AutoArray<int32_t> &value,
                             int32_t minVersion);

// The message stored in the archive's current class ("type", "MsgBody"), loaded; null when
// "type" cannot be read, names no class, names a type that cannot be saved, or differs from
// `expectedType` when that is not -1. A failing load of the members still gives the message:
// members that were not read keep their fresh values.
Ref<NetworkMessage> LoadStoredMessage(ParamArchive &archive, int32_t expectedType = -1);
