#include "network/voice/voice_diagnostics.h"

#include <atomic>
#include <new>

#include "core/memory/mem_functions.h"
#include "core/threads/critical_section.h"

const char *const VoiceDiagGetClientAddressFailed = "BAD: Get client address failed!";
const char *const VoiceDiagPacketSizeOverflow = "BAD: Packet Size Overflow!";
const char *const VoiceDiagVoicePacketSizeOverflow = "BAD: Voice Packet Size Overflow!";
const char *const VoiceDiagMaxRetranslateTargetsOverflow = "BAD: MaxRetranslateTargets Overflow!";
const char *const VoiceDiagRetranslateOutOfSet =
    "BAD: Retranslate request out of my peerToPeer set!";
const char *const VoiceDiagSendingEmptyVoice = "BAD: Sending empty voice!";
const char *const VoiceDiagGotEmptyVoice = "BAD: Got empty voice packet!";

namespace {

struct VoiceDiagState {
  CriticalSection lock;
  RefString slots[VoiceDiagSlotCount];
  VoiceDiagRecord record;
};

constinit std::atomic<VoiceDiagState *> State{nullptr};

// Runs `body` on the state under its lock; nothing before Init or after Exit.
template <class Body> void WithState(Body body) {
  VoiceDiagState *state = State.load(std::memory_order_acquire);
  if (!state)
    return;
  ScopedLock guard(state->lock);
  body(*state);
}

} // namespace

void InitVoiceDiagnostics() {
  if (State.load(std::memory_order_acquire))
    return;
  void *block = AllocateChecked(MainAllocator, static_cast<int32_t>(sizeof(VoiceDiagState)));
  State.store(::new (block) VoiceDiagState, std::memory_order_release);
}

void ExitVoiceDiagnostics() {
  VoiceDiagState *state = State.exchange(nullptr, std::memory_order_acq_rel);
  if (!state)
    return;
  state->~VoiceDiagState();
  MainAllocator->Free(state);
}

void SetVoiceDiagSlot(int32_t slot, const char *text) {
  if (slot < 0 || slot >= VoiceDiagSlotCount)
    return;
  // The new text is made and the old one dropped outside the lock.
  RefString value;
  if (text && *text)
    value = RefString(text);
  WithState([&](VoiceDiagState &state) {
    RefString old = state.slots[slot];
    state.slots[slot] = value;
    value = old;
  });
}

RefString GetVoiceDiagSlot(int32_t slot) {
  RefString copy;
  if (slot >= 0 && slot < VoiceDiagSlotCount)
    WithState([&](VoiceDiagState &state) { copy = state.slots[slot]; });
  return copy;
}

void RecordChannelOversize(bool voice) {
  if (voice)
    SetVoiceDiagSlot(4, VoiceDiagVoicePacketSizeOverflow);
  else
    SetVoiceDiagSlot(3, VoiceDiagPacketSizeOverflow);
}

void ReportVoiceAddressMismatch(int32_t senderId, uint32_t receivedAddress, uint32_t receivedPort,
                                uint32_t storedAddress, uint32_t storedPort) {
  WithState([&](VoiceDiagState &state) {
    VoiceDiagRecord &r = state.record;
    r.mismatchSenderId = senderId;
    r.mismatchReceivedAddress = receivedAddress;
    r.mismatchReceivedPort = receivedPort;
    r.mismatchStoredAddress = storedAddress;
    r.mismatchStoredPort = storedPort;
  });
}

void ReportVoiceForwardRefused(int32_t requesterId, int32_t playerId) {
  WithState([&](VoiceDiagState &state) {
    state.record.forwardRequesterId = requesterId;
    state.record.forwardPlayerId = playerId;
  });
}

void ReportVoiceEmptyRelayRequest(int32_t senderId, int32_t recordId) {
  WithState([&](VoiceDiagState &state) {
    state.record.emptyRelaySeen = 1;
    state.record.emptyRelaySenderId = senderId;
    state.record.emptyRelayRecordId = recordId;
  });
}

VoiceDiagRecord ReadVoiceDiagnostics() {
  VoiceDiagRecord copy;
  WithState([&](VoiceDiagState &state) { copy = state.record; });
  return copy;
}

void EditVoiceDiagnostics(void (*edit)(VoiceDiagRecord &record, void *context), void *context) {
  if (!edit)
    return;
  WithState([&](VoiceDiagState &state) { edit(state.record, context); });
}
