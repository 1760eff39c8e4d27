#include "network/session/network_library.h"

#include <gtest/gtest.h>

namespace {

// Each start-up raises the count once and each shutdown lowers it once, never below 0.
TEST(NetworkLibrary, CountsUsersAndNeverGoesBelowZero) {
  const int32_t before = NetworkLibraryUsers();
  InitNetworkLibrary();
  InitNetworkLibrary();
  EXPECT_EQ(NetworkLibraryUsers(), before + 2);
  DoneNetworkLibrary();
  DoneNetworkLibrary();
  EXPECT_EQ(NetworkLibraryUsers(), before);
  for (int32_t i = 0; i <= before; ++i)
    DoneNetworkLibrary();
  EXPECT_EQ(NetworkLibraryUsers(), 0);
  for (int32_t i = 0; i < before; ++i)
    InitNetworkLibrary();
}

} // namespace
