#include <algorithm>
#include <cmath>

#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/shape.h"
#include "engine/shape/vertex_table.h"

void AnimationContext::PrepareComponents(const ConvexComponents *components) {
  _components.Resize(0);
  _componentsPresent = components != nullptr;
  _componentsValid = false;
  if (components != nullptr)
    _components.Resize(components->Size());
}

void AnimationContext::UpdateComponents(const Shape &level, const ConvexComponents &components) {
  if (!_componentsPresent)
    return;
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  const int32_t count = std::min(_components.Size(), components.Size());
  for (int32_t c = 0; c < count; c++) {
    const ConvexComponent &component = *components[c];
    ComponentRecord &record = _components[c];
    if (!_positionsPresent) {
      // The level's own positions: the component's values are those.
      record.minPoint = component.minPoint;
      record.maxPoint = component.maxPoint;
      record.center = component.center;
      record.radius = component.radius;
      continue;
    }
    bool any = false;
    Vector3 low(0, 0, 0), high(0, 0, 0);
    for (int32_t i = 0; positions != nullptr && i < component.points.Size(); i++) {
      const int32_t index = component.points[i];
      if (index < 0 || index >= positions->Size())
        continue;
      const Vector3 &p = (*positions)[index];
      if (!any) {
        low = high = p;
        any = true;
      } else {
        low.SetMin(p);
        high.SetMax(p);
      }
    }
    record.minPoint = low;
    record.maxPoint = high;
    record.center = (low + high) * 0.5f;
    float largest = 0;
    for (int32_t i = 0; positions != nullptr && i < component.points.Size(); i++) {
      const int32_t index = component.points[i];
      if (index >= 0 && index < positions->Size())
        largest = std::max(largest, ((*positions)[index] - record.center).SquareSize());
    }
    record.radius = std::sqrt(largest);
  }
  _componentsValid = true;
}

const AutoArray<Plane> &AnimationContext::QueryPlanes(const Shape &level) const {
  return planesPresent ? _planes : level.Planes();
}

const Vector3 *AnimationContext::QueryPositions(const Shape &level) const {
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  return positions != nullptr ? positions->Data() : nullptr;
}
