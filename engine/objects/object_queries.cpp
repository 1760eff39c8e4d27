#include "engine/objects/internal/object_queries.h"

#include "engine/shape/poly.h"

namespace ObjectQueries {

bool ChooseCollisionLevel(const Object &object, QueryLevel &level) {
  const LODShapeWithShadow *model = object.GetShape();
  if (model == nullptr)
    return false;
  if (object.UseWreckLevel()) {
    level.index = model->WreckLevel();
    level.components = nullptr;
  } else {
    level.index = model->GeometryLevel();
    level.components = level.index >= 0 ? model->GeometryComponents() : nullptr;
  }
  if (level.index < 0)
    return false;
  level.shape = model->LevelShape(level.index);
  return level.shape != nullptr;
}

void PrepareContext(AnimationContext &context, const QueryLevel &level) {
  context.Prepare(*level.shape, nullptr, false);
  context.CopyBounds(*level.shape);
  context.PrepareComponents(level.components);
}

void UpdatePlanes(AnimationContext &context, const QueryLevel &level) {
  if (!context.planesValid || context.BoundsChanged())
    context.UpdatePlanesAndBounds(*level.shape);
}

void UpdateComponents(AnimationContext &context, const QueryLevel &level) {
  if (level.components != nullptr && !context.ComponentsValid())
    context.UpdateComponents(*level.shape, *level.components);
}

void ComponentBox(const AnimationContext &context, const ConvexComponent &component, int32_t i,
                  Vector3 box[2]) {
  if (const ComponentRecord *record = context.Component(i)) {
    box[0] = record->minPoint;
    box[1] = record->maxPoint;
  } else {
    box[0] = component.minPoint;
    box[1] = component.maxPoint;
  }
}

Vector3 ComponentCenter(const AnimationContext &context, const ConvexComponent &component,
                        int32_t i) {
  const ComponentRecord *record = context.Component(i);
  return record != nullptr ? record->center : component.center;
}

float ComponentRadius(const AnimationContext &context, const ConvexComponent &component,
                      int32_t i) {
  const ComponentRecord *record = context.Component(i);
  return record != nullptr ? record->radius : component.radius;
}

void ContextBox(const AnimationContext &context, Vector3 box[2]) {
  box[0] = context.Min();
  box[1] = context.Max();
}

void FacePolygon(const Shape &level, const Vector3 *positions, const ConvexComponent &component,
                 int32_t i, const Matrix4P &transform, ConvexPolygon &polygon) {
  polygon.Clear();
  const Poly face = component.GetFace(level, i);
  for (int32_t k = 0; k < face.N(); k++)
    polygon.Add(transform.FastTransform(positions[face.Vertex(k)]));
}

bool HasFirstPlane(const ConvexComponent &component, const AutoArray<Plane> &planes) {
  if (component.faces.Size() == 0 || component.faces[0] < 0 || component.faces[0] >= planes.Size())
    return false;
  return component.GetPlane(planes, 0).normal.SquareSize() > 0;
}

} // namespace ObjectQueries
