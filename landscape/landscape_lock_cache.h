// The landscape's lock cache of fine terrain cells: start-up installs its factory, so every
// landscape makes a `LockCache` of its own size with its path-planning caches and drops it with
// them. Main thread.
#pragma once

class ILockCache;
class Landscape;

// Installs the lock-cache factory (`SetLockCacheFactory`): a cache of the landscape's squares.
void InitLandscapeLockCache();
// The landscape's lock cache, null when none was made (or the slot holds another cache).
ILockCache *GetLockCache(const Landscape &landscape);
