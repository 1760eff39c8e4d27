// Placement of objects in the land squares' lists: the list record's upkeep (counters, bounds
// of the static objects, runs of one shape) and the landscape's add, remove and create calls.

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/containers/locked_object_link.h"
#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape_bank.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"
#include "landscape/shape_objects.h"
#include "script/game_value.h"
#include "script/sqs/object_value.h"

namespace {

LandscapeVariableSetter VariableSetter = nullptr;

// Square size and centre height of a list made while no landscape exists.
constexpr float NoLandscapeGrid = 50.0f;
constexpr float NoLandscapeHeight = 50.0f;
// Objects of this radius x scale or less never count as roadway objects.
constexpr float MinRoadwayRadius = 0.2f;
// Bits 8-11 of both hint words of a model that keeps its vertices at the ground's height.
constexpr uint32_t LandClipMask = 0xF00;
constexpr uint32_t LandClipKeepHeight = 0x800;

float ShapeRadius(const Object &object) {
  const LODShapeWithShadow *shape = object.GetShape();
  return shape != nullptr ? shape->BoundingSphere() * object.GetFrame().GetScale() : 0.0f;
}

// The square of a world coordinate: the terrain's rounding of a safe grid coordinate, clamped.
int32_t SquareOf(float c, float invGrid, int32_t mask) {
  int32_t index = 0;
  float fraction = 0;
  terrain_square::GridSquare(c, invGrid, index, fraction);
  return std::clamp(index, 0, mask);
}

// The shape bank's model of a name (lower-cased) or null; a name too long for any model file
// gives none.
LODShapeWithShadow *BankShape(const char *name, uint32_t flags) {
  char lower[1024];
  const char *text = name != nullptr ? name : "";
  int32_t n = 0;
  for (; text[n] != 0; ++n) {
    if (n == int32_t(sizeof(lower)) - 1)
      return nullptr;
    lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
  }
  lower[n] = 0;
  return GetShapeBank()->LoadShape(lower, flags);
}

} // namespace

Ref<Object> NewShapeObject(LODShapeWithShadow *shape, const ObjectIds &ids) {
  return new ObjectPlain(shape, ids);
}

// ---- The list record -------------------------------------------------------------------------

ObjectListFull::ObjectListFull(int32_t x, int32_t z) : _x(x), _z(z) { Init(x, z); }

ObjectListFull::~ObjectListFull() { Clear(); }

void ObjectListFull::Init(int32_t x, int32_t z) {
  const Landscape *land = GLandscape;
  const float grid = land != nullptr ? land->landGrid : NoLandscapeGrid;
  const float cx = grid * float(x) + grid * 0.5f;
  const float cz = grid * float(z) + grid * 0.5f;
  _cellCenter = Vector3(cx, land != nullptr ? land->SurfaceHeight(cx, cz) : NoLandscapeHeight, cz);
  _bMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
  _bMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  _radius = grid;
}

bool ObjectListFull::IsRoadwayObject(const Object &object) {
  const LODShapeWithShadow *shape = object.GetShape();
  return shape != nullptr && shape->RoadwayLevel() >= 0 && ShapeRadius(object) > MinRoadwayRadius;
}

float ObjectListFull::SizeMeasure(const Object &object) { return ShapeRadius(object); }

namespace {

// Step 6 of the bounds: the static object's sphere and box widen the list's.
void AddBounds(ObjectListFull &list, const Object &object) {
  const LODShapeWithShadow *shape = object.GetShape();
  if (shape == nullptr)
    return;
  const float r = ShapeRadius(object);
  const Vector3 &position = object.GetPosition();
  list._radius = std::max(list._radius, position.Distance(list._cellCenter) + r);
  list._maxMeasure = std::max(list._maxMeasure, ObjectListFull::SizeMeasure(object));
  const bool inside = position.x - r >= list._bMin.x && position.x + r <= list._bMax.x &&
                      position.y - r >= list._bMin.y && position.y + r <= list._bMax.y &&
                      position.z - r >= list._bMin.z && position.z + r <= list._bMax.z;
  if (inside)
    return;
  const Matrix4P &frame = object.GetTransform();
  const Vector3 &lo = shape->Min();
  const Vector3 &hi = shape->Max();
  for (int32_t corner = 0; corner < 8; ++corner) {
    const Vector3 local((corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                        (corner & 4) != 0 ? hi.z : lo.z);
    const Vector3 world = frame.FastTransform(local);
    list._bMin = Vector3(std::min(list._bMin.x, world.x), std::min(list._bMin.y, world.y),
                         std::min(list._bMin.z, world.z));
    list._bMax = Vector3(std::max(list._bMax.x, world.x), std::max(list._bMax.y, world.y),
                         std::max(list._bMax.z, world.z));
  }
}

void ResetBounds(ObjectListFull &list, float radius) {
  list._bMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
  list._bMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  list._radius = radius;
  list._maxMeasure = 0;
}

} // namespace

int32_t ObjectListFull::Add(Object *object, int32_t x, int32_t z, bool quiet) {
  (void)x, (void)z;
  const int32_t index = _objects.Add(Ref<Object>(object));
  if (!object->IsStaticObject()) {
    ++_nNonStatic;
  } else if (!quiet) {
    if (_objects.Size() == 1)
      ResetBounds(*this, GLandscape != nullptr ? GLandscape->landGrid : NoLandscapeGrid);
    AddBounds(*this, *object);
  }
  // The server keeps no ground clutter and builds no land segments: a roadway object only
  // counts.
  if (IsRoadwayObject(*object))
    ++_nRoadways;
  return index;
}

namespace {

// Takes entry `index` out and its counts with it; whether it was static (the bounds are then
// stale).
bool RemoveEntry(ObjectListFull &list, int32_t index) {
  const Ref<Object> object = list._objects[index];
  const bool roadway = object != nullptr && ObjectListFull::IsRoadwayObject(*object);
  const bool isStatic = object != nullptr && object->IsStaticObject();
  list._objects.Delete(index);
  if (!isStatic)
    --list._nNonStatic;
  if (roadway)
    --list._nRoadways;
  return isStatic;
}

} // namespace

void ObjectListFull::RemoveAt(int32_t index) {
  if (index < 0 || index >= _objects.Size())
    return;
  if (RemoveEntry(*this, index))
    UpdateBounds();
}

void ObjectListFull::ReleasePrimary(int32_t &x, int32_t &z) {
  x = -1;
  z = -1;
  ++_lockCount;
  bool staticRemoved = false;
  for (int32_t i = 0; i < _objects.Size();) {
    const Object *object = _objects[i];
    const uint8_t kind = object != nullptr ? object->GetObjectType() : 0;
    if (kind != TypePrimary && kind != TypeRoadPart) {
      ++i;
      continue;
    }
    const ObjectId id = object->GetStoredObjectId();
    if (id.IsStatic()) {
      x = id.GetCellX();
      z = id.GetCellZ();
    }
    // The bounds are recomputed once at the end: recomputing regroups the list, which would
    // move objects not yet looked at in front of the scan.
    staticRemoved = RemoveEntry(*this, i) || staticRemoved;
  }
  if (staticRemoved)
    UpdateBounds();
  --_lockCount;
}

void ObjectListFull::UpdateBounds() {
  ResetBounds(*this, 0);
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const Object *object = _objects[i];
    if (object != nullptr && object->IsStaticObject())
      AddBounds(*this, *object);
  }
  RegroupStatic();
}

namespace {

bool HasStaticId(const Object *object) {
  return object != nullptr && object->GetStoredObjectId().IsStatic();
}

// Static ids first; then the shape's own size (larger first), the shape itself, the object's
// measure (larger first). A strict weak order: runs of one shape stay together at any scale.
int CompareForGroups(const Ref<Object> *a, const Ref<Object> *b) {
  const Object *oa = *a;
  const Object *ob = *b;
  const bool sa = HasStaticId(oa), sb = HasStaticId(ob);
  if (sa != sb)
    return sa ? -1 : 1;
  const LODShapeWithShadow *shapeA = oa != nullptr ? oa->GetShape() : nullptr;
  const LODShapeWithShadow *shapeB = ob != nullptr ? ob->GetShape() : nullptr;
  if (shapeA != shapeB) {
    const float ra = shapeA != nullptr ? shapeA->BoundingSphere() : 0.0f;
    const float rb = shapeB != nullptr ? shapeB->BoundingSphere() : 0.0f;
    if (ra != rb)
      return ra > rb ? -1 : 1;
    return std::less<const LODShapeWithShadow *>()(shapeA, shapeB) ? -1 : 1;
  }
  const float ma = oa != nullptr ? ObjectListFull::SizeMeasure(*oa) : 0.0f;
  const float mb = ob != nullptr ? ObjectListFull::SizeMeasure(*ob) : 0.0f;
  if (ma != mb)
    return ma > mb ? -1 : 1;
  return 0;
}

} // namespace

void ObjectListFull::RegroupStatic() {
  _objects.QSort(CompareForGroups);
  _groups.Clear();
  const LODShapeWithShadow *previous = nullptr;
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const Object *object = _objects[i];
    if (!HasStaticId(object) || object->GetShape() == nullptr)
      break;
    const float measure = SizeMeasure(*object);
    if (_groups.Size() > 0 && object->GetShape() == previous) {
      ObjectGroup &group = _groups[_groups.Size() - 1];
      group.end = i + 1;
      group.measure = std::max(group.measure, measure);
    } else {
      ObjectGroup group;
      group.end = i + 1;
      group.measure = measure;
      _groups.Add(group);
    }
    previous = object->GetShape();
  }
  _groups.Realloc(_groups.Size());
}

void ObjectListFull::Clear() {
  int32_t nonStatic = 0, roadways = 0;
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const Object *object = _objects[i];
    if (object == nullptr)
      continue;
    if (!object->IsStaticObject())
      ++nonStatic;
    if (IsRoadwayObject(*object))
      ++roadways;
  }
  if (nonStatic != _nNonStatic)
    DebugLog("Clear: _nNonStatic not valid.");
  if (roadways != _nRoadways)
    DebugLog("Clear: _nRoadways not valid.");
  _objects.Clear();
  _nNonStatic = 0;
  _nRoadways = 0;
  _groups.Clear();
}

// ---- The landscape's placement calls ---------------------------------------------------------

int32_t Landscape::AddObjectToSquare(Object *object, int32_t x, int32_t z, bool quiet) {
  ObjectListFull *list = objectGrid.Get(x, z);
  if (list == nullptr) {
    ObjectListFull *made = new ObjectListFull(x, z);
    list = made;
    objectGrid.Set(x, z, made);
    // A store outside the grid keeps the list with the caller.
    delete made;
    list = objectGrid.Get(x, z);
    if (list == nullptr)
      return -1;
  }
  return list->Add(object, x, z, quiet);
}

int32_t Landscape::AddObjectAtPosition(Object *object, int32_t *outX, int32_t *outZ, bool quiet) {
  const Vector3 &position = object->GetPosition();
  const int32_t x = SquareOf(position.x, invLandGrid, landRangeMask);
  const int32_t z = SquareOf(position.z, invLandGrid, landRangeMask);
  if (outX != nullptr)
    *outX = x;
  if (outZ != nullptr)
    *outZ = z;
  return AddObjectToSquare(object, x, z, quiet);
}

namespace {

// Removes the object from the square's list when it holds it; whether it did.
bool RemoveFromSquare(Landscape &land, const Object *object, int32_t x, int32_t z) {
  ObjectListFull *list = land.objectGrid.Get(x, z);
  if (list == nullptr)
    return false;
  for (int32_t i = 0; i < list->_objects.Size(); ++i) {
    if (list->_objects[i] != object)
      continue;
    list->RemoveAt(i);
    if (list->_objects.Size() == 0 && list->_lockCount == 0) {
      ObjectListFull *none = nullptr;
      land.objectGrid.Set(x, z, none);
    }
    return true;
  }
  return false;
}

} // namespace

void Landscape::RemoveObject(Object *object) {
  if (object == nullptr)
    return;
  const ObjectId id = object->GetStoredObjectId();
  if (id.IsStatic()) {
    if (RemoveFromSquare(*this, object, id.GetCellX(), id.GetCellZ()))
      return;
    DebugLog("ObjId object was moved");
  }
  const Vector3 &position = object->GetPosition();
  const int32_t px = SquareOf(position.x, invLandGrid, landRangeMask);
  const int32_t pz = SquareOf(position.z, invLandGrid, landRangeMask);
  if (RemoveFromSquare(*this, object, px, pz))
    return;
  for (int32_t z = std::max(pz - 1, 0); z <= std::min(pz + 1, landRangeMask); ++z) {
    for (int32_t x = std::max(px - 1, 0); x <= std::min(px + 1, landRangeMask); ++x) {
      if (RemoveFromSquare(*this, object, x, z))
        return;
    }
  }
  for (int32_t z = 0; z <= landRangeMask; ++z) {
    for (int32_t x = 0; x <= landRangeMask; ++x) {
      if (objectGrid.Get(x, z) != nullptr && RemoveFromSquare(*this, object, x, z))
        return;
    }
  }
}

Ref<Object> Landscape::CreateMapObject(int32_t index, const char *name, uint32_t loadFlags,
                                       const Matrix4P &transform, int32_t x, int32_t z,
                                       bool quiet) {
  const Ref<LODShapeWithShadow> shape = BankShape(name, loadFlags);
  const ObjectId id = NewStaticObjectId(index, x, z);
  if (id.IsNull())
    return nullptr;
  // A model that cannot be loaded still gives its object (without shape), so the square's ids
  // stay those every machine computes; the shape bank reports the model itself.
  LODShapeWithShadow *model = shape != nullptr && shape->NLevels() > 0 ? shape.GetRef() : nullptr;
  // The object carries the file's number (`ID`); duplicates are renumbered after loading.
  ObjectIds ids;
  ids.worldId = index;
  ids.objectId = id;
  Ref<Object> object = NewShapeObject(model, ids);
  if (object->GetObjectType() != TypePrimary && object->GetObjectType() != TypeRoadPart)
    object->SetObjectType(TypePrimary);
  object->SetTransform(transform);
  AddObjectToSquare(object, x, z, quiet);
  return object;
}

Ref<Object> Landscape::AddMapObject(int32_t index, const char *name, const Matrix4P &transform,
                                    bool quiet) {
  const Vector3 &position = transform.Position();
  const int32_t x = SquareOf(position.x, invLandGrid, landRangeMask);
  const int32_t z = SquareOf(position.z, invLandGrid, landRangeMask);
  uint32_t flags = ShapeShadow;
  const Ref<LODShapeWithShadow> shape = BankShape(name, ShapeShadow);
  if (shape != nullptr && shape->AnimationKind() == AnimTypeSoftware &&
      (shape->orHints & LandClipMask) == LandClipKeepHeight &&
      (shape->andHints & LandClipMask) == LandClipKeepHeight &&
      std::strcmp(shape->className.Data(), "forest") != 0)
    flags = ShapeShadow | ShapeNotAnimated;
  return CreateMapObject(index, name, flags, transform, x, z, quiet);
}

Ref<Object> Landscape::CreateObjectAt(const Vector3 &position, float angle,
                                      LODShapeWithShadow *shape) {
  ++lastObjectID;
  ObjectIds ids;
  ids.worldId = lastObjectID;
  ids.objectId = ObjectId(lastObjectID + 1);
  Ref<Object> object = NewShapeObject(shape, ids);
  Matrix4P frame = object->GetTransform();
  if (angle != 0) {
    frame.SetRotationY(angle * 0.017453292f);
    object->SetOrientation(frame.Orientation());
  }
  const Vector3 centre = shape != nullptr ? shape->BoundingCenter() : Vector3(0, 0, 0);
  object->SetPosition(position + object->GetTransform().Rotate(centre));
  AddObjectAtPosition(object, nullptr, nullptr, false);
  return object;
}

Ref<Object> Landscape::CreateObjectByName(float x, float y, float z, float angle,
                                          const char *name) {
  const Ref<LODShapeWithShadow> shape = BankShape(name, ShapeShadow);
  return CreateObjectAt(Vector3(x, y, z), angle, shape);
}

LandscapeVariableSetter SetLandscapeVariableSetter(LandscapeVariableSetter setter) {
  const LandscapeVariableSetter previous = VariableSetter;
  VariableSetter = setter;
  return previous;
}

// The scene of the server keeps no pending editor objects and no selection arrow: only the
// array of the selected objects is published.
void Landscape::PublishSelection(const AutoArray<SelectionItem> &items) {
  GameArrayType selected;
  for (int32_t i = 0; i < items.Size(); ++i) {
    Object *object = Object::GetObjectById(items[i].id);
    if (object != nullptr)
      selected.Add(MakeObjectValue(LockedObjectLink(object)));
  }
  if (VariableSetter != nullptr)
    VariableSetter("zvk_prospel_selection", GameValue(selected));
}
