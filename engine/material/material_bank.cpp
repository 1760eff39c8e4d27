#include "engine/material/material_bank.h"

#include <cstring>

#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "engine/material/material_types.h"
#include "engine/texture.h"
#include "settings/global_config.h"

namespace {

TexMaterialBank *GMaterialBank = nullptr;

TexMaterial *FromNode(TLinkBidir<1> *node) { return static_cast<TexMaterial *>(node); }

} // namespace

TexMaterialBank *GetMaterialBank() { return GMaterialBank; }

void InitMaterials() {
  InitMaterialLock();
  InitMaterialTypes();
  if (GMaterialBank == nullptr) {
    GMaterialBank = new TexMaterialBank();
    RegisterFreeOnDemandMemory(GMaterialBank);
  }
}

void ExitMaterials() {
  delete GMaterialBank;
  GMaterialBank = nullptr;
  ExitMaterialTypes();
  ExitMaterialLock();
}

TexMaterialBank::TexMaterialBank() : _frame(FreeOnDemandFrameID) {
  for (TLinkBidir<1> &head : _generations)
    head.MakeHead();
}

TexMaterialBank::~TexMaterialBank() {
  // Cached materials have no users left: they go with the bank.
  for (TLinkBidir<1> &head : _generations)
    while (!head.IsEmptyHead()) {
      TexMaterial *material = FromNode(head.Next());
      material->TLinkBidir<1>::Unlink();
      material->cacheSize = 0;
      material->cacheFrame = int32_t(0x80000000);
      delete material;
    }
  _set.Clear(true);
  if (IsRegistered())
    Unlink();
}

RefString TexMaterialBank::Label() const { return RefString("Materials"); }

void TexMaterialBank::TakeFromCache(TexMaterial *material) {
  int32_t generation = _frame - material->cacheFrame;
  if (generation > 2)
    generation = 2;
  if (generation < 0)
    generation = 0;
  for (int32_t g = generation; g < 3; ++g) {
    --_cacheCount[g];
    _cacheBytes[g] -= material->cacheSize;
  }
  material->cacheSize = 0;
  material->cacheFrame = int32_t(0x80000000);
  material->TLinkBidir<1>::Unlink();
}

Ref<TexMaterial> TexMaterialBank::Find(const TexMaterialKey &key) {
  if (_set.ItemCount() == 0)
    return nullptr;
  const Entry *entry = _set.Find(EntryTraits::AsText(&key));
  TexMaterial *material = entry ? entry->link.GetLink() : nullptr;
  if (material == nullptr)
    return nullptr;
  Ref<TexMaterial> found(material);
  if (material->IsCached()) {
    TakeFromCache(material);
    material->RequestLoad();
  }
  return found;
}

void TexMaterialBank::Add(TexMaterial *material) {
  Entry entry;
  entry.link = material;
  entry.key = material->GetKey();
  _set.Add(entry);
}

Ref<TexMaterial> TexMaterialBank::CreateMaterial(const TexMaterialKey &key) {
  const TexMaterialKey normalKey(key.name, NormalMaterialType());
  Ref<TexMaterial> material(new TexMaterial(normalKey));
  TexMaterialType *type = key.type;
  if (type == nullptr || type == NormalMaterialType() || type->IsEqual(NormalMaterialType()))
    return material;
  Ref<TexMaterial> derived(new TexMaterial(key, material));
  // The intermediate material must not wait in the cache under the normal key.
  material->SetName(SharedString());
  return derived;
}

Ref<TexMaterial> TexMaterialBank::New(const TexMaterialKey &key) {
  Ref<TexMaterial> material = CreateMaterial(key);
  Add(material);
  return material;
}

void TexMaterialBank::KeepUnused(TexMaterial *material) {
  material->TLinkBidir<1>::InsertBefore(&_generations[0]);
  material->cacheFrame = _frame;
  material->cacheSize = uint32_t(sizeof(TexMaterial));
  for (int32_t g = 0; g < 3; ++g) {
    ++_cacheCount[g];
    _cacheBytes[g] += material->cacheSize;
  }
}

Ref<TexMaterial> TexMaterialBank::GetDerived(TexMaterial *material, TexMaterialType *type) {
  const TexMaterialKey key(material->GetName(), type);
  if (Ref<TexMaterial> found = Find(key))
    return found;
  Ref<TexMaterial> derived(new TexMaterial(key, material));
  const char *name = derived->GetName().Data();
  if (name && name[0])
    Add(derived);
  return derived;
}

Ref<TexMaterial> TexMaterialBank::FindOrLoadBinary(const char *name, SerializeBinStream &stream) {
  const TexMaterialKey key(SharedString(name ? name : ""), nullptr);
  if (Ref<TexMaterial> found = Find(key)) {
    TexMaterial::SkipBin(found, stream);
    return found;
  }
  Ref<TexMaterial> material(new TexMaterial(key, stream));
  Add(material);
  return material;
}

Ref<TexMaterial> TexMaterialBank::MaterialForTexture(Texture *texture) {
  if (texture == nullptr)
    return nullptr;
  ParamFile &config = GlobalConfig();
  if (config.FindEntry("CfgMaterials").IsNull())
    return nullptr;
  ParamEntryRef classes = config >> "CfgTextureToMaterial";
  if (classes.IsNull() || !classes->IsClass())
    return nullptr;
  const char *textureName = texture->GetName().Data() ? texture->GetName().Data() : "";
  const int32_t count = classes->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = classes->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass())
      continue;
    ParamEntryRef textures = entry >> "textures";
    ParamEntryRef material = entry >> "material";
    if (textures.IsNull() || material.IsNull())
      continue;
    const int32_t size = textures->GetSize();
    for (int32_t j = 0; j < size; ++j) {
      const RefString candidate = (*textures)[j].GetValue();
      if (StrICmp(candidate.Data() ? candidate.Data() : "", textureName) != 0)
        continue;
      const RefString materialName = material->GetValue();
      const TexMaterialKey key(SharedString(materialName.Data() ? materialName.Data() : ""),
                               nullptr);
      if (Ref<TexMaterial> found = Find(key))
        return found;
      return New(key);
    }
  }
  return nullptr;
}

void TexMaterialBank::LoadAll() {
  int32_t bucket = 0;
  while (_set.HasBuckets() && bucket < _set.BucketCount()) {
    const int32_t buckets = _set.BucketCount();
    for (int32_t i = 0; i < _set.Bucket(bucket).Size(); ++i) {
      TexMaterial *material = _set.Bucket(bucket)[i].link.GetLink();
      const char *name = material ? material->GetName().Data() : nullptr;
      if (!material || !name || !name[0] || name[0] == '#' || material->GetLoadState() >= 2)
        continue;
      const int32_t size = _set.Bucket(bucket).Size();
      Ref<TexMaterial> hold(material);
      material->Load();
      // A rehash walks the whole set again, a changed bucket that bucket again.
      if (!_set.HasBuckets() || _set.BucketCount() != buckets) {
        bucket = -1;
        break;
      }
      if (_set.Bucket(bucket).Size() != size)
        i = -1;
    }
    ++bucket;
  }
}

bool TexMaterialBank::CheckIntegrity() const {
  if (!_set.HasBuckets())
    return true;
  for (int32_t b = 0; b < _set.BucketCount(); ++b)
    for (const Entry &entry : _set.Bucket(b))
      if (entry.link.IsNull())
        return false;
  return true;
}

void TexMaterialBank::OnFrame() {
  _generations[2].SpliceAtEnd(&_generations[1]);
  _generations[1].SpliceAtEnd(&_generations[0]);
  _cacheCount[1] = _cacheCount[0];
  _cacheBytes[1] = _cacheBytes[0];
  _cacheCount[0] = 0;
  _cacheBytes[0] = 0;
  ++_frame;
}

void TexMaterialBank::ClearCache() {
  // Each call takes one material out of a non-empty list.
  while (!_generations[0].IsEmptyHead() || !_generations[1].IsEmptyHead() ||
         !_generations[2].IsEmptyHead())
    ReleaseOne();
}

uint32_t TexMaterialBank::ReleaseOne() {
  for (int32_t g = 2; g >= 0; --g) {
    TLinkBidir<1> &head = _generations[g];
    if (head.IsEmptyHead())
      continue;
    TexMaterial *material = FromNode(head.Next());
    const uint32_t size = material->cacheSize;
    TakeFromCache(material);
    const TexMaterialKey key = material->GetKey();
    _set.Remove(EntryTraits::AsText(&key));
    delete material;
    return size;
  }
  return 0;
}
