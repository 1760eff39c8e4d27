#include "config/param_file.h"

#include <cassert>
#include <cstring>

#include "config/evaluator.h"
#include "config/param_class_source.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

uint32_t ParamFileFreeOnDemand::ReleaseOne() { return _file.FreeOneItem(); }
float ParamFileFreeOnDemand::Weight() const { return _file.GetPriority(); }
RefString ParamFileFreeOnDemand::Label() const { return _file.GetDebugName(); }
uint32_t ParamFileFreeOnDemand::BytesHeld() const { return _file.MemoryControlled(); }

ParamFile::ParamFile() = default;

ParamFile::~ParamFile() {
  Clear();
  CacheClear();
  if (_freeOnDemand.IsRegistered())
    _freeOnDemand.Unlink();
  if (_streamingSource)
    _streamingSource->FileDestroyed(this);
}

void ParamFile::Clear() {
  // Destroying the entries releases every link inside the tree on its walk.
  DestroyEntries();
  SetBase(nullptr);
  SetParent(nullptr);
  ParamEntry::SetName(SharedString());
  SetEvaluator(nullptr);
  ReleaseSource();
}

void ParamFile::SetEvaluator(Evaluator *evaluator) {
  Evaluator *old = _evaluator;
  _evaluator = evaluator;
  delete old;
}

void ParamFile::RegisterSource(IParamClassSource *source) {
  if (_freeOnDemand.IsRegistered())
    _freeOnDemand.Unlink();
  IParamClassSource *streaming = source && source->CanUnload() ? source : nullptr;
  if (_streamingSource && _streamingSource != streaming) {
    const Ref<IParamClassSource> previous = _streamingSource;
    _streamingSource = nullptr;
    previous->FileDestroyed(this);
  }
  _streamingSource = streaming;
  if (_streamingSource)
    RegisterFreeOnDemandMemory(&_freeOnDemand);
}

void ParamFile::SetSourceAndRegister(IParamClassSource *source) {
  RegisterSource(source);
  SetSource(source, true);
}

RefString ParamFile::GetDebugName() const {
  const char *name = GetName().Data();
  if (const char *slash = strrchr(name, '\\'))
    return RefString(slash + 1);
  if (name[0] != 0 && name[1] == ':')
    return RefString(name + 2);
  return RefString(name);
}

uint32_t ParamFile::FreeOneItem() {
  if (_cacheCount == 0)
    return 0;
  ParamClass *oldest = const_cast<ParamClass *>(_cacheHead);
  ParamClass *parent = oldest->ParentClass();
  int32_t index = -1;
  if (parent)
    for (int32_t i = 0; i < parent->LocalEntryCount() && index < 0; ++i)
      if (parent->LocalEntry(i) == oldest)
        index = i;
  if (index < 0) {
    DebugLog("Class not found");
    // Out of the cache too, so that the next call does not find it again.
    CacheRemove(*oldest);
    oldest->UnloadAll();
    return 1;
  }
  const int32_t before = _cacheCount;
  parent->UnloadEntry(index);
  const int32_t left = before - _cacheCount;
  return left > 0 ? uint32_t(left) * 200u : 1u;
}

void ParamFile::CacheAppend(const ParamClass &cls) {
  assert(cls._cacheFile == nullptr);
  cls._cacheFile = this;
  if (_cacheHead == nullptr) {
    cls._cachePrev = cls._cacheNext = &cls;
    _cacheHead = &cls;
  } else {
    const ParamClass *last = _cacheHead->_cachePrev;
    cls._cachePrev = last;
    cls._cacheNext = _cacheHead;
    last->_cacheNext = &cls;
    _cacheHead->_cachePrev = &cls;
  }
  ++_cacheCount;
}

void ParamFile::CacheRemove(const ParamClass &cls) {
  if (cls._cacheFile != this)
    return;
  if (cls._cacheNext == &cls) {
    _cacheHead = nullptr;
  } else {
    cls._cachePrev->_cacheNext = cls._cacheNext;
    cls._cacheNext->_cachePrev = cls._cachePrev;
    if (_cacheHead == &cls)
      _cacheHead = cls._cacheNext;
  }
  cls._cacheFile = nullptr;
  cls._cachePrev = cls._cacheNext = nullptr;
  --_cacheCount;
}

void ParamFile::CacheClear() {
  while (_cacheHead)
    CacheRemove(*_cacheHead);
}
