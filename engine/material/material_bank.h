// `TexMaterialBank`: the one bank through which all materials are shared. A hash set of weak
// links keyed by {name, type}; materials whose last user let go wait in a cache of three frame
// generations, from which a lookup revives them and the free-on-demand list frees them, oldest
// first. Main thread only (the loading of content has its own lock).
#pragma once

#include <cstdint>

#include "core/containers/llink.h"
#include "core/containers/map_string_to_class.h"
#include "core/memory/free_on_demand.h"
#include "engine/material/tex_material.h"

class SerializeBinStream;
class Texture;

class TexMaterialBank final : public MemoryFreeOnDemandHelper {
public:
  // One entry of the set: the weak link and the key it was added under.
  struct Entry {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    LLink<TexMaterial> link;
    TexMaterialKey key;
  };
  // The set's key is the address of an entry's key, passed where the table expects a text.
  struct EntryTraits {
    static const char *GetKey(const Entry &entry) { return AsText(&entry.key); }
    static uint32_t HashKey(const char *key) { return AsKey(key)->hash; }
    static int CmpKey(const char *a, const char *b) { return *AsKey(a) == *AsKey(b) ? 0 : 1; }
    static const char *AsText(const TexMaterialKey *key) {
      return reinterpret_cast<const char *>(key);
    }
    static const TexMaterialKey *AsKey(const char *text) {
      return reinterpret_cast<const TexMaterialKey *>(text);
    }
  };
  using Set = MapStringToClass<Entry, AutoArray<Entry>, EntryTraits>;

  TexMaterialBank();
  ~TexMaterialBank() override;
  TexMaterialBank(const TexMaterialBank &) = delete;
  TexMaterialBank &operator=(const TexMaterialBank &) = delete;

  // The material of the key (taken out of the cache when it waits there), or null.
  Ref<TexMaterial> Find(const TexMaterialKey &key);
  // Creates the material of the key and adds it (replacing a link of the same key).
  Ref<TexMaterial> New(const TexMaterialKey &key);
  Ref<TexMaterial> CreateMaterial(const TexMaterialKey &key);
  // Called by a named material whose last reference went.
  void KeepUnused(TexMaterial *material);
  // The variant of a material for another type: found, or made as a derived copy.
  Ref<TexMaterial> GetDerived(TexMaterial *material, TexMaterialType *type);
  // The material of a binary record: an existing one skips the record, else one is read.
  Ref<TexMaterial> FindOrLoadBinary(const char *name, SerializeBinStream &stream);
  // The material "CfgTextureToMaterial" assigns to a texture, or null.
  Ref<TexMaterial> MaterialForTexture(Texture *texture);
  // Loads every named file material of the set that is not loaded yet.
  void LoadAll();
  // False while the set holds a link whose material is gone.
  bool CheckIntegrity() const;

  uint32_t ReleaseOne() override;
  // Deletes every cached material, oldest generation first, as `ReleaseOne` does one by one.
  // The set's buckets are freed with its last entry.
  void ClearCache();
  float Weight() const override { return 0.005f; }
  RefString Label() const override;
  uint32_t BytesHeld() const override { return _cacheBytes[2]; }
  uint32_t BytesRecentlyUsed() const override { return _cacheBytes[1]; }
  // The new frame: the generations age by one.
  void OnFrame() override;

  int32_t EntryCount() const { return _set.ItemCount(); }
  int32_t BucketCount() const { return _set.BucketCount(); }
  // Cumulative counts and bytes of generations 0..g.
  int32_t CachedCount(int32_t g) const { return _cacheCount[g]; }
  uint32_t CachedBytes(int32_t g) const { return _cacheBytes[g]; }
  int32_t Frame() const { return _frame; }

private:
  void TakeFromCache(TexMaterial *material);
  void Add(TexMaterial *material);

  Set _set;
  TLinkBidir<1> _generations[3];
  int32_t _cacheCount[3] = {0, 0, 0};
  uint32_t _cacheBytes[3] = {0, 0, 0};
  int32_t _frame = 0;
};

// The bank of the run; null outside InitMaterialBank and ExitMaterialBank.
TexMaterialBank *GetMaterialBank();
// Engine start-up: the material lock, the two material types and the bank (registered for
// memory release); exit in reverse order.
void InitMaterials();
void ExitMaterials();
