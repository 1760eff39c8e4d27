// The client component's services of the game that start-up installs: the ones whose
// subsystems are built answer from them (the difficulty table, the chat list); every other
// keeps its neutral answer. Main thread.
#pragma once

#include "network/client/client_game_services.h"

class GameClientServices : public IClientGameServices {
public:
  // The current difficulty becomes the default one, then the level of that name (ASCII case
  // ignored) when there is one; false when there is none. Without the settings record: false.
  bool SelectDifficulty(const RefString &name) override;
  // The levels' class names and the current level (none and 0 without the settings record).
  RefString DifficultyName(int32_t index) override;
  int32_t CurrentDifficulty() override;
  // Lines into the chat list (nothing while there is none): a plain line as a system line that
  // is always shown, a line labelled from a sending unit, a line under a ready label.
  void AddChatLine(int32_t channel, const RefString &name, const RefString &text) override;
  void ChatListAdd(int32_t channel, AIBrain *sender, const RefString &text, bool highlighted,
                   bool alwaysShown) override;
  void ChatListAddLine(int32_t channel, const RefString &label, const RefString &text,
                       bool highlighted, bool alwaysShown) override;
};

// Installs the one `GameClientServices` as the client's services (start-up).
void InstallGameClientServices();
