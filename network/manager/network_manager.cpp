#include "network/manager/network_manager.h"

namespace {

NetworkManager DefaultManager;
NetworkManager *Installed = nullptr;

} // namespace

NetworkManager &GetNetworkManager() { return Installed != nullptr ? *Installed : DefaultManager; }

void SetNetworkManager(NetworkManager *manager) { Installed = manager; }
