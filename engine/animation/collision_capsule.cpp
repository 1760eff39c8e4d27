#include "engine/animation/collision_capsule.h"

#include "core/log/frame_functions.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"

namespace {

Ref<LODShape> LoadStandAlone(const char *name) {
  return Ref<LODShape>(new LODShapeWithShadow(name, false));
}

CollisionShapeLoader Loader = &LoadStandAlone;
CollisionCapsuleBank *Bank = nullptr;

int32_t FindPatternEntry(const AutoArray<RefString> &pattern, const char *name) {
  for (int32_t i = 0; i < pattern.Size(); ++i)
    if (StrICmp(pattern[i].Data(), name) == 0)
      return i;
  return -1;
}

} // namespace

CollisionCapsule::CollisionCapsule(const char *shapeName) : _shapeName(shapeName) {}

CollisionCapsule::~CollisionCapsule() = default;

bool CollisionCapsule::Init(const AutoArray<RefString> &vertexPattern,
                            const AutoArray<int32_t> &componentPattern) {
  if (_initialised)
    return true;
  Ref<LODShape> model = Loader(_shapeName.Data());
  const int32_t geometry = model.NotNull() ? model->GeometryLevel() : -1;
  const Shape *level = geometry >= 0 ? model->LevelShape(geometry) : nullptr;
  if (level == nullptr) {
    WarningMessage("No geometry level found in collision shape %s", _shapeName.Data());
    return false;
  }
  _points.Resize(0);
  for (int32_t i = 0; i < vertexPattern.Size(); ++i)
    _points.Add(Vector3(0, 0, 0));
  const Vector3 offset = model->BoundingCenter();
  for (int32_t i = 0; i < level->NNamedSel(); ++i) {
    const NamedSelection &selection = level->NamedSel(i);
    if (selection.Size() != 1)
      continue;
    const int32_t entry = FindPatternEntry(vertexPattern, selection.Name().Data());
    if (entry < 0) {
      WarningMessage("Unknown selection %s in collision geometry pattern.",
                     selection.Name().Data());
      continue;
    }
    const int32_t vertex = selection[0];
    if (vertex >= 0 && vertex < level->NVertex())
      _points[entry] = level->Pos(vertex) + offset;
  }
  const ConvexComponents *components = model->GetConvexComponents(geometry);
  _componentFlags.Resize(0);
  for (int32_t i = 0; i < componentPattern.Size(); ++i)
    _componentFlags.Add(components != nullptr &&
                        components->FindComponent(componentPattern[i]) >= 0);
  _initialised = true;
  return true;
}

void CollisionCapsule::Apply(AnimationContext &context, const Shape &level,
                             const AutoArray<int32_t> &vertices,
                             const AutoArray<int32_t> &sections) const {
  if (!_initialised) {
    ReportLog("Collision capsule %s not initialized.", _shapeName.Data());
    return;
  }
  const int32_t vertexCount = vertices.Size() < _points.Size() ? vertices.Size() : _points.Size();
  for (int32_t i = 0; i < vertexCount; ++i) {
    const int32_t v = vertices[i];
    if (v < 0)
      continue;
    context.InitVertices(level);
    if (v < context.Positions().Size())
      context.Positions()[v] = _points[i];
  }
  const int32_t sectionCount =
      sections.Size() < _componentFlags.Size() ? sections.Size() : _componentFlags.Size();
  for (int32_t i = 0; i < sectionCount; ++i) {
    const int32_t s = sections[i];
    if (s < 0)
      continue;
    // The section records are copied once the context holds positions.
    context.InitVertices(level);
    context.CopySections(level);
    if (s < context.Sections().Size())
      context.Sections()[s].present = _componentFlags[i];
  }
}

CollisionCapsuleBank::~CollisionCapsuleBank() = default;

CollisionCapsule *CollisionCapsuleBank::New(const char *shapeName) {
  const char *name = shapeName != nullptr ? shapeName : "";
  for (int32_t i = 0; i < _items.Size(); ++i)
    if (StrICmp(_items[i]->GetShapeName().Data(), name) == 0)
      return _items[i];
  Ref<CollisionCapsule> capsule = new CollisionCapsule(name);
  _items.Add(capsule);
  return capsule;
}

void CollisionCapsuleBank::Clear() { _items.Clear(); }

CollisionCapsuleBank &GetCollisionCapsuleBank() {
  if (Bank == nullptr)
    Bank = new CollisionCapsuleBank();
  return *Bank;
}

void ReleaseCollisionCapsuleBank() {
  delete Bank;
  Bank = nullptr;
}

CollisionShapeLoader SetCollisionShapeLoader(CollisionShapeLoader loader) {
  const CollisionShapeLoader old = Loader;
  Loader = loader != nullptr ? loader : &LoadStandAlone;
  return old;
}
