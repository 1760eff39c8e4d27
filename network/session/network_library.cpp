#include "network/session/network_library.h"

#include <atomic>

namespace {

std::atomic<int32_t> Users{0};

} // namespace

void InitNetworkLibrary() { Users.fetch_add(1); }

void DoneNetworkLibrary() {
  int32_t users = Users.load();
  while (users > 0 && !Users.compare_exchange_weak(users, users - 1)) {
  }
}

int32_t NetworkLibraryUsers() { return Users.load(); }
