// Named places of the world: `Location` (a place of the world's configuration, a summit, or one
// a script made) with its geometry, attached object, texts, speech and side, and
// `DynamicLocation`, the script-made kind with variables of its own. Static locations are held
// by the landscape's `LocationIndex`, dynamic ones by the World's list; links from script values
// are weak. Saved games store dynamic locations whole and refer to any location by reference.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "mission/locations/dynamic_location_list.h"
#include "script/game_variable.h"

class GameState;
class LocationIndex;
class LocationType;
class ParamArchive;

// Alternative speech words under a class name.
struct SpeechVariant {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  AutoArray<RefString> speech;
};

class Location : public RemoveLLinks {
public:
  // No type, at (0, 0, 0); for a saved dynamic location that is restored.
  Location();
  Location(LocationType *type, const Vector3 &position, float a, float b, float direction = 0);
  // The type of the name found or made in the location type bank (null counts as "").
  Location(const char *typeName, const Vector3 &position, float a, float b);
  ~Location() override;
  Location(const Location &) = delete;
  Location &operator=(const Location &) = delete;

  // Null for a static location; a dynamic location's own variables.
  virtual GameVarSpace *GetVars() { return nullptr; }
  // The keys of the location in archive order; the archive's error code, the first failing key
  // ending it.
  virtual int32_t Serialize(ParamArchive &archive);
  // A reference: "id" alone for a dynamic location (negative id), else "x", "y" and "id".
  virtual int32_t SaveRef(ParamArchive &archive);
  // The location a reference names: a negative id the World's dynamic location at -1 - id, else
  // the index's location of the cell (x, y) at id. Null when a key cannot be read or nothing is
  // there (also while no landscape or World is installed).
  static Location *LoadRef(ParamArchive &archive);

  // The attached object's position while it is attached and exists, else the stored position.
  Vector3 GetPosition() const;
  // Unit vectors (height 0) of the area's axes: the first, of half size a, along
  // (cos direction, -sin direction) in (x, z); the second, of half size b, along
  // (sin direction, cos direction).
  Vector3 FirstAxis() const;
  Vector3 SecondAxis() const;

  Ref<LocationType> type;
  // Stored position; x and z are horizontal, y the height.
  Vector3 position;
  // An object the location follows.
  LockedObjectLink attached;
  // Half sizes (metres) along the first and the second axis.
  float a = 0;
  float b = 0;
  // Rotation of the area in radians.
  float direction = 0;
  // A rectangle, else an ellipse.
  bool rectangular = false;
  // Rank for the map and scripts: the type's importance, 0 without a type.
  float importance = 0;
  // Distance to the nearest location of the same draw style ranking before it; set by the
  // landscape after loading, read by the map.
  float separation = 0;
  // Display text; "@" starts a string-table key.
  RefString text;
  // The words the radio speaks the name with.
  AutoArray<RefString> speech;
  AutoArray<SpeechVariant> speechVariants;
  // A side number (engine/objects/side_names.h); 4 is unknown.
  int32_t side = 4;
  // The name scripts know the location by.
  RefString varName;
  // Static: the index in its cell's list (never negative). Dynamic: -1 - its index in the World's
  // list as numbered before a save; -1 until then.
  int32_t id = -1;
};

class DynamicLocation : public Location {
public:
  DynamicLocation() : _vars(true) {}
  DynamicLocation(LocationType *type, const Vector3 &position, float a, float b,
                  float direction = 0)
      : Location(type, position, a, b, direction), _vars(true) {}
  DynamicLocation(const char *typeName, const Vector3 &position, float a, float b)
      : Location(typeName, position, a, b), _vars(true) {}
  ~DynamicLocation() override;

  GameVarSpace *GetVars() override { return &_vars; }
  // The location's keys, then "Variables" with the installed game state as the archive's
  // context (the archive's own context is put back afterwards, also after an error).
  int32_t Serialize(ParamArchive &archive) override;

private:
  GameVarSpace _vars;
};

// A weak link to the location `Location::LoadRef` finds, or to none; always success, so a saved
// reference to a location that is gone reads as no location.
int32_t LoadLocationLink(ParamArchive &archive, LLink<Location> &link);

// Where `Location::LoadRef` finds locations: the landscape installs its index when it is made
// and clears it (null) when it goes; the World does the same with its list. Each answers the
// previous one.
LocationIndex *SetStaticLocationResolver(LocationIndex *index);
DynamicLocationList *SetDynamicLocationResolver(DynamicLocationList *list);
LocationIndex *GetStaticLocationResolver();
DynamicLocationList *GetDynamicLocationResolver();

// The world position of an attached object; false when it has none to give. Stand-in until the
// objects subsystem installs the position of its objects: without it a location reports its
// stored position. Answers the previous function.
using ObjectPositionFunction = bool (*)(RemoveSoftLinks &object, Vector3 &position);
ObjectPositionFunction SetObjectPositionFunction(ObjectPositionFunction function);

// The program's one game state, the context in which saved variables are created; start-up
// installs it once the state exists. Without one the archive's own context is used.
GameState *SetLocationGameState(GameState *state);
