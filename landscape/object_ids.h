// The landscape's side of object ids: the debug text of an id, the class marker of forest
// objects (which give way when two world objects carry one `ID`), and the object registry
// through which links find static objects by id while the one landscape exists. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "core/containers/object_id.h"

class Landscape;

// The class token of forest objects: the forest class takes it as its `Token`, so the landscape
// tests for it with `IsKindOf(&ForestPlainClassToken)` below the layer that defines it.
inline constexpr ClassToken ForestPlainClassToken{"ForestPlain"};

// "Obj-x,z:index" for a static id, "Veh-n" (low 31 bits minus 1) otherwise.
class ObjectIdText {
public:
  explicit ObjectIdText(ObjectId id);
  const char *Text() const { return _text; }

private:
  char _text[32];
};

// Makes the landscape answer static ids of the object registry (`IObjectRegistry`): negative
// ids through `Landscape::GetObject`; created ids, and the saved ids of created objects, go to
// the registry installed before (none: null). Start-up installs it after making the landscape
// and removes it before destroying it; a second install replaces the landscape.
void InstallLandscapeObjectRegistry(Landscape &landscape);
// Puts the registry installed before back; nothing when none is installed.
void RemoveLandscapeObjectRegistry();
