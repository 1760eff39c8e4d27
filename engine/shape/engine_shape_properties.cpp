#include "engine/shape/engine_shape_properties.h"

#include "core/log/frame_functions.h"

void EngineShapeProperties::GetTreeCrown(Vector3 &minimum, Vector3 &maximum) const {
  (void)minimum, (void)maximum;
  ReportLog("Not a tree - cannot get tree crown property");
}
