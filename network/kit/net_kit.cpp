#include "network/kit/net_kit.h"

#include <cassert>

#include "network/session/session_state.h"

NegotiateError NNBeginNegotiationWithSocket(int socket, int32_t cookie, int32_t clientIndex,
                                            NegotiateProgressCallback progress,
                                            NegotiateCompletedCallback completed, void *user) {
  assert(IsKitLockedByThisThread());
  (void)socket, (void)cookie, (void)clientIndex, (void)progress, (void)completed, (void)user;
  return NegotiateUnavailable;
}

void NNThink() { assert(IsKitLockedByThisThread()); }

void NNCancel(int32_t cookie) {
  assert(IsKitLockedByThisThread());
  (void)cookie;
}

void NNProcessData(const uint8_t *data, uint32_t length, const sockaddr_in &sender) {
  assert(IsKitLockedByThisThread());
  (void)data, (void)length, (void)sender;
}

void KitProcessQuery(const uint8_t *data, uint32_t length, const sockaddr_in &sender) {
  assert(IsKitLockedByThisThread());
  (void)data, (void)length, (void)sender;
}

int32_t GetMatchmakingProductId() { return 0; }

void KitTrackUsage(int32_t user, int32_t productId, const char *version, int32_t distributionId,
                   int32_t reserved) {
  assert(IsKitLockedByThisThread());
  (void)user, (void)productId, (void)version, (void)distributionId, (void)reserved;
}

void NNFreeNegotiateList() { assert(IsKitLockedByThisThread()); }

void KitCoreShutdown() { assert(IsKitLockedByThisThread()); }

namespace {

// The session layer's negotiation entry over the kit's: the kit's completion record carries the
// socket, which the session layer does not need.
struct NegotiationForward {
  void (*completed)(int32_t result, const sockaddr_in *remote, void *user);
  void *user;
};

int32_t BeginNegotiation(int socket, int32_t cookie,
                         void (*completed)(int32_t result, const sockaddr_in *remote, void *user),
                         void *user) {
  // One negotiation at a time (the client's `Init`, main thread): the record outlives the call
  // for a kit that completes later.
  static NegotiationForward forward;
  forward = NegotiationForward{completed, user};
  return NNBeginNegotiationWithSocket(
      socket, cookie, 0, [](int32_t, void *) {},
      [](int32_t result, int, const sockaddr_in *remote, void *data) {
        const auto *f = static_cast<const NegotiationForward *>(data);
        f->completed(result, remote, f->user);
      },
      &forward);
}

} // namespace

void InitNetKit() {
  SessionKitHandlers handlers;
  handlers.negotiate = BeginNegotiation;
  handlers.think = NNThink;
  handlers.cancel = NNCancel;
  handlers.natData = NNProcessData;
  handlers.query = KitProcessQuery;
  SetSessionKitHandlers(handlers);
}
