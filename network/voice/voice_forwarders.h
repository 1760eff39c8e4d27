// The voice operations the game calls as plain functions. Each takes the process's voice system
// and acts on its voice client (held counted meanwhile); without one it does nothing and gives
// the stated default. Main thread; the voice client's own locks guard its fields.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "network/voice/von_client.h"

class QOStream;

// The channel the voice client speaks on.
void SetVoiceChannel(uint8_t channel);
// Whether the session client confirmed the player's address: the flag in the voice client's
// peer table, or a pending entry when the player is not there yet.
void SetPlayerVoiceFlag(uint8_t flag, int32_t playerId);
// The players the voice client speaks to (those in range), kept only while it speaks;
// otherwise its recipients are cleared.
void UpdateVoiceRecipients(const VoNTarget *records, int32_t count);
// The voice client's cliques, with the players' names, appended to the stream.
void WriteVoiceDiagnostics(QOStream &out, const VoNClient::NameOfId *names, int32_t count);
// The voice client's one-line status of the player; null without a voice client.
RefString GetVoiceClientText(int32_t playerId);
// Called with each {player id, port (network order)} the voice client learned since the last
// call, in order; the list is emptied.
using VoiceEventFunction = void (*)(int32_t playerId, uint16_t port, void *context);
void ProcessVoiceEvents(VoiceEventFunction callback, void *context);
// The other players, sorted by the game, to the voice client's peer table.
void UpdateVoicePlayers(const VoNTarget *records, int32_t count);
// Drops the process's voice system.
void ReleaseVoiceSystem();
// The players within `range` of `position`: none for the relay system of this program.
void GetVoicePlayersInRange(AutoArray<int32_t> &out, const float position[3], float range);
