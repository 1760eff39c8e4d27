#include "network/session/network_library.h"

namespace {

int32_t Users = 0;

} // namespace

void InitNetworkLibrary() { ++Users; }

void DoneNetworkLibrary() {
  if (Users > 0)
    --Users;
}

int32_t NetworkLibraryUsers() { return Users; }
