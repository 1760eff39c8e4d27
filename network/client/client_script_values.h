// The byte form in which script values cross the network (public, object, group and team-member
// variables, multiplayer events, conversation arguments): the type name's length (32-bit
// little-endian, -1 for none) and characters, then the payload of the type. The script engine
// the values are made in is installed at start-up. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

class GameState;
class GameValue;
class NetworkComponent;
class QIStream;
class QOStream;

// The script engine whose types and values travel (not owned; null: none, nothing is encoded
// or decoded). Start-up installs the program's one.
void SetClientScriptState(GameState *state);
GameState *GetClientScriptState();

// The version of the saving archive that holds a value of another type than the six with a
// fixed payload ("SCALAR", "BOOL", "STRING", "OBJECT", "GROUP", "TEAM_MEMBER").
constexpr int32_t ScriptValueArchiveVersion = 0x20001;

// Writes the value: "SCALAR" a 32-bit float, "BOOL" one byte, "STRING" the characters to the
// end, "OBJECT"/"GROUP"/"TEAM_MEMBER" the 8-byte network id ({0, 0}: none), any other type a
// binary configuration tree of a saving archive. False when the value has no single type
// ("Transfer of uninitialized variables is not supported") or fails to save itself.
bool EncodeScriptValue(const GameValue &value, QOStream &out);
bool EncodeScriptValue(const GameValue &value, AutoArray<uint8_t> &out);

// Reads a value written so; `component` resolves network ids. A type name length other than -1
// or 0 .. the bytes that follow fails before anything is allocated; an unknown type name
// reports "Unknown variable type %s". Any failure leaves `value` as it was.
bool DecodeScriptValue(QIStream &in, NetworkComponent *component, GameValue &value);
bool DecodeScriptValue(const uint8_t *data, int32_t size, NetworkComponent *component,
                       GameValue &value);
