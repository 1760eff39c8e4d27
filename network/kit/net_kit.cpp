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

void InitNetKit() {
  SessionKitHandlers handlers;
  handlers.natData = NNProcessData;
  handlers.query = KitProcessQuery;
  SetSessionKitHandlers(handlers);
}
