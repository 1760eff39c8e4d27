// The nested record of a vehicle's or a turret's weapons (message type 179): the weapons
// context that names whose weapons travel, and the transfer that moves them to or from the
// nested message. The transfer belongs to the armed entities subsystem (19), which installs it
// at start-up; until then it moves nothing and succeeds. Main thread only.
#pragma once

#include <cstdint>

#include "network/messages/network_simple_object.h"

class EntityAIFull;
class Person;
class WeaponsState;

// Whose weapons a type-179 record holds: the vehicle, the weapons state (the vehicle's own or
// one of its turrets') and the gunner, none when no gunner is named.
struct WeaponsContext {
  // The record's type for every message class.
  static constexpr int32_t TypeId = 179;

  EntityAIFull *vehicle = nullptr;
  WeaponsState *weapons = nullptr;
  Person *gunner = nullptr;

  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const {
    (void)messageClass;
    return TypeId;
  }
};

// Moves the weapons state to or from the context's message (a message of type 179) in the
// context's direction and answers a `TransferResult`. The stand-in moves nothing and answers 0.
int32_t TransferWeaponsState(WeaponsContext &weapons, NetworkMessageContext &context);

using WeaponsStateTransfer = int32_t (*)(WeaponsContext &weapons, NetworkMessageContext &context);
// Installs the armed entities' transfer; null restores the stand-in.
void SetWeaponsStateTransfer(WeaponsStateTransfer transfer);
