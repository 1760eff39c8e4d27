// The object factory of a model (`LODShapeWithShadow::NewObject` of the map-object classes).
// Stand-in until the map-object classes: every model, and no model at all, makes an
// `ObjectPlain` with the model, number and id given. Main thread only.
#pragma once

#include "core/containers/ref_count.h"

class LODShapeWithShadow;
class Object;
struct ObjectIds;

Ref<Object> NewShapeObject(LODShapeWithShadow *shape, const ObjectIds &ids);
