// The process-wide record of the last voice anomalies: nine text slots and the anomaly record.
// Network threads write it, the main thread reads it into its diagnostics text. One lock guards
// all of it: a writer sets a whole anomaly at once and a reader gets a consistent copy. Texts
// are plain counted strings, since they are made and dropped on any thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

// The fixed texts of the slots.
extern const char *const VoiceDiagGetClientAddressFailed; // "BAD: Get client address failed!"
extern const char *const VoiceDiagPacketSizeOverflow;     // "BAD: Packet Size Overflow!"
extern const char *const VoiceDiagVoicePacketSizeOverflow;
extern const char *const VoiceDiagMaxRetranslateTargetsOverflow;
extern const char *const VoiceDiagRetranslateOutOfSet;
extern const char *const VoiceDiagSendingEmptyVoice; // "BAD: Sending empty voice!"
extern const char *const VoiceDiagGotEmptyVoice;     // "BAD: Got empty voice packet!"

// Slots 0-2: session client and server; 3: channel packet size; 4: voice packet size; 7: voice
// routing; 8: voice receipt; 5 and 6 are unused.
constexpr int32_t VoiceDiagSlotCount = 9;

struct VoiceDiagTextPair {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString first;
  RefString second;
};

struct VoiceDiagRecord {
  // Written by the session parts.
  int32_t playerId = -1;
  int32_t counter1 = 0;
  int32_t counter2 = 0;
  AutoArray<VoiceDiagTextPair> pairs;
  RefString text;
  uint8_t flag = 0;
  // A direct peer's datagram came from another address (addresses and ports in host order).
  int32_t mismatchSenderId = -1;
  uint32_t mismatchReceivedAddress = 0;
  uint32_t mismatchReceivedPort = 0;
  uint32_t mismatchStoredAddress = 0;
  uint32_t mismatchStoredPort = 0;
  // A relay record named a player without a direct link while relaying is not allowed.
  int32_t forwardRequesterId = -1;
  int32_t forwardPlayerId = 0;
  // A relay record whose channel byte has bits 6 and 7 clear.
  uint8_t emptyRelaySeen = 0;
  int32_t emptyRelaySenderId = 0;
  int32_t emptyRelayRecordId = 0;
};

// Builds the state with its initial values (slots none, ids -1); start-up calls it before any
// network thread runs. Exit releases every text.
void InitVoiceDiagnostics();
void ExitVoiceDiagnostics();

// Replaces the slot's text (null or "" makes it none). Ignored outside 0-8 or before Init.
void SetVoiceDiagSlot(int32_t slot, const char *text);
// A copy of the slot's text (null when none).
RefString GetVoiceDiagSlot(int32_t slot);

// A channel refused a message for its size: slot 4 holds the voice text for a voice message,
// slot 3 the packet text for any other. Start-up installs it as the channels' oversize hook.
void RecordChannelOversize(bool voice);

void ReportVoiceAddressMismatch(int32_t senderId, uint32_t receivedAddress, uint32_t receivedPort,
                                uint32_t storedAddress, uint32_t storedPort);
void ReportVoiceForwardRefused(int32_t requesterId, int32_t playerId);
void ReportVoiceEmptyRelayRequest(int32_t senderId, int32_t recordId);

// A consistent copy of the record (the initial values before Init).
VoiceDiagRecord ReadVoiceDiagnostics();
// Runs `edit` on the record under the lock (the session parts write and reset their fields
// through it). `edit` must not call back into this module.
void EditVoiceDiagnostics(void (*edit)(VoiceDiagRecord &record, void *context), void *context);
