#include "network/kit/net_kit.h"

#include <gtest/gtest.h>

#include "network/session/session_state.h"

namespace {

// Negotiation is refused at once; the installed handlers take NAT and query datagrams through
// the session hook, under the kit lock (their debug checks would stop the test otherwise).
TEST(NetKit, RefusesNegotiationAndConsumesData) {
  LockKit();
  EXPECT_EQ(NNBeginNegotiationWithSocket(-1, 7, 0, nullptr, nullptr, nullptr),
            NegotiateUnavailable);
  NNThink();
  NNCancel(7);
  KitTrackUsage(0, GetMatchmakingProductId(), "1.59", 0, 0);
  NNFreeNegotiateList();
  KitCoreShutdown();
  UnlockKit();

  InitNetKit();
  const uint8_t nat[] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x01};
  const uint8_t query[] = {0xFE, 0xFD, 0x00, 0x01};
  const sockaddr_in sender{};
  EXPECT_TRUE(HandleRawDatagram(nat, sizeof nat, sender));
  EXPECT_FALSE(HandleRawDatagram(query, sizeof query, sender));
  SetQueryReportingActive(true);
  EXPECT_TRUE(HandleRawDatagram(query, sizeof query, sender));
  SetQueryReportingActive(false);
  SetSessionKitHandlers(SessionKitHandlers{});
}

} // namespace
