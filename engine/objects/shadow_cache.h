// The scene's cache of shadows as objects use it: an object that is destroyed or changed by its
// destruction drops its cached shadows. Stand-in until the scene subsystem installs its cache:
// the base caches nothing. Main thread.
#pragma once

class Object;

class ShadowCache {
public:
  ShadowCache() = default;
  ShadowCache(const ShadowCache &) = delete;
  ShadowCache &operator=(const ShadowCache &) = delete;
  virtual ~ShadowCache() = default;

  // Drops every cached shadow entry of the object.
  virtual void RemoveObject(Object *object) { (void)object; }
  // Drops the entries no frame used lately (before the main light reaches the engine).
  virtual void CleanUp() {}
};

// The cache in use (never null): the base object until another is installed.
ShadowCache *GetShadowCache();
// Installs a cache (not owned; null restores the base object); answers the previous one.
ShadowCache *SetShadowCache(ShadowCache *cache);
