// The classes that the game's requests to the network manager name, and the records those
// requests hand over beside their objects: what an explosion hits with, a group under high
// command and the data of one shot (the result of a computed hit is the objects' own
// `DoDamageResult`). The records are stand-ins of the terrain, weapons and group AI subsystems,
// whose records take these places when they are built: plain records of the fields the
// requests pass on. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "engine/objects/object_damage.h"

class AIBrain;
class AIGroup;
class AISubgroup;
class AITeamMember;
class AmmoType;
class Detector;
class Entity;
class EntityAI;
class EntityAIFull;
class GameValue;
class KBMessageInfo;
class Magazine;
class MarkerInfo;
class Matrix4P;
class NetworkObject;
class NetworkSimpleObject;
class Object;
class Person;
class Transport;
class Turret;
class VehicleInitMessage;
class VotingMissionProgressMessage;
class WaypointInfo;
struct LocalizedString;

// What an explosion hits with: the ammunition's values, its type, and the four vectors of the
// hit (position, surface normal, speed in and speed out).
struct ExplosionHitRecord {
  float hit = 0;
  float indirectHit = 0;
  float indirectHitRange = 0;
  float explosive = 0;
  // Not owned; null when the hit has no ammunition type.
  const AmmoType *ammoType = nullptr;
  // The ammunition type's class name, which the request sends.
  RefString ammoName;
  Vector3 pos;
  Vector3 surfNormal;
  Vector3 inSpeed;
  Vector3 outSpeed;
};

// A group under the high command of a unit: its name, team, two values of the commander's
// bar, and the group (not owned).
struct HCGroupInfo {
  RefString name;
  int32_t team = 0;
  int32_t flag = 0;
  int32_t slot = 0;
  AIGroup *group = nullptr;
};

// The data of one fired shot: where it starts, its direction and its visibility.
struct ShotData {
  Vector3 pos;
  Vector3 dir;
  float visible = 0;
};
