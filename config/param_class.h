// Configuration classes: ordered named entries, a base class to inherit from and the enclosing
// class, with name lookup through bases and parents, access levels, the optional hash index
// and the marker and error classes. A class owns its entries; base and parent links hold
// locks, not ownership. Main thread only.
#pragma once

#include <cstdint>

#include "config/param_arena.h"
#include "config/param_entry.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class IParamEntryIndex;

class ParamClass : public ParamEntry {
public:
  explicit ParamClass(const char *name = nullptr);
  explicit ParamClass(const SharedString &name);
  ~ParamClass() override;

  // ParamEntry
  void SetSource(IParamClassSource *source, bool recursive) override;
  void CopySource(const ParamEntry &from) override;
  bool IsClass() const override { return true; }
  ParamClass *GetClassInterface() const override { return const_cast<ParamClass *>(this); }
  ParamClass *GetLoadedClassInterface() const override { return const_cast<ParamClass *>(this); }
  void DisableStreaming(bool recursive) override;
  size_t GetObjectSize() const override { return sizeof(ParamClass); }
  size_t GetMemoryUsed() const override;
  void SetAccessMode(int32_t mode) override { _access = mode; }
  void SetAccessModeRecursive(int32_t mode) override;
  int32_t GetAccessMode() const override { return _access; }
  IParamClassSource *GetSource() const override { return _source.GetRef(); }
  SharedString GetOwnerName() const override;
  RefString GetOwnerFullName() const override;
  bool IsVisible(const IParamVisibleTest &test) const override;
  void SetFile(ParamFile *file) override;
  void Add(const char *name, const char *text) override;
  void Add(const char *name, float value) override;
  void Add(const char *name, int32_t value) override;
  ParamClass *AddClass(const char *name, bool guaranteedUnique = false,
                       bool declarationOnly = false) override;
  ParamEntryRef AddArray(const char *name) override;
  void Delete(const char *name) override;
  int32_t GetEntryCount() const override { return _entries.Size(); }
  ParamEntryRef GetEntry(int32_t index) const override;
  void OptimizeFind() override;
  ParamEntryRef
  FindEntryNoInheritance(const char *name,
                         const IParamVisibleTest &filter = DefaultParamVisibleTest) const override;
  ParamEntryRef FindEntry(const char *name,
                          const IParamVisibleTest &filter = DefaultParamVisibleTest) const override;
  bool FindEntryVisitor(const char *name, const IParamVisibleTest &visitor) const override;
  ParamEntryRef FindEntryPath(const char *path) const override;
  ParamEntryRef operator>>(const char *name) const override;
  ParamEntryRef GetParent() const override;
  ParamEntryRef GetBase() const override;
  void Compact() override { _entries.Realloc(_entries.Size()); }
  void Reserve(int32_t n) override;
  void CalculateSum(SumCalculator &calculator) const override;
  bool HasCheckedClass() const override;

  // Index of the entry of that name here (not in bases), -1 when absent. Names compare without
  // regard to ASCII letter case.
  int32_t IndexOf(const char *name) const;
  // The entry through this class, then its base chain, then (searchParents) each enclosing
  // class with its base chain. Empty when not found.
  ParamEntryRef FindEntry(const char *name, bool searchParents, bool searchBases,
                          const IParamVisibleTest &filter = DefaultParamVisibleTest) const;
  // The class of that name through the bases; the error entry after "No section '%s' in '%s'"
  // when it is missing or no class.
  ParamEntryRef GetClass(const char *name) const;
  // Appends an entry (owned from now on) and enters it into the index.
  void AddEntry(ParamEntry *entry);
  // The context path of an entry with an optional member (Algorithms of the tree: the member
  // after ".", classes up to the root joined by "/"), cut to 511 characters; "" gives null.
  static RefString GetContext(const ParamEntry *entry, const char *member);
  using ParamEntry::GetContext;
  // Releases the base and parent links of every nested class, then of this class.
  void Unlink();
  // True when other is this class or a class along its base chain.
  bool IsDerivedFrom(const ParamClass &other) const;
  // A class without its own level takes the first set level of its base, else of the enclosing
  // classes outwards (each one's own level, else its base's).
  void ResolveAccessMode();
  // Where a refused change is reported; refusals are silent.
  void OnAccessViolation(const char *text) const;

  // Links (each holds one lock on its target).
  ParamClass *BaseClass() const { return _base; }
  ParamClass *ParentClass() const { return _parent; }
  void SetBase(ParamClass *base);
  void SetParent(ParamClass *parent);

  // Locks keep a class loaded; every handle, base or parent link holds one. A restorable class
  // (it has a parent, a stream position and a source that can unload) waits in its file's
  // unload cache while its count is 0.
  void Lock() const {
    if (_lockCount++ == 0 && _cacheFile)
      LeaveCache();
  }
  void Unlock() const {
    if (--_lockCount == 0 && _source)
      EnterCache();
  }
  void LockRecursive() const;
  void UnlockRecursive() const;
  int32_t GetLockCount() const { return _lockCount; }

  // The file of a root; null for other classes.
  virtual ParamFile *GetFile() const { return nullptr; }

  // The source without diagnostics (null when none).
  IParamClassSource *SourceLink() const { return _source.GetRef(); }
  // Where the class body lies in a binarized file: (-1, 0) when unknown.
  int32_t GetStreamOffset() const { return _streamOffset; }
  int32_t GetStreamSize() const { return _streamSize; }
  void SetStreamPosition(int32_t offset, int32_t size) {
    _streamOffset = offset;
    _streamSize = size;
  }
  // Replaces a placeholder at the index by a class and has its source read the body; nothing
  // for other entries.
  void LoadEntry(int32_t index);
  // Replaces the class at the index by a placeholder with its name, source and stream position
  // and destroys it; refused (DebugLog) for non-classes and for classes still locked once their
  // own links are gone.
  void UnloadEntry(int32_t index);
  // Unloads every restorable class entry that only its own nested classes lock, in passes until
  // nothing more goes.
  void UnloadAll();
  // Whether the named entry and (withBases) its base chain can be used without waiting for file
  // data: placeholders whose bodies are available are loaded on the way. Ready without a source.
  bool IsReady(const char *name, bool withBases);
  // Whether the class waits in an unload cache.
  bool IsCached() const { return _cacheFile != nullptr; }
  bool HasIndex() const { return _index != nullptr; }
  // The stored entries as they are (placeholders not loaded, markers not refused).
  int32_t LocalEntryCount() const { return _entries.Size(); }
  ParamEntry *LocalEntry(int32_t index) const { return _entries[index]; }

protected:
  // Destroys every entry (after unlinking them) and drops the index.
  void DestroyEntries();
  // Before the class is destroyed with its enclosing class: releases the base and parent links
  // of the whole subtree and destroys every entry that is no class on the same walk; the nested
  // classes stay, unlinked, with null in the places of the destroyed entries.
  void Dismantle();
  // Dismantles the nested classes and destroys every other entry, leaving null in its place.
  void DismantleEntries();
  void ReleaseSource();

private:
  // The entry at the index, a placeholder there loaded first.
  ParamEntry *LoadedEntryAt(int32_t index) const;
  // Removes the entry at the index from the array and the index, destroying it.
  void RemoveEntryAt(int32_t index);
  void RestorableOptimizeFailed() const;
  // Whether the class can be read again from its file; joining and leaving the unload cache of
  // the source's file (ParamFile keeps the list).
  bool IsRestorable() const;
  void EnterCache() const;
  void LeaveCache() const;
  // Loads the named entry here when its body (and its base's, when that is a sibling) is
  // available; true when it is loaded now. depth bounds chains of sibling bases.
  bool PrepareEntry(const char *name, int32_t depth);
  friend class ParamFile;

  IParamEntryIndex *_index = nullptr;
  AutoArray<ParamEntry *, MemAllocParamArena> _entries;
  ParamClass *_base = nullptr;
  ParamClass *_parent = nullptr;
  int32_t _access = -1;
  mutable int32_t _lockCount = 0;
  Ref<IParamClassSource> _source;
  int32_t _streamOffset = -1;
  int32_t _streamSize = 0;
  // Set on a nested class right before its parent destroys it: the parent has unlinked the
  // whole subtree already, so its own destruction need not walk it again.
  bool _subtreeUnlinked = false;
  // Unload-cache membership: the file whose cache holds the class, and the circular links.
  mutable ParamFile *_cacheFile = nullptr;
  mutable const ParamClass *_cachePrev = nullptr;
  mutable const ParamClass *_cacheNext = nullptr;
};

// A forward declaration ("class Name;"): a class without a body.
class ParamClassDecl : public ParamClass {
public:
  explicit ParamClassDecl(const char *name) : ParamClass(name) {}
  bool IsDefined() const override { return false; }
  size_t GetObjectSize() const override { return sizeof(ParamClassDecl); }
  int32_t GetEntryCount() const override;
  ParamEntryRef GetEntry(int32_t index) const override;
  ParamEntryRef operator>>(const char *name) const override;
};

// A deletion marker ("delete Name;").
class ParamClassDelete : public ParamClass {
public:
  explicit ParamClassDelete(const char *name) : ParamClass(name) {}
  bool IsDefined() const override { return false; }
  bool IsDelete() const override { return true; }
  size_t GetObjectSize() const override { return sizeof(ParamClassDelete); }
  int32_t GetEntryCount() const override;
  ParamEntryRef GetEntry(int32_t index) const override;
  ParamEntryRef operator>>(const char *name) const override;
};

// What failed lookups return, so that chained accesses keep working (and warn again).
class ParamEntryError : public ParamClass {
public:
  ParamEntryError() = default;
  bool IsError() const override { return true; }
  size_t GetObjectSize() const override { return sizeof(ParamEntryError); }
};

// The error entry of lookups through a visibility view.
class ParamEntryCtxError : public ParamClass {
public:
  ParamEntryCtxError() = default;
  bool IsError() const override { return true; }
  size_t GetObjectSize() const override { return sizeof(ParamEntryCtxError); }
};

// The static error entries and the name of the member that sets a class's access level
// ("access"); made by InitConfigStatics (config_statics.h).
ParamEntryError *GetParamEntryError();
ParamEntryCtxError *GetParamEntryCtxError();
const SharedString &GetAccessName();
