#include "app/initgame/client_services.h"

#include "ui/chat/chat_list.h"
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

RefString GameClientServices::DifficultyName(int32_t index) {
  if (GConfig == nullptr)
    return RefString();
  return RefString(GConfig->GetDifficultyName(index));
}

int32_t GameClientServices::CurrentDifficulty() {
  return GConfig != nullptr ? GConfig->difficulty : 0;
}

void GameClientServices::AddChatLine(int32_t channel, const RefString &name,
                                     const RefString &text) {
  if (GChatList != nullptr)
    GChatList->AddLine(channel, name.Data(), text.Data(), false, true);
}

void GameClientServices::ChatListAdd(int32_t channel, AIBrain *sender, const RefString &text,
                                     bool highlighted, bool alwaysShown) {
  if (GChatList != nullptr)
    GChatList->Add(channel, sender, text.Data(), highlighted, alwaysShown);
}

void GameClientServices::ChatListAddLine(int32_t channel, const RefString &label,
                                         const RefString &text, bool highlighted,
                                         bool alwaysShown) {
  if (GChatList != nullptr)
    GChatList->AddLine(channel, label.Data(), text.Data(), highlighted, alwaysShown);
}

void InstallGameClientServices() {
  // Built before the first client, never destroyed: the services outlive every component.
  static GameClientServices services;
  SetClientGameServices(&services);
}
