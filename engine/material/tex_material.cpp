#include "engine/material/tex_material.h"

#include <cmath>
#include <pthread.h>

#include "core/containers/map_string_to_class.h"
#include "core/log/frame_functions.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/material_types.h"
#include "engine/texture.h"

namespace {

// The material lock: recursive, so a load nested in the same thread gets through to the state
// test and returns.
pthread_mutex_t GMaterialLock;
bool GMaterialLockMade = false;

} // namespace

void InitMaterialLock() {
  if (GMaterialLockMade)
    return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&GMaterialLock, &attributes);
  pthread_mutexattr_destroy(&attributes);
  GMaterialLockMade = true;
}

void ExitMaterialLock() {
  if (!GMaterialLockMade)
    return;
  pthread_mutex_destroy(&GMaterialLock);
  GMaterialLockMade = false;
}

void LockMaterialLoads() {
  if (GMaterialLockMade)
    pthread_mutex_lock(&GMaterialLock);
}

void UnlockMaterialLoads() {
  if (GMaterialLockMade)
    pthread_mutex_unlock(&GMaterialLock);
}

namespace {

class MaterialLockScope {
public:
  MaterialLockScope() {
    if (GMaterialLockMade)
      pthread_mutex_lock(&GMaterialLock);
  }
  ~MaterialLockScope() {
    if (GMaterialLockMade)
      pthread_mutex_unlock(&GMaterialLock);
  }
  MaterialLockScope(const MaterialLockScope &) = delete;
  MaterialLockScope &operator=(const MaterialLockScope &) = delete;
};

} // namespace

TexMaterialKey::TexMaterialKey(const SharedString &keyName, TexMaterialType *keyType)
    : name(keyName), type(keyType ? keyType : NormalMaterialType()),
      hash(keyName.Data() ? HashTextExact(keyName.Data(), size_t(keyName.GetLength())) : 0) {}

TexMaterialKey::~TexMaterialKey() = default;

bool TexMaterialKey::SameType(const TexMaterialKey &other) const {
  if (!type || !other.type)
    return false;
  return type->IsEqual(other.type);
}

TexStageInfo::TexStageInfo() = default;
TexStageInfo::TexStageInfo(const TexStageInfo &other)
    : SerializeClass(other), texture(other.texture), filter(other.filter), texGen(other.texGen) {}
TexStageInfo &TexStageInfo::operator=(const TexStageInfo &other) {
  texture = other.texture;
  filter = other.filter;
  texGen = other.texGen;
  return *this;
}
TexStageInfo::~TexStageInfo() = default;

void TexStageInfo::SetEmpty(int32_t generator) {
  texture = nullptr;
  filter = TFAnizotropic;
  texGen = generator;
}

namespace {

int32_t ContextIndex(const ParamArchive &archive) {
  return int32_t(reinterpret_cast<intptr_t>(archive.GetParams()));
}

} // namespace

bool TexStageInfo::IsDefaultValue(ParamArchive &archive) const {
  const int32_t index = ContextIndex(archive);
  return !texture && filter == TFAnizotropic && texGen == (index < 7 ? index : 7);
}

void TexStageInfo::LoadDefaultValues(ParamArchive &archive) {
  const int32_t index = ContextIndex(archive);
  SetEmpty(index < 7 ? index : 7);
}

bool TexGenInfo::IsDefaultValue(ParamArchive &archive) const {
  (void)archive;
  if (uvSource != UVNone)
    return false;
  float sum = 0;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) {
      const float d = uvTransform.Orientation().Get(row, column) - (row == column ? 1.0f : 0.0f);
      sum += d * d;
    }
  const Vector3 &p = uvTransform.Position();
  sum += p.x * p.x + p.y * p.y + p.z * p.z;
  return sum <= 1e-10f;
}

void TexGenInfo::LoadDefaultValues(ParamArchive &archive) {
  (void)archive;
  uvSource = UVNone;
  uvTransform = Matrix4PIdentity;
}

float TexGenInfo::TextureScale() const {
  const Matrix3 &m = uvTransform.Orientation();
  switch (uvSource) {
  case UVTex:
  case UVTexWaterAnim:
  case UVTex1:
  case UVTexShoreAnim:
    return std::fabs(m.Aside().x * m.Up().y - m.Aside().y * m.Up().x);
  case UVPos:
  case UVWorldPos:
    return std::pow(std::fabs(m.Determinant()), 0.6666667f);
  default:
    return -1;
  }
}

TexMaterial::TexMaterial() { InitDefaults(); }

TexMaterial::TexMaterial(const TexMaterialKey &key) {
  InitDefaults();
  SetLoadState(0);
  Init(key);
}

TexMaterial::TexMaterial(const TexMaterialKey &key, TexMaterial *source) {
  InitDefaults();
  _name = key.name;
  SetType(key.type);
  source->EnsureLoaded();
  SetLoadState(2);
  shaderWeight = source->shaderWeight;
  pixelShader = source->pixelShader;
  vertexShader = source->vertexShader;
  shaderCount = source->shaderCount;
  mainLight = source->mainLight;
  fogMode = source->fogMode;
  renderFlags = source->renderFlags;
  for (int32_t i = 0; i < MaxMaterialStages; ++i)
    stages[i] = source->stages[i];
  lastStage = source->lastStage;
  stageTI = source->stageTI;
  filtersResolved = source->filtersResolved;
  for (int32_t i = 0; i < MaxMaterialTexGens; ++i) {
    texGens[i].uvSource = source->texGens[i].uvSource;
    texGens[i].uvTransform = source->texGens[i].uvTransform;
  }
  texGenCount = source->texGenCount;
  emissive = source->emissive;
  ambient = source->ambient;
  diffuse = source->diffuse;
  forcedDiffuse = source->forcedDiffuse;
  specular = source->specular;
  specularPower = source->specularPower;
  surfaceInfo = source->surfaceInfo;
  terrainLayerMask = source->terrainLayerMask;
  const TexMaterialType *sourceType = source->GetType();
  if (_type && sourceType && !_type->IsEqual(sourceType))
    _type->Convert(this);
}

TexMaterial::TexMaterial(ParamClass *cls) {
  InitDefaults();
  SetLoadState(0);
  LoadFromEntry(cls);
  SetLoadState(2);
}

TexMaterial::~TexMaterial() {
  customData = nullptr;
  surfaceInfo = nullptr;
  stageTI.texture = nullptr;
  for (int32_t i = MaxMaterialStages - 1; i >= 0; --i)
    stages[i].texture = nullptr;
  nextPass = nullptr;
  if (TLinkBidir<1>::IsLinked())
    TLinkBidir<1>::Unlink();
}

void TexMaterial::InitDefaults() {
  _type = NormalMaterialType();
  for (int32_t i = 0; i < MaxMaterialStages; ++i)
    stages[i].SetEmpty(0);
  stageTI.SetEmpty(0);
}

void TexMaterial::SetType(TexMaterialType *type) { _type = type ? type : NormalMaterialType(); }

TexMaterialKey TexMaterial::GetKey() const { return TexMaterialKey(_name, _type); }

void TexMaterial::OnUnused() const {
  TexMaterialBank *bank = GetMaterialBank();
  const char *name = _name.Data();
  if (bank && !_transient && name && name[0] && name[0] != '$') {
    bank->KeepUnused(const_cast<TexMaterial *>(this));
    return;
  }
  delete this;
}

void TexMaterial::RequestDone(RequestContext *context, bool failed) {
  (void)context, (void)failed;
  if (GetLoadState() < 2)
    Load();
}

void TexMaterial::Reset() {
  lastStage = 0;
  texGenCount = 1;
  filtersResolved = true;
  texGens[0].uvSource = UVTex;
  texGens[0].uvTransform = Matrix4PIdentity;
  stages[0].texGen = 0;
  emissive = Color(0, 0, 0, 1);
  ambient = Color(1, 1, 1, 1);
  diffuse = Color(1, 1, 1, 1);
  forcedDiffuse = Color(0, 0, 0, 0);
  specular = Color(0, 0, 0, 1);
  specularPower = 0;
  pixelShader = PSNormal;
  vertexShader = VSBasic;
  shaderCount = 1;
  mainLight = 1;
  fogMode = 1;
  terrainLayerMask = 0;
}

void TexMaterial::Load() {
  MaterialLockScope lock;
  if (GetLoadState() > 0)
    return;
  LoadFile();
  SetLoadState(2);
}

void TexMaterial::RepairNumbers(bool report) {
  const char *name = _name.Data() ? _name.Data() : "";
  // A value the archive left undefined (an unknown name, already reported) is replaced
  // without a second line.
  auto repair = [&](int32_t &value, int32_t count, int32_t replacement, const char *key) {
    if (value >= 0 && value < count)
      return;
    if (report && value != INT32_MIN)
      ReportLog("Material %s: bad %s %d, using %d", name, key, value, replacement);
    value = replacement;
  };
  repair(pixelShader, PixelShaderCount, PSNormal, "pixelShaderID");
  repair(vertexShader, VertexShaderCount, VSBasic, "vertexShaderID");
  repair(mainLight, MainLightModeCount, 1, "mainLight");
  repair(fogMode, FogModeCount, 1, "fogMode");
  for (TexGenInfo &gen : texGens)
    repair(gen.uvSource, UVSourceCount, UVTex, "uvSource");
  for (int32_t i = 0; i < MaxMaterialStages; ++i)
    repair(stages[i].texGen, MaxMaterialTexGens, i < 7 ? i : 7, "texGen");
  repair(stageTI.texGen, MaxMaterialTexGens, 0, "texGen");
  for (TexStageInfo &stage : stages)
    if (stage.filter < 0 || stage.filter >= TexFilterCount)
      stage.filter = TFAnizotropic;
  if (stageTI.filter < 0 || stageTI.filter >= TexFilterCount)
    stageTI.filter = TFAnizotropic;
}

void TexMaterial::CombineColors(MaterialLighting &out, const MaterialLighting &in) const {
  out.ambient = Color(in.ambient.r * ambient.r, in.ambient.g * ambient.g, in.ambient.b * ambient.b,
                      in.ambient.a * ambient.a);
  out.diffuse = Color(in.diffuse.r * diffuse.r, in.diffuse.g * diffuse.g, in.diffuse.b * diffuse.b,
                      in.diffuse.a * diffuse.a);
  out.forcedDiffuse =
      Color(in.forcedDiffuse.r + forcedDiffuse.r, in.forcedDiffuse.g + forcedDiffuse.g,
            in.forcedDiffuse.b + forcedDiffuse.b, in.forcedDiffuse.a + forcedDiffuse.a);
  out.specular = Color(in.specular.r + specular.r, in.specular.g + specular.g,
                       in.specular.b + specular.b, in.specular.a + specular.a);
  out.emissive = Color(in.emissive.r + emissive.r, in.emissive.g + emissive.g,
                       in.emissive.b + emissive.b, in.emissive.a + emissive.a);
  out.specularPower = int32_t(float(in.specularPower) + specularPower);
  out.flags = in.flags;
}

void TexMaterial::GetColors(MaterialLighting &out, const MaterialLighting &in) {
  EnsureLoaded();
  const float luminance = 0.299f * emissive.r + 0.587f * emissive.g + 0.114f * emissive.b;
  if (luminance <= 1e-8f) {
    CombineColors(out, in);
    return;
  }
  out.ambient = ambient;
  out.diffuse = diffuse;
  out.forcedDiffuse = forcedDiffuse;
  out.specular = specular;
  out.emissive = emissive;
  out.specularPower = int32_t(specularPower);
  out.flags = 0;
}

int32_t TexMaterial::VertexNeeds() {
  EnsureLoaded();
  static const int32_t Masks[VertexShaderCount] = {7,    39, 39,   7,  0,  0,  64, 39, 39, 4,  261,
                                                   39,   0,  1063, 7,  39, 39, 7,  39, 39, 39, 1063,
                                                   1063, 39, 39,   39, 39, 7,  7,  39, 39, 39, 39};
  int32_t mask = vertexShader >= 0 && vertexShader < VertexShaderCount ? Masks[vertexShader] : 0;
  const int32_t count = texGenCount < MaxMaterialTexGens ? texGenCount : MaxMaterialTexGens;
  for (int32_t i = 0; i < count; ++i)
    if (texGens[i].uvSource == UVTex1)
      mask |= 8;
  return mask;
}

bool TexMaterial::IsLightThrough() {
  EnsureLoaded();
  switch (pixelShader) {
  case 1:
  case 3:
  case 58:
  case 60:
  case 61:
  case 107:
  case 108:
  case 109:
  case 114:
  case 115:
  case 116:
  case 117:
  case 120:
    return true;
  default:
    return false;
  }
}

bool TexMaterial::HasThroughOrTreeShader() {
  EnsureLoaded();
  switch (vertexShader) {
  case 11:
  case 18:
  case 19:
  case 20:
  case 25:
  case 26:
  case 27:
  case 28:
  case 31:
  case 32:
    return true;
  default:
    return false;
  }
}

int32_t TexMaterial::Compare(TexMaterial *a, TexMaterial *b) {
  if (a == b)
    return 0;
  a->EnsureLoaded();
  b->EnsureLoaded();
  if (a->vertexShader != b->vertexShader)
    return a->vertexShader < b->vertexShader ? -1 : 1;
  if (a->pixelShader != b->pixelShader)
    return a->pixelShader < b->pixelShader ? -1 : 1;
  for (int32_t i = 0; i < MaxMaterialStages; ++i) {
    const uintptr_t ta = reinterpret_cast<uintptr_t>(a->stages[i].texture.GetRef());
    const uintptr_t tb = reinterpret_cast<uintptr_t>(b->stages[i].texture.GetRef());
    if (ta != tb)
      return ta < tb ? -1 : 1;
  }
  return 0;
}
