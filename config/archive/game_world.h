// What save archives and line scripts need of the running world, declared here below both: the
// game clock, taking a new line script and finding objects by id. The world installs its
// implementation at start-up; until one is installed the game time is 0, new scripts are not
// taken and lookups go to the object registry alone. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/locked_object_link.h"

class Script;

// Stand-in until the world simulation subsystem: the interface of its World object.
class IGameWorld {
public:
  // The game clock: milliseconds of simulation time.
  virtual int32_t GetGameTime() const = 0;
  // Appends the script to the world's scripts (taking a reference); with runNow it loads the
  // script and runs one step at once, dropping it again when that step finished it.
  virtual void AddScript(Script *script, bool runNow) = 0;
  // 0 gives a null link; a negative id the landscape object (`GetObjectById`); a positive id the
  // object of the world's lists; when none holds it the debug line "Id %s not found" (the id in
  // decimal) and a null link.
  virtual LockedObjectLink FindObject(ObjectId id);

protected:
  ~IGameWorld() = default;
};

// Installs the world (null uninstalls) and answers the previous one.
IGameWorld *SetGameWorld(IGameWorld *world);
// The installed world, or null.
IGameWorld *GetGameWorld();
// The installed world's game time; 0 without one.
int32_t GameTime();
// The installed world's `FindObject`, else the lookup of the base `IGameWorld::FindObject`.
LockedObjectLink FindWorldObject(ObjectId id);
