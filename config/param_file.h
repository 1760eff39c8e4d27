// A configuration file: the root class of a tree, named after the file it was read from, owning
// the evaluator that serves its expressions. Readers (text, binary) fill it. Classes of a
// streaming owner wait in the file's unload cache while unlocked; the file is registered with
// the core's free-on-demand list while its owner can unload, and gives classes up one by one
// when memory runs short. Main thread only.
#pragma once

#include <cstdint>

#include "config/param_class.h"
#include "config/param_class_source.h"
#include "core/containers/ref_count.h"
#include "core/memory/free_on_demand.h"

class Evaluator;
class ParamFile;

// The file's member of the free-on-demand list.
class ParamFileFreeOnDemand final : public MemoryFreeOnDemandHelper {
public:
  explicit ParamFileFreeOnDemand(ParamFile &file) : _file(file) {}
  uint32_t ReleaseOne() override;
  float Weight() const override;
  RefString Label() const override;
  uint32_t BytesHeld() const override;

private:
  ParamFile &_file;
};

class ParamFile : public ParamClass {
public:
  ParamFile();
  ~ParamFile() override;

  size_t GetObjectSize() const override { return sizeof(ParamFile); }
  ParamFile *GetFile() const override { return const_cast<ParamFile *>(this); }
  // Unlinks and destroys every entry, forgets the name, the evaluator and the source.
  void Clear() override;

  void SetName(const char *name) { ParamEntry::SetName(SharedString(name)); }
  // Null until a reader makes one through the evaluator hook.
  Evaluator *GetEvaluator() const { return _evaluator; }
  // Takes ownership; the previous evaluator is destroyed.
  void SetEvaluator(Evaluator *evaluator);

  // Leaves the free-on-demand list and enters it again when the source can unload.
  void RegisterSource(IParamClassSource *source);
  // RegisterSource, then SetSource (source, recursive).
  void SetSourceAndRegister(IParamClassSource *source);

  // Free on demand: unloads the oldest cached class; the amount freed (200 per class that left
  // the cache, at least 1), 0 when the cache is empty.
  uint32_t FreeOneItem();
  float GetPriority() const { return 0.2f; }
  // Classes in the unload cache times 200.
  uint32_t MemoryControlled() const { return uint32_t(_cacheCount) * 200u; }
  // The file name after its last backslash (else after a drive letter and colon).
  RefString GetDebugName() const;
  bool IsFreeOnDemandRegistered() const { return _freeOnDemand.IsRegistered(); }

  int32_t CachedClassCount() const { return _cacheCount; }
  // The oldest cached class, null when the cache is empty.
  const ParamClass *OldestCachedClass() const { return _cacheHead; }

private:
  friend class ParamClass;
  void CacheAppend(const ParamClass &cls);
  void CacheRemove(const ParamClass &cls);
  void CacheClear();

  Evaluator *_evaluator = nullptr;
  // The streaming owner the file registered with; told when the file goes.
  Ref<IParamClassSource> _streamingSource;
  const ParamClass *_cacheHead = nullptr;
  int32_t _cacheCount = 0;
  ParamFileFreeOnDemand _freeOnDemand{*this};
};
