// The classes of the armed entities and the AI as the message payloads see them, on the world
// object and the entity classes (engine/objects/object.h, entities/): networked objects that
// answer their class tags, so that a received reference to an object of another class gives no
// object. `Entity`, `EntityAI`, `EntityAIFull` and `Transport` are the entities' own; the others
// are stand-ins of the shots (20), effects (21), soldiers (22), turrets (25), triggers (28) and
// the AI (33-36) subsystems, whose classes take these places when they are built. The world
// stand-ins have no model, type or ids of their own unless given them. `AIBrain` and `AIUnit` are
// in network/payload/ai_unit_link.h. Main thread only.
#pragma once

#include "core/containers/dyn_cast.h"
#include "engine/objects/object.h"
#include "entities/armed/entity_ai.h"
#include "entities/armed/weapons_state.h"
#include "entities/entity/entity.h"
#include "entities/transport/transport.h"
#include "network/payload/network_object.h"

// Defines the tag of a stand-in class whose base is `Base`.
#define WORLD_CLASS_TAG(Base)                                                                      \
public:                                                                                            \
  static const ClassToken Token;                                                                   \
  bool IsKindOf(const ClassToken *token) const override {                                          \
    return token == &Token || Base::IsKindOf(token);                                               \
  }

// A soldier (soldier subsystem, 22).
class Person : public EntityAIFull {
  WORLD_CLASS_TAG(EntityAIFull)
};
inline const ClassToken Person::Token = {"Person"};

// A turret of a vehicle, a networked object of its own with its weapons state (turrets, 25).
class Turret : public NetworkObject {
  WORLD_CLASS_TAG(NetworkObject)

public:
  RefString GetDebugName() const override { return RefString("Turret"); }
  virtual WeaponsState &GetWeapons() { return _weapons; }

private:
  WeaponsState _weapons;
};
inline const ClassToken Turret::Token = {"Turret"};

// A flying shot or missile (weapons subsystem, 20).
class Shot : public Entity {
  WORLD_CLASS_TAG(Entity)
};
inline const ClassToken Shot::Token = {"Shot"};

// A mine: a shot with an active flag (weapons subsystem, 20).
class Mine : public Shot {
  WORLD_CLASS_TAG(Shot)
};
inline const ClassToken Mine::Token = {"Mine"};

// A fireplace with a burning flag (effects subsystem, 21).
class Fireplace : public EntityAI {
  WORLD_CLASS_TAG(EntityAI)
};
inline const ClassToken Fireplace::Token = {"Fireplace"};

// A trigger (triggers subsystem, 28).
class Detector : public Entity {
  WORLD_CLASS_TAG(Entity)
};
inline const ClassToken Detector::Token = {"Detector"};

// A group (group AI subsystem, 34).
class AIGroup : public NetworkObject {
  WORLD_CLASS_TAG(NetworkObject)
};
inline const ClassToken AIGroup::Token = {"AIGroup"};

// A subgroup (subgroups subsystem, 35).
class AISubgroup : public NetworkObject {
  WORLD_CLASS_TAG(NetworkObject)
};
inline const ClassToken AISubgroup::Token = {"AISubgroup"};

// A team member with a variable space of its own (unit AI subsystem, 36).
class AITeamMember : public NetworkObject {
  WORLD_CLASS_TAG(NetworkObject)
};
inline const ClassToken AITeamMember::Token = {"AITeamMember"};

#undef WORLD_CLASS_TAG
