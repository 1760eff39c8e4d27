// Textures and the engine's texture bank as far as the server needs them: a picture known by
// name, counted and linkable, and the bank interface through which code finds textures. The
// bank's cache of released textures, texture sources and loading come with the full texture
// bank; until then a texture has no pixel data. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "core/containers/ref_string.h"
#include "core/math/color.h"

class AbstractTextBank;
class Texture;

// The level of a texture the bank can give now: {texture, level}.
struct MipInfo {
  Texture *texture = nullptr;
  int32_t level = 0;
};

// A picture by name. Stand-in for the full texture of the texture bank: name, count and link
// target; the size, format and colour queries give the defaults of a texture without source.
class Texture : public RemoveLLinks {
public:
  Texture() = default;
  ~Texture() override;

  // Gives the texture its name (the ground-surface lookup comes with the texture bank).
  void Init(const char *name);
  const RefString &GetName() const { return _name; }

  virtual int32_t AreaOfLevel(int32_t level) { return Width(level) * Height(level); }
  virtual int32_t Width(int32_t level) { return (void)level, 0; }
  virtual int32_t Height(int32_t level) { return (void)level, 0; }
  virtual int32_t LevelCount() { return 0; }
  virtual Color GetPixelColor() { return BlackColor; }
  virtual Color GetColor() { return BlackColor; }
  // Pixel format number; 11 means none.
  virtual int32_t GetFormat() { return 11; }
  virtual bool IsTransparent() { return false; }
  virtual bool IsAlpha() { return false; }
  virtual bool IsAlphaNonOpaque() { return false; }
  virtual bool HasMaxColor() { return false; }
  virtual int32_t GetCategory() { return 7; }
  // Every texture of the server counts as ready.
  virtual int32_t IsReady() { return 1; }
  // How the texture is used (3: font pages and user-interface pictures); textures without a
  // loader ignore it.
  virtual void SetUsageHint(int32_t hint) { (void)hint; }

private:
  RefString _name;
};

// The engine's texture bank. The base operations give the answers of a bank without sources.
class AbstractTextBank {
public:
  AbstractTextBank() = default;
  AbstractTextBank(const AbstractTextBank &) = delete;
  AbstractTextBank &operator=(const AbstractTextBank &) = delete;
  virtual ~AbstractTextBank();

  // The texture of that name (counted), or null.
  virtual Ref<Texture> Load(const char *name) = 0;
  // {texture, the level that can be used now} for a request of `level`.
  virtual MipInfo UseMipmap(Texture *texture, int32_t level, int32_t topLevel, int32_t priority) {
    return (void)topLevel, (void)priority, MipInfo{texture, level};
  }
  virtual MipInfo UseMipmapLoaded(Texture *texture) { return MipInfo{texture, 0}; }
  // Gives the texture bank a new detail bias (memory factor follows in the full bank).
  virtual void SetDetailBias(float bias) { _detailBias = bias; }
  float GetDetailBias() const { return _detailBias; }
  // The ground surfaces of "CfgSurfaces"; loaded by the full bank.
  virtual void LoadSurfaces() {}
  // Notification of world loads and frames; nothing in the server's banks.
  virtual void Notify(bool a, bool b) { (void)a, (void)b; }
  virtual void Compact() {}
  virtual void ReleaseBank() {}
  // Whether loads are pending; the base bank answers false.
  virtual bool PendingQuery() { return false; }
  // Fills the array with links to the textures handed out by name.
  virtual void ListTextures(AutoArray<LLink<Texture>> &list) { list.Clear(); }
  // The memory scale factor of the bank and the base factor it started from.
  void SetScaleFactor(float factor) { _scaleFactor = factor; }
  float GetScaleFactor() const { return _scaleFactor; }
  float GetBaseScaleFactor() const { return _baseScaleFactor; }

private:
  float _detailBias = 0;
  float _scaleFactor = 1.0f;
  float _baseScaleFactor = 1.0f;
};

// Through the engine's bank; null without an engine.
Ref<Texture> LoadTextureByName(const char *name);
