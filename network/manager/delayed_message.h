// `DelayedMessageInfo`: an effect message (explosion damage effects, weapon fire) that one player
// reported and that the server hands to another player by priority, nearest and newest first,
// instead of at once. One record per receiving player, kept in his player record; the server's
// sending step rates and drops them. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "network/messages/network_message.h"

// The value meaning "unknown" in a position's x.
constexpr float DelayedPositionUnknown = -3.4028235e38f;

struct DelayedMessageInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  DelayedMessageInfo() = default;
  // Builds the record of a received message: the message and its type, the game time now, and
  // by type: 37 decay 0.05, position "pos", base error from the ammunition's "explosive" and
  // "indirectHitRange" (1.0 without a known ammunition type); 38 base error 2 x "visible",
  // decay 0.2, position "pos"; any other type base error 1.0, decay 0.1, no position.
  DelayedMessageInfo(int32_t messageType, NetworkMessage *received);

  Ref<NetworkMessage> message;
  int32_t type = 0;
  float baseError = 1.0f;
  // Per second.
  float decay = 0.1f;
  float position[3] = {DelayedPositionUnknown, DelayedPositionUnknown, DelayedPositionUnknown};
  // Game time (ms) when the record was made.
  int32_t creationTime = 0;
};

// The entity type bank's ammunition values (`VehicleTypeBank::FindOrCreate` and `AmmoType` of the
// entities subsystem, which installs the real look-up): true with "explosive" and
// "indirectHitRange" of the named class when it is an ammunition type. Until then no class is
// one, so every explosion keeps the base error 1.0.
using AmmoValuesFunction = bool (*)(const char *className, float &explosive,
                                    float &indirectHitRange);
void SetAmmoValuesSource(AmmoValuesFunction source);
bool FindAmmoValues(const char *className, float &explosive, float &indirectHitRange);
