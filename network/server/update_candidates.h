// The per-player candidate lists of the server's sending step: every object update and delayed
// effect message that may go to the player this frame, with its rating. A list is rebuilt each
// frame and names the records it rates without owning them. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/math/vector3.h"

class NetworkObjectInfo;
class NetworkPlayerObjectInfo;

struct UpdateCandidate {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Kind 3: the index of the delayed message in the player's list; else -1.
  int32_t delayed = -1;
  // Kinds 0..2: the object's record and what the player has received of it; else null.
  NetworkObjectInfo *object = nullptr;
  NetworkPlayerObjectInfo *playerObject = nullptr;
  // Update class 0, 1 or 2, or 3 for a delayed message.
  int32_t kind = 0;
  float priority = 0;
  float error = 0;
};

// The candidates of one player. A candidate is taken at most once: the sending step takes it out
// of the list's heap when it sends it.
using UpdateCandidateList = AutoArray<UpdateCandidate>;

// One player's turn of the frame: his id, his record's index and his candidate list (kept from
// frame to frame so its storage is reused).
struct UpdateSendTurn {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t player = 0;
  int32_t index = 0;
  bool collect = false;
  UpdateCandidateList candidates;
};

// What the rating of one object reads of its record, the same for every player, gathered once
// per frame: whether its generic update carries a crew (driver, cargo or gunner), and the class,
// type, kind of rating and position of its newest update.
struct UpdateRecordView {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  uint8_t carrierFlags = 0;
  uint8_t chosenFlags = 0;
  int32_t chosenClass = -1;
  int32_t chosenType = -1;
  Vector3 position;
};
