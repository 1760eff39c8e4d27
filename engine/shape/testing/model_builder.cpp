#include "engine/shape/testing/model_builder.h"

#include <cfloat>
#include <cmath>

#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/shape/face_array.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/proxy_object.h"
#include "engine/shape/shape.h"
#include "engine/texture.h"

struct ModelBuilder::PendingFace {
  std::vector<uint16_t> points;
  Ref<Texture> texture;
  Ref<TexMaterial> material;
  uint32_t flags = 0;
};

struct ModelBuilder::PendingLevel {
  float resolution = 0;
  Ref<Shape> shape = new Shape();
  std::vector<PendingFace> faces;
};

namespace {

Ref<TexMaterial> MaterialByName(const char *name) {
  if (name == nullptr || name[0] == 0 || GetMaterialBank() == nullptr)
    return Ref<TexMaterial>();
  const TexMaterialKey key(LowerCaseShared(name), nullptr);
  Ref<TexMaterial> material = GetMaterialBank()->Find(key);
  if (material.IsNull())
    material = GetMaterialBank()->New(key);
  return material;
}

void Widen(Vector3 &minimum, Vector3 &maximum, const Vector3 &p) {
  minimum =
      Vector3(std::fmin(minimum.x, p.x), std::fmin(minimum.y, p.y), std::fmin(minimum.z, p.z));
  maximum =
      Vector3(std::fmax(maximum.x, p.x), std::fmax(maximum.y, p.y), std::fmax(maximum.z, p.z));
}

} // namespace

ModelBuilder::ModelBuilder(const char *name) : _name(name ? name : "") {}

ModelBuilder::~ModelBuilder() {
  for (PendingLevel *level : _levels)
    delete level;
}

ModelBuilder::PendingLevel *ModelBuilder::Current() {
  if (_levels.empty())
    Level(0);
  return _levels.back();
}

Shape *ModelBuilder::CurrentLevel() const {
  return _levels.empty() ? nullptr : _levels.back()->shape;
}

ModelBuilder &ModelBuilder::Level(float resolution) {
  PendingLevel *level = new PendingLevel();
  level->resolution = resolution;
  _levels.push_back(level);
  return *this;
}

ModelBuilder &ModelBuilder::Point(const Vector3 &position, int32_t clipFlags, const Vector3 &normal,
                                  float u, float v) {
  Shape *shape = Current()->shape;
  // Texture coordinates are kept in the range 0..1.
  shape->AddVertex(position, normal, clipFlags, UVPairF{1, 1}, u, v);
  return *this;
}

ModelBuilder &ModelBuilder::Face(std::initializer_list<int32_t> points, const char *texture,
                                 const char *material, uint32_t flags) {
  PendingFace face;
  for (int32_t p : points)
    face.points.push_back(uint16_t(p));
  if (texture != nullptr && texture[0] != 0)
    face.texture = LoadTextureByName(texture);
  face.material = MaterialByName(material);
  face.flags = flags;
  Current()->faces.push_back(std::move(face));
  return *this;
}

ModelBuilder &ModelBuilder::Selection(const char *name, std::initializer_list<int32_t> points) {
  std::vector<WeightedPoint> weighted;
  for (int32_t p : points)
    weighted.push_back(WeightedPoint{int16_t(p), 255, 0});
  Current()->shape->AddNamedSelection(
      NamedSelection(name, weighted.data(), int32_t(weighted.size()), nullptr, 0));
  return *this;
}

ModelBuilder &
ModelBuilder::WeightedSelection(const char *name,
                                std::initializer_list<std::pair<int32_t, uint8_t>> points) {
  std::vector<WeightedPoint> weighted;
  for (const auto &[p, w] : points)
    weighted.push_back(WeightedPoint{int16_t(p), w, 0});
  Current()->shape->AddNamedSelection(
      NamedSelection(name, weighted.data(), int32_t(weighted.size()), nullptr, 0));
  return *this;
}

ModelBuilder &ModelBuilder::Property(const char *name, const char *value) {
  Current()->shape->AddProperty(name, value);
  return *this;
}

ModelBuilder &ModelBuilder::Proxy(const char *name, const Matrix4P &transform) {
  Ref<ProxyObject> proxy = new ProxyObject();
  proxy->name = LowerCaseShared(name);
  proxy->SetTransform(transform);
  Current()->shape->Proxies().Add(proxy);
  return *this;
}

ModelBuilder &ModelBuilder::Phase(float time, std::vector<Vector3> positions) {
  AnimationPhase phase;
  for (const Vector3 &p : positions)
    phase.positions.Add(p);
  phase.time = time;
  Current()->shape->InsertPhase(phase);
  return *this;
}

void ModelBuilder::FinishLevel(PendingLevel &level, LODShapeWithShadow &model) {
  Shape *shape = level.shape;
  if (!level.faces.empty()) {
    FaceArray faces;
    faces.Init(int32_t(level.faces.size()), true);
    for (const PendingFace &face : level.faces) {
      faces.AddFace(face.points.data(), int32_t(face.points.size()));
      ShapeSection properties;
      properties.SetTexture(face.texture);
      properties.SetMaterial(face.material);
      properties.flags = face.flags;
      faces.AddSectionMerged(properties, false);
      if (face.texture.NotNull() && shape->TextureIndex(face.texture) < 0)
        shape->Textures().Add(face.texture);
    }
    shape->SetFaces(faces);
    shape->InitPlanes();
    shape->CalculateTotalArea();
  }
  shape->CalculateHints();
  shape->RecalculateBounds();
  model.AddShape(shape, level.resolution);
}

void ModelBuilder::FinishBounds(LODShapeWithShadow &model) {
  Vector3 minimum(FLT_MAX, FLT_MAX, FLT_MAX), maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  Vector3 visualMin = minimum, visualMax = maximum;
  float radius = 0;
  bool any = false, anyVisual = false;
  for (int32_t i = 0; i < model.NLevels(); i++) {
    const Shape *shape = model.LevelShape(i);
    if (shape == nullptr || shape->NVertex() == 0)
      continue;
    for (int32_t v = 0; v < shape->NVertex(); v++) {
      const Vector3 &p = shape->Pos(v);
      Widen(minimum, maximum, p);
      if (i < model.FirstSpecialLevel()) {
        Widen(visualMin, visualMax, p);
        anyVisual = true;
      }
      radius = std::fmax(radius, p.Size());
      any = true;
    }
  }
  if (!any)
    minimum = maximum = Vector3(0, 0, 0);
  if (!anyVisual)
    visualMin = visualMax = Vector3(0, 0, 0);
  model.SetMinMax(minimum, maximum);
  model.SetVisualMinMax(visualMin, visualMax);
  model.SetBoundingSphere(radius);
  const Shape *geometry = model.LevelShape(model.GeometryLevel());
  if (geometry != nullptr && geometry->NVertex() > 0) {
    model.SetGeometryCenter((geometry->Min() + geometry->Max()) * 0.5f);
    model.SetGeometrySphere((geometry->Max() - geometry->Min()).Size() * 0.5f);
    model.SetAimingCenter(model.GeometryCenter());
  } else {
    model.SetGeometrySphere(radius);
  }
}

Ref<LODShapeWithShadow> ModelBuilder::Build() {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->SetName(_name);
  for (PendingLevel *level : _levels) {
    FinishLevel(*level, *model);
    delete level;
  }
  _levels.clear();
  model->FindSpecialLevels();
  FinishBounds(*model);
  return model;
}
