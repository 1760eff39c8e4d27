// How save games and bulk lookups name world objects: a reference is the object's id under
// "oid" (0 for none; a negative id names a static landscape object by its cell and index), and
// resolving one finds the object through the World or the landscape. `Object::GetObjectById`
// and `ObjectId::LoadRef` are declared with their classes. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/object_id.h"

class Object;
class ParamArchive;

// Writes the object's id under "oid" (from version 1, default 0); the archive's result.
int32_t SaveObjectRef(Object &object, ParamArchive &archive);
// Reads "oid" and resolves it through the World: the object, or null for an archive error, a
// missing entry or an id that names nothing (after the lookup's own line). A static object's
// cell is not left locked.
Object *LoadObjectRef(ParamArchive &archive);
// For a static id: with `loadedOnly`, whether the cell's object list is loaded and locked (true
// for a landscape without a cache of cell lists); otherwise the landscape is asked to make the
// list available within a loading budget of 100, and answers whether it is. Other ids, and no
// landscape at all, answer true.
bool IsObjectIdReady(ObjectId id, bool loadedOnly);
