// A level as the drawing code sees it: whether it is drawn from an engine vertex buffer, the
// buffer's creation, drawing section by section, and the texture requests before and while it
// is drawn. On the server the engine makes no buffers and nothing is drawn; texture
// preloading and the buffer decision are used all the same. Main thread.

#include <cstring>

#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "engine/engine.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"

namespace {

// The time budget's category of vertex-buffer creation.
constexpr int32_t VertexBufferCategory = 0;

// Pixel shaders of see-through vegetation.
const char *const SeeThroughShaders[] = {
    "NormalMapThrough",
    "NormalMapSpecularThrough",
    "NormalMapThroughSimple",
    "NormalMapSpecularThroughSimple",
    "Tree",
    "TreePRT",
    "TreeAdv",
    "TreeAdvSimple",
    "TreeAdvTrunk",
    "TreeAdvTrunkSimple",
    "TreeSN",
};

bool IsSeeThroughShader(int32_t pixelShader) {
  const char *name = PixelShaderName(pixelShader);
  for (const char *shader : SeeThroughShaders)
    if (std::strcmp(name, shader) == 0)
      return true;
  return false;
}

bool IsGrassShader(int32_t pixelShader) {
  return std::strcmp(PixelShaderName(pixelShader), "Grass") == 0;
}

bool MaterialLoaded(const TexMaterial *material) { return material->GetLoadState() >= 2; }

bool Resident() { return GEngine != nullptr && GEngine->ShapesAlwaysResident(); }

// The section to use: the object's own when it overrides that section, else the level's.
const ShapeSection &SectionOf(const Shape &shape, const AnimationContext *override, int32_t s) {
  if (override != nullptr && s < override->Sections().Size() && override->Sections()[s].present)
    return override->Sections()[s].section;
  return shape.GetSection(s);
}

int32_t DepthBias(uint32_t flags) { return 5 * int32_t((flags >> DepthBiasShift) & 3); }

} // namespace

// Level preparation of the model

bool LODShape::IsShadowOrViewLevel(int32_t level) const {
  if (_shadowVolumeCount > 0 && level >= _shadowVolume &&
      level < _shadowVolume + _shadowVolumeCount)
    return true;
  if (level < CountOrdinaryLevels() || level < 0 || level >= _nLods)
    return false;
  return IsShadowVolumeCode(_resolutions[level]);
}

bool LODShape::CanUseVertexBuffer(const ShapeRef *ref, int32_t level) const {
  if (ref == nullptr || level < 0 || level >= _nLods)
    return false;
  if ((ref->GetOrHints() & 0x80000) != 0)
    return false;
  if ((ref->GetSpecialFlags() & 2) != 0 && _animationKind == 1)
    return false;
  if (_resolutions[level] <= 1500.0f)
    return true;
  if (IsShadowOrViewLevel(level))
    return true;
  return _shadowBufferCount > 0 && level >= _shadowBuffer &&
         level < _shadowBuffer + _shadowBufferCount;
}

void LODShape::PrepareLevel(int32_t level, bool forceSoftware) {
  if (_vertexBufferKind == 0)
    _vertexBufferKind = _animationKind == 1 || forceSoftware ? 1 : _animationKind == 2 ? 5 : 3;
  PrepareLevelBuffer(level);
}

void LODShape::PrepareLevelBuffer(int32_t level) {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return;
  ShapeRef *ref = _lods[level];
  ref->Lock();
  if (Shape *shape = ref->GetShape()) {
    if (shape->GetVertexBuffer() != nullptr) {
      if (GEngine != nullptr)
        GEngine->TouchVertexBuffer(shape);
    } else if (CanUseVertexBuffer(ref, level)) {
      shape->PrepareVertexBuffer(_vertexBufferKind, this, level);
    }
  }
  ref->Unlock();
}

void LODShape::ReleaseLevelBuffers(bool drop) {
  for (int32_t i = 0; i < _nLods; i++)
    if (Shape *shape = _lods[i] != nullptr ? _lods[i]->GetShape() : nullptr)
      shape->ReleaseVertexBuffer(drop);
}

// Vertex buffers of a level

bool Shape::IsSkinned() const {
  return (GetData() != nullptr && GetData()->boneRefs.Size() > 0) || UsedBones().Size() > 0;
}

bool Shape::NeedsNoVertexBuffer() const {
  if (NVertex() == 0 || (AndHints() & 0x80000) != 0)
    return true;
  return (GetSpecialFlags() & 2) != 0 && (AndHints() & 0xF00) != 0x100;
}

bool Shape::CanDrawFromBuffer(uint32_t drawFlags, uint32_t passFlags) const {
  if ((drawFlags & 2) != 0 && (AndHints() & 0xF00) != 0x100)
    return false;
  if ((passFlags & 0x40) != 0)
    return false;
  return GEngine != nullptr && GEngine->CanDrawShapesFromBuffers();
}

void Shape::PrepareVertexBuffer(int32_t kind, LODShape *model, int32_t level) {
  if (GEngine == nullptr)
    return;
  if (GetVertexBuffer() != nullptr) {
    GEngine->TouchVertexBuffer(this);
    return;
  }
  if (NVertex() == 0 || kind == 8 || !GEngine->CanMakeVertexBuffers())
    return;
  const uint8_t dynamic = model != nullptr ? model->dynamicBuffer : 0;
  if (kind != 1)
    kind = IsSkinned() ? 5 : kind == 5 ? 3 : kind;
  if (Resident()) {
    DebugLog("Vertex buffer needs to be created before rendering. Out of memory? %s",
             model != nullptr ? model->GetName().Data() : "");
    return;
  }
  TimeBudgetScope scope(VertexBufferCategory);
  Shape *source = nullptr;
  if (model != nullptr && level >= 0 && level < model->NLevels() &&
      model->LevelRef(level) != nullptr) {
    Shape *levelShape = model->LevelRef(level)->GetShape();
    if (levelShape != nullptr && levelShape->GetGeometrySource() != nullptr) {
      source = levelShape;
      GetShapeBank()->UntrackLevel(source, model->LevelRef(level));
    }
  }
  Ref<EngineVertexBuffer> buffer = GEngine->CreateVertexBuffer(this, kind, dynamic);
  if (buffer.NotNull()) {
    ReleaseVertexBuffer(false);
    SetVertexBuffer(buffer);
  }
  if (source != nullptr)
    GetShapeBank()->TrackLevel(source);
  if (GetVertexBuffer() != nullptr) {
    if (model == nullptr)
      ReleaseGeometry();
    else if (model->AnimationKind() != 1)
      GetShapeBank()->DropGeometry(this);
  }
  UpdateDrawable();
}

void Shape::Draw(void *context, const AnimationContext *override, const void *lights,
                 const ShapeDrawPass &pass, int32_t firstSection, int32_t endSection,
                 const void *instances, uint32_t passFlags, uint32_t drawFlags,
                 const Matrix4P &transform, const void *fog) {
  (void)lights;
  if (NSections() == 0 || GEngine == nullptr)
    return;
  if (!CanDrawFromBuffer(drawFlags, passFlags) || GetVertexBuffer() == nullptr) {
    // The software path draws nothing in this program.
    return;
  }
  const int32_t bias = (drawFlags & 6) != 0 ? 16 : DepthBias(drawFlags);
  const int32_t first = endSection > 0 ? firstSection : 0;
  const int32_t end = endSection > 0 ? endSection : NSections();
  GEngine->BeginShape(context, transform, fog, drawFlags, instances, &pass);
  if (!GEngine->BeginMesh(context, override, this, first, end, drawFlags, instances, bias))
    return;
  for (int32_t s = first; s < end && s < NSections(); s++) {
    const ShapeSection &section = SectionOf(*this, override, s);
    if (pass.depthPassCount > 0 && (section.flags & SectionTwoSided) != 0) {
      if (TexMaterial *material = section.GetMaterial()) {
        material->EnsureLoaded();
        if (IsSeeThroughShader(material->pixelShader))
          continue;
      }
    }
    if ((section.flags & SectionSkipDraw) != 0)
      continue;
    const int32_t own = DepthBias(section.flags);
    GEngine->DrawSection(context, this, s, s + 1, bias > own ? bias : own, &pass);
  }
  GEngine->EndMesh(context, this);
}

// Textures

int32_t Shape::PreloadTextures(float distance, const AnimationContext *override, bool withFrames,
                               float *factor) {
  (void)withFrames;
  if (factor != nullptr)
    *factor = 1;
  int32_t missing = 0;
  if (AreTextureAreasValid()) {
    for (int32_t i = 0; i < TextureAreas().Size(); i++) {
      Texture *texture = TextureAreas()[i].texture;
      if (texture != nullptr &&
          !texture->Preload(distance, TextureAreas()[i].areaFactor, true, factor))
        missing++;
    }
    return missing;
  }
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = SectionOf(*this, override, s);
    if (Texture *texture = section.GetTexture())
      if (!texture->Preload(distance, section.areaFactor[0], true, factor))
        missing++;
    if (TexMaterial *material = section.GetMaterial())
      if (!material->PrepareTextures(section.areaFactor[0], section.areaFactor[1], distance,
                                     factor))
        missing++;
  }
  return missing;
}

bool Shape::AreTexturesReady() {
  if (_texturesReady != 0)
    return true;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (Texture *texture = section.GetTexture(); texture != nullptr && !texture->IsLoaded())
      return false;
    TexMaterial *material = section.GetMaterial();
    if (material == nullptr)
      continue;
    if (!MaterialLoaded(material))
      return false;
    for (const TexStageInfo &stage : material->stages)
      if (stage.texture.NotNull() && !stage.texture->IsLoaded())
        return false;
  }
  _texturesReady = 1;
  return true;
}

void Shape::LoadTexturesNow() {
  if (_texturesReady != 0)
    return;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (Texture *texture = section.GetTexture(); texture != nullptr && !texture->IsLoaded())
      texture->Load();
    TexMaterial *material = section.GetMaterial();
    if (material == nullptr)
      continue;
    material->EnsureLoaded();
    for (const TexStageInfo &stage : material->stages)
      if (stage.texture.NotNull() && !stage.texture->IsLoaded())
        stage.texture->Load();
  }
  _texturesReady = 1;
}

void Shape::RequestTextures(float distance, const AnimationContext *override, uint32_t areaFlags,
                            bool materialsOnly) {
  // The scene's texture-detail factor is 1 until the scene's properties exist.
  const float scale = 1.0f;
  if ((areaFlags & 0x800000) != 0)
    distance = 0;
  if (!materialsOnly && AreTextureAreasValid()) {
    for (int32_t i = 0; i < TextureAreas().Size(); i++) {
      Texture *texture = TextureAreas()[i].texture;
      if (texture != nullptr && texture->IsLoaded())
        texture->Request(distance, scale * TextureAreas()[i].areaFactor, 1);
    }
    return;
  }
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = SectionOf(*this, override, s);
    if (Texture *texture = section.GetTexture(); texture != nullptr && texture->IsLoaded())
      texture->Request(distance, scale * section.areaFactor[0], 1);
    TexMaterial *material = section.GetMaterial();
    if (material == nullptr)
      continue;
    material->EnsureLoaded();
    if (materialsOnly)
      continue;
    for (const TexStageInfo &stage : material->stages) {
      Texture *texture = stage.texture;
      if (texture == nullptr)
        continue;
      const TexGenInfo &gen = material->texGens[stage.texGen & (MaxMaterialTexGens - 1)];
      const float genScale = gen.TextureScale();
      if (genScale >= 0) {
        const float area = gen.uvSource == 5 ? section.areaFactor[1] : section.areaFactor[0];
        texture->Request(distance * genScale, scale * area, 1);
      } else {
        texture->Load();
      }
    }
  }
}

void Shape::SetTextureUsage() {
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    TexMaterial *material = section.GetMaterial();
    if (material == nullptr)
      continue;
    material->EnsureLoaded();
    int32_t usage = 0;
    if (IsSeeThroughShader(material->pixelShader))
      usage = 100;
    else if (IsGrassShader(material->pixelShader))
      usage = 200;
    else
      continue;
    if (Texture *texture = section.GetTexture())
      texture->SetUsageHint(usage);
    for (const TexStageInfo &stage : material->stages)
      if (stage.texture.NotNull())
        stage.texture->SetUsageHint(usage);
  }
}
