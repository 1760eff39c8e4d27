// The engine's world object as a translation unit sees it that includes the engine's header
// alone (object_test_view.cpp), for the families' tests to compare with what their own units
// see through world_classes.h: a second definition of `Object` in the program shows here as a
// different size or layout. This header names no world class. Test-only; main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "core/containers/object_id.h"
#include "network/payload/network_object.h"

namespace testkit {

struct ObjectClassView {
  size_t size = 0;
  size_t alignment = 0;
  const ClassToken *token = nullptr;
};

// `Object` measured by the engine-only unit.
ObjectClassView EngineObjectView();

// A new plain engine object (`ObjectPlain`) without a model: a primary object with the ids, as
// the landscape places them. The caller holds the reference.
NetworkObject *NewEnginePlainObject(int32_t worldId, ObjectId objectId);

} // namespace testkit
