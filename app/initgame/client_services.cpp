#include "app/initgame/client_services.h"

#include "ui/difficulty/config.h"

bool GameClientServices::SelectDifficulty(const RefString &name) {
  if (GConfig == nullptr)
    return false;
  Config &config = *GConfig;
  config.difficulty = config.defaultDifficulty;
  const int32_t index = config.FindDifficultyNoCase(name.Data() != nullptr ? name.Data() : "");
  if (index < 0)
    return false;
  config.difficulty = index;
  return true;
}

void InstallGameClientServices() {
  // Built before the first client, never destroyed: the services outlive every component.
  static GameClientServices services;
  SetClientGameServices(&services);
}
