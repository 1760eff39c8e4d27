// `TexMaterial`: how a run of faces is lit and textured (colours, shaders, up to fifteen
// texture stages, eight texture-coordinate generators, render flags, ground surface). Shared by
// reference; the material bank finds them by name and type and caches unused ones. Content is
// loaded on demand from a material file, a "CfgMaterials" class or a binary record; only
// `Load` takes the process-wide material lock, everything else is main-thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/link_bidir.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "core/math/color.h"
#include "core/math/matrix3.h"
#include "engine/material/material_types.h"
#include "engine/texture.h"
#include "files/fileserver/requestable_object.h"

class ClassEntry;
class ParamClass;
class SerializeBinStream;
class SurfaceInfo;
class TexMaterial;

constexpr int32_t MaxMaterialStages = 15;
constexpr int32_t MaxMaterialTexGens = 8;

// The bank's key: interned name and type; a key without type takes the normal type. A key is
// built whole and not changed afterwards: it carries the bank's hash of its name (h * 33 + c
// over the bytes), worked out once.
struct TexMaterialKey {
  SharedString name;
  Ref<TexMaterialType> type;
  uint32_t hash = 0;

  TexMaterialKey() = default;
  TexMaterialKey(const SharedString &keyName, TexMaterialType *keyType);
  ~TexMaterialKey();
  // Same interned name and equal types.
  bool operator==(const TexMaterialKey &other) const {
    return name == other.name && (type.GetRef() == other.type.GetRef() || SameType(other));
  }
  // Types equal by the types' own rule (different objects).
  bool SameType(const TexMaterialKey &other) const;
};

// One texture stage. The archive hands the stage number down as its parameter.
class TexStageInfo : public SerializeClass {
public:
  TexStageInfo();
  TexStageInfo(const TexStageInfo &other);
  TexStageInfo &operator=(const TexStageInfo &other);
  ~TexStageInfo() override;

  bool IsDefaultValue(ParamArchive &archive) const override;
  int32_t Serialize(ParamArchive &archive) override;
  void LoadDefaultValues(ParamArchive &archive) override;
  // No texture, filter 3, the given generator.
  void SetEmpty(int32_t generator);

  Ref<Texture> texture;
  int32_t filter = 3;
  int32_t texGen = 0;
};

// One texture-coordinate generator: a source and a transform.
class TexGenInfo : public SerializeClass {
public:
  bool IsDefaultValue(ParamArchive &archive) const override;
  int32_t Serialize(ParamArchive &archive) override;
  void LoadDefaultValues(ParamArchive &archive) override;
  // The scale of the transform that sizes texture requests; -1 for sources that have none.
  float TextureScale() const;

  int32_t uvSource = 1;
  Matrix4P uvTransform = Matrix4PIdentity;
};

// The lighting record that `GetColors` combines with the material.
struct MaterialLighting {
  Color emissive, ambient, diffuse, specular, forcedDiffuse;
  uint32_t flags = 0;
  int32_t specularPower = 0;
};

// Terrain data attached to a material.
class TexMaterialCustomData : public RefCount {};

class TexMaterial : public RequestableObject, public TLinkBidir<1> {
public:
  // Defaults, loaded (state 2).
  TexMaterial();
  // Named material: state 0, then `Init` with the key.
  explicit TexMaterial(const TexMaterialKey &key);
  // The derived copy: the source's content (loaded first) under a new key, converted when the
  // key's type differs from the source's.
  TexMaterial(const TexMaterialKey &key, TexMaterial *source);
  // From a binary record; a refused record falls back to `Init` with the key.
  TexMaterial(const TexMaterialKey &key, SerializeBinStream &stream);
  // Anonymous material read from a configuration class.
  explicit TexMaterial(ParamClass *cls);
  ~TexMaterial() override;
  TexMaterial(const TexMaterial &) = delete;
  TexMaterial &operator=(const TexMaterial &) = delete;

  // Named materials go to the bank's cache, others are deleted.
  void OnUnused() const override;
  // Background reads are delivered on the main thread, where the bank and textures live.
  int32_t RequestThread() const override { return 0; }
  void RequestDone(RequestContext *context, bool failed) override;

  // Loading (text form).
  void Init(const TexMaterialKey &key);
  void RequestLoad();
  // The synchronous load under the material lock; nothing unless the state is 0.
  void Load();
  void LoadFromEntry(ParamClass *cls);
  // The whole text form (the archive stands on the material class).
  int32_t Serialize(ParamArchive &archive);
  // Restores the defaults after a failed load (stage textures, flags, next pass and surface
  // stay).
  void Reset();
  // Loads when the state is below 2.
  void EnsureLoaded() {
    if (GetLoadState() < 2)
      Load();
  }

  // Binary form: reads or writes one record by the stream's direction; false when reading
  // refuses the record (the stream's error is then 4).
  bool SerializeBin(SerializeBinStream &stream);
  // Reads one record into a temporary material and throws it away.
  static void SkipBin(const TexMaterial *material, SerializeBinStream &stream);

  // Queries.
  void CombineColors(MaterialLighting &out, const MaterialLighting &in) const;
  void GetColors(MaterialLighting &out, const MaterialLighting &in);
  int32_t VertexNeeds();
  bool IsLightThrough();
  bool HasThroughOrTreeShader();
  // Orders by vertex shader, pixel shader, then stage textures by identity; 0 when equal.
  static int32_t Compare(TexMaterial *a, TexMaterial *b);

  // Preparation.
  void CheckStageSources();
  void CompactTerrainLayers();
  void ResolveFilters();
  bool PrepareTextures(float density0, float density1, float screenFactor, float *out);
  void PrepareTexturesScaled(float scale);
  void NotifyTextures();

  const SharedString &GetName() const { return _name; }
  TexMaterialType *GetType() const { return _type; }
  TexMaterialKey GetKey() const;
  int32_t GetLoadState() const { return _loadState.load(std::memory_order_acquire); }
  void SetLoadState(int32_t state) { _loadState.store(state, std::memory_order_release); }
  void SetName(const SharedString &name) { _name = name; }
  void SetType(TexMaterialType *type);

  // Bank cache bookkeeping (the bank's own).
  uint32_t cacheSize = 0;
  int32_t cacheFrame = int32_t(0x80000000);
  bool IsCached() const { return cacheFrame != int32_t(0x80000000); }

  int32_t mainLight = 1;
  int32_t fogMode = 1;
  uint32_t renderFlags = 0;
  int32_t terrainLayerMask = 0;
  Ref<TexMaterial> nextPass;
  float shaderWeight = 1.0f;
  int32_t pixelShader = 0;
  int32_t vertexShader = 0;
  int32_t shaderCount = 1;
  TexStageInfo stages[MaxMaterialStages];
  TexGenInfo texGens[MaxMaterialTexGens];
  TexStageInfo stageTI;
  bool filtersResolved = true;
  int32_t lastStage = 0;
  int32_t texGenCount = 1;
  Color emissive{0, 0, 0, 1};
  Color ambient{1, 1, 1, 1};
  Color diffuse{1, 1, 1, 1};
  Color forcedDiffuse{0, 0, 0, 0};
  Color specular{0, 0, 0, 1};
  float specularPower = 0;
  // Owned by the texture bank's surface list, which lives for the whole run.
  SurfaceInfo *surfaceInfo = nullptr;
  Ref<TexMaterialCustomData> customData;

private:
  void InitDefaults();
  // Parses the material file (state 0, under the lock).
  void LoadFile();
  // Numbers outside their tables become valid ones, with one report line each.
  void RepairNumbers(bool report);
  void FinishStagesAfterRead();
  bool ReadBin(SerializeBinStream &stream);
  void WriteBin(SerializeBinStream &stream);

  SharedString _name;
  Ref<TexMaterialType> _type;
  std::atomic<int32_t> _loadState{2};
  // Never kept by the bank (the scratch material of `SkipBin`).
  bool _transient = false;
};

// The material lock: one process-wide recursive mutex around `TexMaterial::Load`. Engine
// start-up makes it; exit destroys it.
void InitMaterialLock();
void ExitMaterialLock();
// Holds the material lock (recursively) so that no other thread loads meanwhile.
void LockMaterialLoads();
void UnlockMaterialLoads();
