// The records of players, squads and the mission header that a network component keeps.
// Stand-ins of the message payload subsystem with only what the component base reads; that
// subsystem replaces them with its full classes. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

// A squad of connected players (counted; shared by its players' identities).
class SquadIdentity : public RefCount {
public:
  // The squad's short name, shown after a member's name.
  RefString nick;
};

// The identity of one connected player.
struct PlayerIdentity {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The player id the session gave the player.
  int32_t dpnid = 0;
  RefString name;
  Ref<SquadIdentity> squad;

  // The name, followed by " [" the squad's nick "]" when the player has a squad.
  RefString GetName() const;
};

// What the game reads of a session's mission header: one difficulty flag per difficulty option
// (0 off, else on), in the order of the difficulty options.
struct MissionHeader {
  static constexpr int32_t DifficultyFlagCount = 21;
  uint8_t difficultyFlags[DifficultyFlagCount] = {};
};
