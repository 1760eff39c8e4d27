// The derived data of a finished model: bounds and centring, radius, area ratio, components of
// the collision levels with settling and view edges, mass and inertia, tree crown, level
// summaries and colours, armor, shadow offset and the model transform.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/math/scalar_math.h"
#include "engine/engine.h"
#include "engine/material/tex_material.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape_bank.h"
#include "engine/texture.h"

namespace {

constexpr float LargestFloat = 3.4028235e38f;

// A level's shape read between its reference's lock and unlock.
class LockedLevel {
public:
  explicit LockedLevel(ShapeRef *ref) : _ref(ref) {
    if (_ref != nullptr)
      _ref->Lock();
  }
  ~LockedLevel() {
    if (_ref != nullptr)
      _ref->Unlock();
  }
  LockedLevel(const LockedLevel &) = delete;
  LockedLevel &operator=(const LockedLevel &) = delete;
  Shape *GetShape() const { return _ref ? _ref->GetShape() : nullptr; }

private:
  ShapeRef *_ref;
};

// A level's vertices kept in memory while they are read or moved.
class HeldLevel {
public:
  explicit HeldLevel(Shape *shape) : _shape(shape) {
    GetShapeBank()->UntrackLevel(shape, shape->GetOwner());
  }
  ~HeldLevel() { GetShapeBank()->TrackLevel(_shape); }
  HeldLevel(const HeldLevel &) = delete;
  HeldLevel &operator=(const HeldLevel &) = delete;

private:
  Shape *_shape;
};

// x times InvSqrt of x: the length of a vector of squared length x (0 for 0).
float LengthOfSquare(float x) { return x > 0 ? x * InvSqrt(x) : 0.0f; }

void Extend(Vector3 &minimum, Vector3 &maximum, const Vector3 &lo, const Vector3 &hi) {
  minimum.SetMin(lo);
  maximum.SetMax(hi);
}

Color Scaled(const Color &c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a * f); }

} // namespace

// ---- Bounds and centring ----

void LODShape::CalculateMinMax(bool recalculateLevels) {
  if (recalculateLevels)
    for (int32_t i = 0; i < _nLods; i++)
      if (Shape *shape = LevelShape(i); shape != nullptr && shape->GetData() != nullptr)
        shape->RecalculateBounds();
  _minMax[0] = Vector3(1e10f, 1e10f, 1e10f);
  _minMax[1] = Vector3(-1e10f, -1e10f, -1e10f);
  for (int32_t i = 0; i < _nLods; i++)
    if (const Shape *shape = LevelShape(i))
      Extend(_minMax[0], _minMax[1], shape->Min(), shape->Max());
  CalculateVisualBox();
  CalculateBoundingCenter(true);
}

void LODShape::CalculateVisualBox() {
  if (_minShadow == _nLods) {
    _minMaxVisual[0] = _minMax[0];
    _minMaxVisual[1] = _minMax[1];
    return;
  }
  Vector3 minimum(1e10f, 1e10f, 1e10f), maximum(-1e10f, -1e10f, -1e10f);
  bool any = false;
  for (int32_t i = 0; i < _minShadow && i < _nLods; i++)
    if (const Shape *shape = LevelShape(i)) {
      Extend(minimum, maximum, shape->Min(), shape->Max());
      any = true;
    }
  _minMaxVisual[0] = any ? minimum : _minMax[0];
  _minMaxVisual[1] = any ? maximum : _minMax[1];
}

void LODShape::CalculateBoundingCenter(bool recalculateRadius) {
  Vector3 offset(0, 0, 0);
  if (!lockAutoCenter) {
    if (autoCenter && _nLods > 0) {
      offset = (_minMax[0] + _minMax[1]) * 0.5f;
      const Shape *first = LevelShape(0);
      if (first != nullptr && (first->AndHints() & 0x100) != 0 &&
          (first->GetSpecialFlags() & 2) != 0)
        offset.y = 0;
    } else {
      offset = -_boundingCenter;
    }
    if (offset.SquareSize() < 1e-10f && _boundingSphere > 0) {
      if (recalculateRadius)
        CalculateRadius();
      else
        _boundingSphere += LengthOfSquare(offset.SquareSize());
      return;
    }
  }

  _boundingCenter += offset;
  _minMax[0] -= offset;
  _minMax[1] -= offset;
  _minMaxVisual[0] -= offset;
  _minMaxVisual[1] -= offset;
  _aimingCenter -= offset;

  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape == nullptr)
      continue;
    HeldLevel hold(shape);
    if (VertexTableData *data = shape->GetData()) {
      for (int32_t v = 0; v < data->positions.Size(); v++)
        shape->SetPos(v, shape->Pos(v) - offset);
      for (int32_t p = 0; p < shape->NPhases(); p++)
        for (Vector3 &position : shape->GetPhase(p).positions)
          position -= offset;
    }
    shape->SetBounds(shape->Min() - offset, shape->Max() - offset);
    shape->SetBoundingSphere(shape->BoundingCenter() - offset, shape->BoundingRadius());
    for (Ref<ProxyObject> &proxy : shape->Proxies())
      if (proxy) {
        Matrix4P transform = proxy->transform;
        transform.SetPosition(transform.Position() - offset);
        proxy->SetTransform(transform);
      }
  }

  if (recalculateRadius)
    CalculateRadius();
  else
    _boundingSphere += LengthOfSquare(offset.SquareSize());

  if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
    for (ConvexComponents *set : {_geomComponents.GetRef(), _viewComponents.GetRef(),
                                  _fireComponents.GetRef(), _viewPilotComponents.GetRef(),
                                  _viewGunnerComponents.GetRef(), _viewCargoComponents.GetRef()})
      if (set != nullptr)
        set->valid = false;
    if (_hasTreeCrown) {
      _treeCrown[0] -= offset;
      _treeCrown[1] -= offset;
    }
  }

  if (offset.SquareSize() > 0.01f)
    for (int32_t i = 0; i < _nLods; i++) {
      Shape *shape = LevelShape(i);
      if (shape == nullptr || shape->GetData() == nullptr)
        continue;
      HeldLevel hold(shape);
      shape->CalculatePlanes(false);
    }
}

void LODShape::CalculateRadius() {
  float largest = 0;
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape == nullptr || shape->GetData() == nullptr)
      continue;
    for (const Vector3 &p : shape->GetData()->positions)
      largest = std::max(largest, p.SquareSize());
    for (int32_t k = 0; k < shape->NPhases(); k++)
      for (const Vector3 &p : shape->GetPhase(k).positions)
        largest = std::max(largest, p.SquareSize());
  }
  _boundingSphere = std::sqrt(largest);
}

void LODShape::CalculateLevelAreaRatio() {
  float ratio = 1.0f;
  float smallest = LargestFloat;
  for (int32_t i = 0; i < _minShadow && i < _nLods; i++) {
    ShapeRef *ref = _lods[i];
    if (ref == nullptr || !ref->IsLoaded())
      continue;
    const float area = ref->GetArea();
    if (area < smallest)
      smallest = area;
    else
      ratio = std::min(ratio, area != 0 ? smallest / area : 1.0f);
  }
  levelAreaRatio = ratio;
}

// ---- Components ----

void LODShape::BuildComponents(ConvexComponents &components, int32_t level) {
  Shape *shape = LevelShape(level);
  if (shape == nullptr)
    return;
  if (!shape->ArePlanesValid() || shape->Planes().Size() != shape->NFaces()) {
    shape->Planes().Resize(shape->NFaces());
    shape->CalculatePlanes(true);
  }
  for (int32_t i = 0; i < shape->NNamedSel(); i++) {
    const NamedSelection &selection = shape->NamedSel(i);
    const char *name = selection.Name().Data();
    if (name == nullptr || StrNICmp(name, "component", 9) != 0)
      continue;
    int32_t number = 0;
    if (std::sscanf(name + 9, "%d", &number) != 1)
      number = 0;
    const int32_t size = selection.Size();
    if (size > 3) {
      Ref<ConvexComponent> component = new ConvexComponent();
      if (component->Build(*shape, selection, number))
        components.Items().Add(component);
      else
        ReportLog("Bad convex %s in %s:%s", name, _name.Data(), LevelName(shape).Text());
      if (_streamed) {
        shape->NamedSelections().Delete(i);
        i--;
      }
    } else if (size > 0) {
      ReportLog("Strange convex %s in %s:%s", name, _name.Data(), LevelName(shape).Text());
    }
  }
  shape->NamedSelections().Realloc(shape->NNamedSel());
  components.valid = true;
}

void LODShape::BuildLevelComponents(Ref<ConvexComponents> &components, int32_t level) {
  if (LevelShape(level) == nullptr)
    return;
  components = new ConvexComponents();
  BuildComponents(*components, level);
}

void LODShape::SettleComponents(int32_t level, ConvexComponents &components) {
  SettleOrCollectEdges(level, components, false);
}

void LODShape::BuildViewEdges(int32_t level, ConvexComponents &components) {
  SettleOrCollectEdges(level, components, true);
}

void LODShape::SettleOrCollectEdges(int32_t level, ConvexComponents &components, bool viewEdges) {
  Shape *shape = LevelShape(level);
  if (shape == nullptr || shape->GetData() == nullptr)
    return;
  if (viewEdges)
    _viewEdges.Clear();
  shape->UpdateFaceOffsets();
  if (shape->Planes().Size() != shape->NFaces()) {
    shape->Planes().Resize(shape->NFaces());
    shape->CalculatePlanes(true);
  }
  const float ground = -_boundingCenter.y;
  AutoArray<ConvexComponent *> waiting, settled;
  for (int32_t i = 0; i < components.Size(); i++)
    waiting.Add(components[i]);
  AutoArray<ViewEdge> edges;
  auto addEdge = [&](int32_t a, int32_t b) {
    const ViewEdge edge{std::min(a, b), std::max(a, b)};
    for (const ViewEdge &e : edges)
      if (e.a == edge.a && e.b == edge.b)
        return;
    edges.Add(edge);
  };
  AutoArray<int32_t> upward, downward;
  bool progress = true;
  while (progress && waiting.Size() > 0) {
    progress = false;
    for (int32_t w = 0; w < waiting.Size(); w++) {
      ConvexComponent *component = waiting[w];
      const AutoArray<Plane> &planes = shape->Planes();
      upward.Resize(0);
      downward.Resize(0);
      for (int32_t f = 0; f < component->faces.Size(); f++) {
        const int32_t face = component->faces[f];
        if (face < 0 || face >= planes.Size() || face >= shape->FaceOffsets().Size())
          continue;
        const Plane &plane = planes[face];
        const Poly poly = component->GetFace(*shape, f);
        if (plane.normal.y >= 0.001f) {
          bool above = false;
          for (int32_t k = 0; k < poly.N() && !above; k++)
            above = poly.Vertex(k) < shape->NVertex() && shape->Pos(poly.Vertex(k)).y >= ground;
          if (above)
            upward.Add(face);
        } else if (plane.normal.y < -0.001f) {
          downward.Add(face);
        }
      }
      bool settles = component->faces.Size() == 0 || upward.Size() == 0;
      if (!settles && settled.Size() > 0) {
        const ConvexComponent *holder = nullptr;
        for (const ConvexComponent *candidate : settled) {
          bool holds = true;
          for (int32_t u = 0; u < upward.Size() && holds; u++) {
            const Poly poly = shape->FaceAt(shape->FaceOffsets()[upward[u]]);
            for (int32_t k = 0; k < poly.N() && holds; k++)
              holds = poly.Vertex(k) < shape->NVertex() &&
                      candidate->IsInside(planes, shape->Pos(poly.Vertex(k)));
          }
          if (holds) {
            holder = candidate;
            break;
          }
        }
        if (holder != nullptr) {
          settles = true;
          if (!viewEdges) {
            for (int32_t u = 0; u < upward.Size(); u++) {
              const Poly poly = shape->FaceAt(shape->FaceOffsets()[upward[u]]);
              for (int32_t k = 0; k < poly.N(); k++) {
                const int32_t v = poly.Vertex(k);
                if (v < shape->NVertex())
                  shape->SetPos(v, Vector3(shape->Pos(v).x, ground - 0.5f, shape->Pos(v).z));
              }
            }
            // The moved faces are tested against by the components that follow.
            shape->CalculatePlanes(true);
            component->RecalculateBounds(*shape);
          }
        }
      }
      if (!settles)
        continue;
      if (viewEdges)
        for (int32_t d = 0; d < downward.Size(); d++) {
          const Poly poly = shape->FaceAt(shape->FaceOffsets()[downward[d]]);
          for (int32_t k = 0; k < poly.N(); k++)
            addEdge(poly.Vertex(k), poly.Vertex((k + 1) % poly.N()));
        }
      settled.Add(component);
      waiting.Delete(w);
      w--;
      progress = true;
    }
  }
  if (!viewEdges)
    return;
  struct Weighted {
    ViewEdge edge;
    float weight;
  };
  AutoArray<Weighted> weighted;
  for (const ViewEdge &edge : edges) {
    if (edge.b >= shape->NVertex())
      continue;
    const Vector3 &a = shape->Pos(edge.a), &b = shape->Pos(edge.b);
    const float dx = a.x - b.x, dz = a.z - b.z;
    const float height = (a.y + b.y) * 0.5f + _boundingCenter.y;
    const float weight = (dx * dx + dz * dz) * height;
    if (weight > 1)
      weighted.Add(Weighted{edge, weight});
  }
  std::stable_sort(weighted.Data(), weighted.Data() + weighted.Size(),
                   [](const Weighted &x, const Weighted &y) { return x.weight > y.weight; });
  for (const Weighted &w : weighted)
    _viewEdges.Add(w.edge);
  if (_viewEdges.Size() == 0)
    canOcclude = false;
}

void LODShape::InitGeometry() {
  Shape *geometry = LevelShape(_geometry);
  Shape *fire = LevelShape(_geometryFire);
  Shape *view = LevelShape(_geometryView);
  if (geometry != nullptr) {
    _geomComponents = new ConvexComponents();
    BuildComponents(*_geomComponents, _geometry);
    SettleComponents(_geometry, *_geomComponents);
  }
  if (fire != nullptr) {
    if (fire == geometry) {
      _fireComponents = _geomComponents;
    } else {
      _fireComponents = new ConvexComponents();
      BuildComponents(*_fireComponents, _geometryFire);
    }
  }
  if (view != nullptr) {
    if (view == geometry) {
      _viewComponents = _geomComponents;
    } else if (view == fire) {
      _viewComponents = _fireComponents;
    } else {
      _viewComponents = new ConvexComponents();
      BuildComponents(*_viewComponents, _geometryView);
    }
    if (canOcclude)
      BuildViewEdges(_geometryView, *_viewComponents);
  }
  if (geometry != nullptr) {
    _geometryCenter = (geometry->Min() + geometry->Max()) * 0.5f;
    _geometrySphere = (geometry->Max() - geometry->Min()).Size() * 0.5f;
    _aimingCenter = _geometryCenter;
  } else {
    _geometrySphere = _boundingSphere;
    _geometryCenter = _aimingCenter = Vector3(0, 0, 0);
  }
  if (MemoryPointExists("zamerny")) {
    // Only the shape bank's models have memory points by name; the base model answers the
    // point of its memory level the same way.
    const LODShapeWithShadow *self = dynamic_cast<const LODShapeWithShadow *>(this);
    _aimingCenter = self != nullptr ? self->MemoryPoint("zamerny") : NamedPoint(_memory, "zamerny");
  }
  BuildLevelComponents(_viewPilotComponents, _geometryViewPilot);
  BuildLevelComponents(_viewGunnerComponents, _geometryViewGunner);
  BuildLevelComponents(_viewCargoComponents, _geometryViewCargo);
  if (Shape *roadway = LevelShape(_roadway))
    roadway->InitPlanes();
}

void LODShape::BuildComponentBox() {
  _hasComponentBox = false;
  _componentBox[0] = _componentBox[1] = Vector3(0, 0, 0);
  if (_geomComponents.IsNull())
    return;
  for (int32_t i = 0; i < _geomComponents->Size(); i++) {
    const ConvexComponent *component = (*_geomComponents)[i];
    if (!_hasComponentBox) {
      _componentBox[0] = component->minPoint;
      _componentBox[1] = component->maxPoint;
      _hasComponentBox = true;
    } else {
      Extend(_componentBox[0], _componentBox[1], component->minPoint, component->maxPoint);
    }
  }
}

void LODShape::InitBoneMatrices(int32_t level, AutoArray<Matrix4P> &matrices) const {
  matrices.Resize(0);
  const Shape *shape = LevelShape(level);
  if (shape == nullptr)
    return;
  for (int32_t i = 0; i < shape->UsedBones().Size(); i++)
    matrices.Add(Matrix4PIdentity);
}

// ---- Mass ----

void LODShape::CalculateMass() {
  Shape *geometry = LevelShape(_geometry);
  if (geometry == nullptr || geometry->GetData() == nullptr)
    return;
  const AutoArray<int16_t> &map = geometry->PointToVertex();
  const int32_t points = map.Size() > 0 ? map.Size() : geometry->NVertex();
  if (_massArray.Size() != points) {
    ReportLog("CalculateMass %s", _name.Data());
    DebugLog("Cannot recalculate mass");
    return;
  }
  auto position = [&](int32_t i) {
    const int32_t v = map.Size() > 0 ? map[i] : i;
    return v >= 0 && v < geometry->NVertex() ? geometry->Pos(v) : Vector3(0, 0, 0);
  };
  float mass = 0;
  Vector3 weighted(0, 0, 0);
  for (int32_t i = 0; i < points; i++) {
    mass += _massArray[i];
    weighted += position(i) * _massArray[i];
  }
  const Vector3 centre = mass > 0 ? weighted * (1.0f / mass) : Vector3(0, 0, 0);
  Matrix3 inertia;
  for (int32_t i = 0; i < points; i++) {
    Matrix3 cross;
    cross.SetCrossProductMatrix(position(i) - centre);
    Matrix3 squared = cross * cross;
    squared *= _massArray[i];
    inertia -= squared;
  }
  _centerOfMass = centre;
  if (mass > 0) {
    _inertia = inertia;
    _invInertia.SetInverseGeneral(inertia);
  } else {
    _inertia.SetIdentity();
    _invInertia.SetIdentity();
  }
  SetMass(mass);
}

// ---- Tree crown ----

void LODShape::CalculateTreeCrown() {
  _hasTreeCrown = true;
  const Shape *view = LevelShape(_geometryView);
  if (view == nullptr) {
    _treeCrown[0] = _minMax[0];
    _treeCrown[1] = _minMax[1];
    return;
  }
  bool any = false;
  if (_viewComponents.NotNull())
    for (int32_t i = 0; i < _viewComponents->Size(); i++) {
      const ConvexComponent *component = (*_viewComponents)[i];
      if (component->GetSurface() == nullptr)
        continue;
      if (!any) {
        _treeCrown[0] = component->minPoint;
        _treeCrown[1] = component->maxPoint;
        any = true;
      } else {
        Extend(_treeCrown[0], _treeCrown[1], component->minPoint, component->maxPoint);
      }
    }
  if (!any) {
    _treeCrown[0] = view->Min();
    _treeCrown[1] = view->Max();
  }
}

void LODShape::TreeCrown(Vector3 box[2]) {
  if (!_hasTreeCrown) {
    DebugLog("Tree crown?");
    CalculateTreeCrown();
  }
  box[0] = _treeCrown[0];
  box[1] = _treeCrown[1];
}

void LODShape::GetTreeCrown(Vector3 &minimum, Vector3 &maximum) const {
  Vector3 box[2];
  const_cast<LODShape *>(this)->TreeCrown(box);
  minimum = box[0];
  maximum = box[1];
}

// ---- Summaries and colours ----

void LODShape::UpdateLevelSummaries() {
  uint32_t andBits = 0xFFFFFFFFu, orBits = 0;
  for (int32_t i = 0; i < _nLods; i++) {
    LockedLevel lock(_lods[i]);
    if (const Shape *shape = lock.GetShape()) {
      andBits &= uint32_t(shape->AndHints());
      orBits |= uint32_t(shape->OrHints());
    }
  }
  andHints = andBits;
  orHints = orBits;
  if (_nLods <= 0)
    return;
  LockedLevel lock(_lods[0]);
  const Shape *first = lock.GetShape();
  if (first == nullptr)
    return;
  color = first->GetColor();
  colorTop = first->GetTopColor();
  const float a = float(color >> 24) / 255.0f;
  const float x = 1 - 1.5f * a;
  if (x >= 0.99f)
    viewDensity = 0;
  else if (x > 0.01f)
    viewDensity = 6 * std::log(x);
  else
    viewDensity = -10;
}

void Shape::CalculateColors() {
  const VertexTableData *data = GetData();
  Color sum(0, 0, 0, 0), topSum(0, 0, 0, 0);
  float areaTotal = 0, weightedTotal = 0, topAreaTotal = 0, topWeightedTotal = 0;
  if (data != nullptr)
    for (int32_t s = 0; s < NSections(); s++) {
      const ShapeSection &section = GetSection(s);
      Texture *texture = section.GetTexture();
      Color c = texture ? texture->GetColor() : WhiteColor;
      Color light = WhiteColor;
      if (TexMaterial *material = section.GetMaterial()) {
        material->EnsureLoaded();
        const Color &am = material->ambient, &di = material->diffuse;
        const Color &fd = material->forcedDiffuse, &em = material->emissive;
        light = Color(0.75f * am.r + 0.25f * (di.r + fd.r) + em.r,
                      0.75f * am.g + 0.25f * (di.g + fd.g) + em.g,
                      0.75f * am.b + 0.25f * (di.b + fd.b) + em.b, 1.0f);
      }
      const bool alpha = texture != nullptr && texture->IsAlpha();
      for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
        const Poly face = FaceAt(offset);
        float w = face.GetArea(data->positions.Data());
        float u = face.GetAreaXZ(data->positions.Data());
        float ca = c.a;
        if (!alpha) {
          w *= ca;
          u *= ca;
          ca = 1;
        }
        const Color tinted(light.r * c.r, light.g * c.g, light.b * c.b, light.a * ca);
        areaTotal += w;
        weightedTotal += w * ca;
        const Color add = Scaled(tinted, w * ca);
        sum = Color(sum.r + add.r, sum.g + add.g, sum.b + add.b, sum.a + add.a);
        topAreaTotal += u;
        topWeightedTotal += u * ca;
        const Color addTop = Scaled(tinted, u * ca);
        topSum = Color(topSum.r + addTop.r, topSum.g + addTop.g, topSum.b + addTop.b,
                       topSum.a + addTop.a);
      }
    }
  auto finish = [](Color total, float weighted, float area) {
    if (area <= 0 && weighted <= 0)
      return Color(0, 0, 0, 1);
    if (weighted > 0)
      total = Scaled(total, 1.0f / weighted);
    if (area > 0)
      total.a = weighted / area;
    return total;
  };
  _color = PackColor(finish(sum, weightedTotal, areaTotal));
  _topColor = PackColor(finish(topSum, topWeightedTotal, topAreaTotal));
}

// ---- Armor and shadow offset ----

void LODShape::InitArmor() {
  const RefString text = PropertyValue("armor");
  if (text.GetLength() == 0) {
    _armor = 200;
    _invArmor = 0.005f;
    _logArmor = std::log(200.0f);
    return;
  }
  _armor = float(std::strtod(text.Data(), nullptr));
  if (_armor > 1e-10f) {
    _invArmor = 1.0f / _armor;
    _logArmor = std::log(_armor);
  } else {
    _invArmor = 1e10f;
    _logArmor = 25;
  }
}

void LODShape::ShadowOffsetProperty(float &value) const {
  if (_geometry < 0)
    return;
  LockedLevel lock(_lods[_geometry]);
  const Shape *shape = lock.GetShape();
  if (shape == nullptr)
    return;
  const SharedString &text = shape->GetPropertyValue("shadowoffset");
  if (text.GetLength() > 0)
    value = float(std::strtod(text.Data(), nullptr));
}

void LODShape::InitShadowOffset() {
  if (shadowOffset != LargestFloat)
    return;
  const float d = (_minMax[1] - _minMax[0]).Size();
  if (d < 2.5f)
    shadowOffset = 0.02f;
  else if (d > 10)
    shadowOffset = 0.1f;
  else
    shadowOffset = 0.02f + (d - 2.5f) * 0.13333334f * 0.08f;
}

// ---- Transform ----

void LODShape::Transform(const Matrix4P &transform, bool recalculateMass) {
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape == nullptr)
      continue;
    HeldLevel hold(shape);
    if (VertexTableData *data = shape->GetData())
      for (int32_t v = 0; v < data->positions.Size(); v++)
        shape->SetPos(v, transform.FastTransform(shape->Pos(v) + _boundingCenter));
    for (int32_t p = 0; p < shape->NPhases(); p++)
      for (Vector3 &position : shape->GetPhase(p).positions)
        position = transform.FastTransform(position + _boundingCenter);
    if (shape->Planes().Size() != shape->NFaces())
      shape->Planes().Resize(shape->NFaces());
    shape->CalculatePlanes(true);
    shape->CalculateAreaFactors();
    shape->UpdateTextureAreas();
  }
  _boundingCenter = Vector3(0, 0, 0);
  CalculateMinMax(true);
  if (recalculateMass)
    CalculateMass();
}
