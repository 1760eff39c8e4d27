// Our matchmaking-kit layer: the NAT-negotiation and query-reporting entries the session layer
// calls. No negotiation is offered: beginning one fails at once, and the data handlers consume
// what they are given and drop it; the usage report, the release of pending negotiations and
// the core shutdown have nothing to do. Every entry is called on the main thread under the kit
// lock (LockKit), the innermost lock: none of them takes another lock or calls back into the
// session layer.
#pragma once

#include <cstdint>
#include <netinet/in.h>

// Result codes of a negotiation.
enum NegotiateError : int32_t {
  NegotiateNoError = 0,
  NegotiateUnavailable = 3, // this build has no negotiation service
};

using NegotiateProgressCallback = void (*)(int32_t state, void *user);
using NegotiateCompletedCallback = void (*)(int32_t result, int socket, const sockaddr_in *remote,
                                            void *user);

// Answers NegotiateUnavailable at once; no callback is called.
NegotiateError NNBeginNegotiationWithSocket(int socket, int32_t cookie, int32_t clientIndex,
                                            NegotiateProgressCallback progress,
                                            NegotiateCompletedCallback completed, void *user);
// One step of the kit's work: nothing to do.
void NNThink();
// Cancels the negotiation of the cookie: nothing to do.
void NNCancel(int32_t cookie);
// NAT-negotiation and query datagrams handed over by the session layer: consumed and dropped.
void NNProcessData(const uint8_t *data, uint32_t length, const sockaddr_in &sender);
void KitProcessQuery(const uint8_t *data, uint32_t length, const sockaddr_in &sender);

// The kit's numeric product id, a deployment setting: 0 in this build, which reports nowhere.
int32_t GetMatchmakingProductId();
// The usage report of the program (user, product id, version text, distribution id, a final
// 0): nothing is reported.
void KitTrackUsage(int32_t user, int32_t productId, const char *version, int32_t distributionId,
                   int32_t reserved);
// Releases the NAT negotiations still pending (at exit): none is ever pending.
void NNFreeNegotiateList();
// Shuts the kit's core service down (at exit): no core service runs.
void KitCoreShutdown();

// Installs the two data handlers into the session layer's hook (start-up).
void InitNetKit();
