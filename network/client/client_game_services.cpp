#include "network/client/client_game_services.h"

namespace {

IClientGameServices *Installed = nullptr;

} // namespace

void SetClientGameServices(IClientGameServices *services) { Installed = services; }

IClientGameServices &GetClientGameServices() {
  static IClientGameServices neutral;
  return Installed != nullptr ? *Installed : neutral;
}
