// The client component's services of the game that start-up installs: the ones whose
// subsystems are built answer from them (the difficulty table); every other keeps its neutral
// answer. Main thread.
#pragma once

#include "network/client/client_game_services.h"

class GameClientServices : public IClientGameServices {
public:
  // The current difficulty becomes the default one, then the level of that name (ASCII case
  // ignored) when there is one; false when there is none. Without the settings record: false.
  bool SelectDifficulty(const RefString &name) override;
};

// Installs the one `GameClientServices` as the client's services (start-up).
void InstallGameClientServices();
