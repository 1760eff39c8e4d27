#include "config/param_class.h"

#include <cstring>

#include "config/param_class_source.h"
#include "config/param_entry_index.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "config/sum_calculator.h"
#include "core/log/frame_functions.h"

namespace {

// Longest context path, in characters.
constexpr int32_t MaxContextLength = 511;

// How many entries ahead a walk over a class's entries fetches the next ones.
constexpr int32_t PrefetchDistance = 4;

// Appends to a buffer of MaxContextLength characters and a terminator, cutting what does not fit.
void AppendBounded(char *buffer, int32_t &length, const char *text) {
  for (; *text != 0 && length < MaxContextLength; ++text)
    buffer[length++] = *text;
  buffer[length] = 0;
}

ParamEntryRef ErrorEntryRef() {
  ParamEntryError *error = GetParamEntryError();
  return ParamEntryRef(error, error);
}

} // namespace

ParamClass::ParamClass(const char *name) : ParamEntry(name) {}

ParamClass::ParamClass(const SharedString &name) : ParamEntry(name) {}

ParamClass::~ParamClass() {
  // Out of the unload cache for good: nothing below may put the class back.
  LeaveCache();
  _source.Release();
  DestroyEntries();
  SetBase(nullptr);
  SetParent(nullptr);
}

void ParamClass::DestroyEntries() {
  // Every nested link goes first, so that no class unlocks a sibling already destroyed; values
  // and arrays (never the target of a link) go on the same walk.
  if (!_subtreeUnlinked)
    DismantleEntries();
  delete _index;
  _index = nullptr;
  const int32_t count = _entries.Size();
  for (int32_t i = 0; i < count; ++i) {
    // The walk is bound by memory latency: the entries a few places ahead are fetched early.
    if (i + PrefetchDistance < count)
      __builtin_prefetch(_entries[i + PrefetchDistance]);
    ParamEntry *entry = _entries[i];
    if (entry == nullptr)
      continue;
    if (ParamClass *nested = entry->GetClassInterface())
      nested->_subtreeUnlinked = true;
    delete entry;
  }
  _entries.Clear();
}

void ParamClass::DismantleEntries() {
  const int32_t count = _entries.Size();
  for (int32_t i = 0; i < count; ++i) {
    if (i + PrefetchDistance < count)
      __builtin_prefetch(_entries[i + PrefetchDistance]);
    ParamEntry *&entry = _entries[i];
    if (ParamClass *nested = entry->GetClassInterface()) {
      nested->Dismantle();
    } else {
      delete entry;
      entry = nullptr;
    }
  }
}

void ParamClass::Dismantle() {
  _subtreeUnlinked = true;
  DismantleEntries();
  SetBase(nullptr);
  SetParent(nullptr);
}

// Links

void ParamClass::SetBase(ParamClass *base) {
  if (base)
    base->Lock();
  ParamClass *old = _base;
  _base = base;
  if (old)
    old->Unlock();
}

void ParamClass::SetParent(ParamClass *parent) {
  if (parent)
    parent->Lock();
  ParamClass *old = _parent;
  _parent = parent;
  if (parent == nullptr)
    LeaveCache();
  if (old)
    old->Unlock();
}

void ParamClass::Unlink() {
  for (ParamEntry *entry : _entries)
    if (ParamClass *nested = entry->GetClassInterface())
      nested->Unlink();
  SetBase(nullptr);
  SetParent(nullptr);
}

void ParamClass::LockRecursive() const {
  Lock();
  for (int32_t i = 0; i < _entries.Size(); ++i)
    if (_entries[i]->IsClass())
      if (ParamClass *nested = LoadedEntryAt(i)->GetClassInterface())
        nested->LockRecursive();
  if (_base)
    _base->LockRecursive();
}

void ParamClass::UnlockRecursive() const {
  if (_base)
    _base->UnlockRecursive();
  for (ParamEntry *entry : _entries)
    if (ParamClass *nested = entry->GetClassInterface())
      nested->UnlockRecursive();
  Unlock();
}

bool ParamClass::IsDerivedFrom(const ParamClass &other) const {
  for (const ParamClass *c = this; c; c = c->_base)
    if (c == &other)
      return true;
  return false;
}

// Owner

void ParamClass::SetSource(IParamClassSource *source, bool recursive) {
  LeaveCache();
  _source = source;
  if (_lockCount == 0)
    EnterCache();
  if (recursive)
    for (ParamEntry *entry : _entries)
      if (entry->IsClass())
        entry->SetSource(source, true);
}

void ParamClass::CopySource(const ParamEntry &from) {
  if (!from.IsClass()) {
    DebugLog("Cannot get a source from non-class");
    return;
  }
  const ParamClass *other = from.GetClassInterface();
  if (other == nullptr) {
    DebugLog("Not a class?");
    return;
  }
  LeaveCache();
  _source = other->_source;
  _streamOffset = other->_streamOffset;
  _streamSize = other->_streamSize;
  if (_lockCount == 0)
    EnterCache();
}

void ParamClass::DisableStreaming(bool recursive) {
  if (recursive)
    for (int32_t i = 0; i < _entries.Size(); ++i)
      if (_entries[i]->IsClass())
        LoadedEntryAt(i)->DisableStreaming(true);
  LeaveCache();
  _source.Release();
}

void ParamClass::ReleaseSource() {
  LeaveCache();
  _source.Release();
}

// Unload cache

bool ParamClass::IsRestorable() const {
  // Markers and classes that were never read from a binarized file cannot be read again.
  return _parent != nullptr && _source && _streamOffset >= 0 && IsDefined() && _source->CanUnload();
}

void ParamClass::EnterCache() const {
  if (_cacheFile || !IsRestorable())
    return;
  ParamFile *file = _source->GetFile();
  if (file == nullptr) {
    DebugLog("We need a file for unloading");
    return;
  }
  file->CacheAppend(*this);
}

void ParamClass::LeaveCache() const {
  if (_cacheFile)
    _cacheFile->CacheRemove(*this);
}

void ParamClass::UnloadEntry(int32_t index) {
  ParamEntry *entry = _entries[index];
  ParamClass *cls = entry->GetPlaceholder() ? nullptr : entry->GetClassInterface();
  if (cls == nullptr) {
    DebugLog("Cannot unload non-class");
    return;
  }
  cls->Unlink();
  if (cls->_lockCount != 0) {
    DebugLog("Bug - need to link parents and bases again");
    return;
  }
  cls->LeaveCache();
  _entries[index] =
      new ParamClassPlaceholder(cls->GetName(), cls->_source, cls->_streamOffset, cls->_streamSize);
  delete cls;
}

namespace {

// Links to cls from classes nested in scope (parent links of its own entries, base links from
// anywhere below).
int32_t InnerReferences(const ParamClass &cls, const ParamClass &scope) {
  int32_t count = 0;
  for (int32_t i = 0; i < scope.LocalEntryCount(); ++i) {
    ParamEntry *entry = scope.LocalEntry(i);
    const ParamClass *nested = entry->GetPlaceholder() ? nullptr : entry->GetClassInterface();
    if (nested == nullptr)
      continue;
    count += (nested->ParentClass() == &cls) + (nested->BaseClass() == &cls);
    count += InnerReferences(cls, *nested);
  }
  return count;
}

} // namespace

void ParamClass::UnloadAll() {
  for (;;) {
    bool unloaded = false;
    bool busy = false;
    for (int32_t i = 0; i < _entries.Size(); ++i) {
      ParamEntry *entry = _entries[i];
      ParamClass *nested = entry->GetPlaceholder() ? nullptr : entry->GetClassInterface();
      if (nested == nullptr || !nested->IsRestorable())
        continue;
      if (nested->_lockCount == InnerReferences(*nested, *nested)) {
        UnloadEntry(i);
        unloaded = unloaded || _entries[i]->GetPlaceholder() != nullptr;
      } else {
        busy = true;
      }
    }
    if (!unloaded || !busy)
      return;
  }
}

// Readiness

bool ParamClass::PrepareEntry(const char *name, int32_t depth) {
  const int32_t index = IndexOf(name);
  if (index < 0) {
    DebugLog("Base class requested not found");
    return true;
  }
  ParamClassPlaceholder *placeholder = _entries[index]->GetPlaceholder();
  if (placeholder == nullptr)
    return true;
  IParamClassSource *source = placeholder->SourceLink();
  if (source == nullptr || depth > 64)
    return false;
  if (!source->RequestBody(placeholder->GetBodyOffset(), placeholder->GetBodySize()))
    return false;
  RefString baseName;
  const bool known = source->GetBaseName(baseName, *placeholder);
  // A base of the class's own name is an outer class, never the class itself.
  const bool sibling = known && baseName.GetLength() > 0 &&
                       StrICmp(baseName.Data(), placeholder->GetName().Data()) != 0;
  if (sibling && !PrepareEntry(baseName.Data(), depth + 1))
    return false;
  LoadEntry(index);
  return true;
}

namespace {

// Every placeholder of the class and of its loaded nested classes has its body available.
bool BodiesAvailable(const ParamClass &cls) {
  for (int32_t i = 0; i < cls.LocalEntryCount(); ++i) {
    ParamEntry *entry = cls.LocalEntry(i);
    if (ParamClassPlaceholder *placeholder = entry->GetPlaceholder()) {
      IParamClassSource *source = placeholder->SourceLink();
      if (source && !source->RequestBody(placeholder->GetBodyOffset(), placeholder->GetBodySize()))
        return false;
    } else if (const ParamClass *nested = entry->GetClassInterface()) {
      if (!BodiesAvailable(*nested))
        return false;
    }
  }
  return true;
}

} // namespace

bool ParamClass::IsReady(const char *name, bool withBases) {
  if (!_source)
    return true;
  if (!PrepareEntry(name, 0))
    return false;
  ParamEntryRef found = FindEntry(name, false, true);
  const ParamClass *cls = found.NotNull() ? found->GetClassInterface() : nullptr;
  for (; cls; cls = withBases ? cls->_base : nullptr)
    if (!BodiesAvailable(*cls))
      return false;
  return true;
}

SharedString ParamClass::GetOwnerName() const {
  if (_source)
    return _source->GetName();
  DebugLog("No owner");
  return SharedString();
}

RefString ParamClass::GetOwnerFullName() const {
  if (_source)
    return _source->GetFullName();
  DebugLog("No owner");
  return RefString();
}

bool ParamClass::IsVisible(const IParamVisibleTest &test) const {
  if (_parent == nullptr)
    return test.IsRootVisible(*this);
  if (!test.IsEntryVisible(*_parent, *this))
    return false;
  return _parent->IsVisible(test);
}

// Placeholders

ParamEntry *ParamClass::LoadedEntryAt(int32_t index) const {
  ParamEntry *entry = _entries[index];
  if (entry->GetPlaceholder() == nullptr)
    return entry;
  const_cast<ParamClass *>(this)->LoadEntry(index);
  return _entries[index];
}

void ParamClass::LoadEntry(int32_t index) {
  ParamClassPlaceholder *placeholder = _entries[index]->GetPlaceholder();
  if (placeholder == nullptr)
    return;
  auto *loaded = new ParamClass(placeholder->GetName());
  loaded->_source = placeholder->SourceLink();
  loaded->SetStreamPosition(placeholder->GetBodyOffset(), placeholder->GetBodySize());
  loaded->SetParent(this);
  _entries[index] = loaded;
  delete placeholder;
  if (IParamClassSource *source = loaded->_source)
    source->LoadClass(*loaded, loaded->GetName().Data());
}

// Memory and capacity

size_t ParamClass::GetMemoryUsed() const {
  size_t used = size_t(_entries.Capacity()) * sizeof(ParamEntry *);
  for (const ParamEntry *entry : _entries)
    used += entry->GetObjectSize() + entry->GetMemoryUsed();
  return used;
}

void ParamClass::Reserve(int32_t n) {
  if (_entries.Capacity() < n)
    _entries.Realloc(n);
}

// Access

void ParamClass::SetAccessModeRecursive(int32_t mode) {
  _access = mode;
  for (ParamEntry *entry : _entries)
    entry->SetAccessModeRecursive(mode);
}

void ParamClass::ResolveAccessMode() {
  if (_access >= 0)
    return;
  if (_base && _base->_access >= 0) {
    _access = _base->_access;
    return;
  }
  for (const ParamClass *outer = _parent; outer; outer = outer->_parent) {
    if (outer->_access >= 0) {
      _access = outer->_access;
      return;
    }
    if (outer->_base && outer->_base->_access >= 0) {
      _access = outer->_base->_access;
      return;
    }
  }
}

void ParamClass::OnAccessViolation(const char *text) const {
  // Refused changes are silent: protected data is simply left as it is.
  (void)text;
}

// Values of the file

void ParamClass::SetFile(ParamFile *file) {
  for (ParamEntry *entry : _entries)
    entry->SetFile(file);
}

// Context

RefString ParamClass::GetContext(const ParamEntry *entry, const char *member) {
  if (entry == nullptr)
    return RefString(member);
  AutoArray<const ParamEntry *, MemAllocLocal<const ParamEntry *, 32>> chain;
  for (const ParamEntry *e = entry; e;) {
    chain.Add(e);
    const ParamClass *c = e->GetClassInterface();
    e = c ? c->_parent : nullptr;
  }
  char buffer[MaxContextLength + 1];
  int32_t length = 0;
  buffer[0] = 0;
  for (int32_t k = chain.Size() - 1; k >= 0; --k) {
    AppendBounded(buffer, length, chain[k]->GetName().Data());
    if (k > 0)
      AppendBounded(buffer, length, "/");
  }
  if (member) {
    AppendBounded(buffer, length, ".");
    AppendBounded(buffer, length, member);
  } else {
    AppendBounded(buffer, length, "/");
  }
  return RefString(buffer);
}

// Lookups

int32_t ParamClass::IndexOf(const char *name) const {
  if (_index)
    return _index->Find(name);
  for (int32_t i = 0; i < _entries.Size(); ++i)
    if (StrICmp(_entries[i]->GetName().Data(), name) == 0)
      return i;
  return -1;
}

ParamEntryRef ParamClass::FindEntry(const char *name, bool searchParents, bool searchBases,
                                    const IParamVisibleTest &filter) const {
  for (const ParamClass *scope = this; scope; scope = searchParents ? scope->_parent : nullptr) {
    for (const ParamClass *c = scope; c; c = searchBases ? c->_base : nullptr) {
      const int32_t i = c->IndexOf(name);
      if (i < 0 || !filter.IsEntryVisible(*c, *c->_entries[i]))
        continue;
      ParamEntry *entry = c->LoadedEntryAt(i);
      if (ParamClass *found = entry->GetClassInterface())
        return ParamEntryRef(found, found);
      return ParamEntryRef(const_cast<ParamClass *>(c), entry);
    }
  }
  return ParamEntryRef();
}

ParamEntryRef ParamClass::FindEntryNoInheritance(const char *name,
                                                 const IParamVisibleTest &filter) const {
  return FindEntry(name, false, false, filter);
}

ParamEntryRef ParamClass::FindEntry(const char *name, const IParamVisibleTest &filter) const {
  return FindEntry(name, false, true, filter);
}

bool ParamClass::FindEntryVisitor(const char *name, const IParamVisibleTest &visitor) const {
  // Along the base chain; only its end hands the search to its own parent.
  for (const ParamClass *c = this; c; c = c->_base ? c->_base : c->_parent) {
    const int32_t i = c->IndexOf(name);
    if (i >= 0 && visitor.IsEntryVisible(*c, *c->_entries[i]))
      return true;
  }
  return false;
}

ParamEntryRef ParamClass::FindEntryPath(const char *path) const {
  const ParamClass *result = this;
  const char *rest = path ? path : "";
  AutoArray<char, MemAllocLocal<char, 256>> part;
  for (;;) {
    const char *slash = rest[0] != 0 ? strchr(rest + 1, '/') : nullptr;
    if (slash == nullptr)
      break;
    part.Resize(int32_t(slash - rest) + 1);
    memcpy(part.Data(), rest, size_t(slash - rest));
    part[part.Size() - 1] = 0;
    ParamEntryRef found = result->FindEntry(part.Data(), false, true);
    ParamClass *next = found.NotNull() ? found->GetClassInterface() : nullptr;
    if (next == nullptr)
      break;
    result = next;
    rest = slash + 1;
  }
  if (rest[0] != 0 && strchr(rest + 1, '/') == nullptr) {
    ParamEntryRef found = result->FindEntry(rest, false, true);
    if (found.NotNull())
      if (ParamClass *last = found->GetClassInterface())
        result = last;
  }
  ParamClass *reached = const_cast<ParamClass *>(result);
  return ParamEntryRef(reached, reached);
}

ParamEntryRef ParamClass::operator>>(const char *name) const {
  ParamEntryRef found = FindEntry(name, false, true);
  if (found.NotNull())
    return found;
  WarningMessageLevel(3, "No entry '%s'.", GetContext(this, name ? name : "").Data());
  return ErrorEntryRef();
}

ParamEntryRef ParamClass::GetClass(const char *name) const {
  ParamEntryRef found = FindEntry(name, false, true);
  if (found.NotNull() && found->GetClassInterface())
    return found;
  WarningMessageLevel(3, "No section '%s' in '%s'", name ? name : "", GetName().Data());
  return ErrorEntryRef();
}

ParamEntryRef ParamClass::GetEntry(int32_t index) const {
  if (index < 0 || index >= _entries.Size()) {
    ArrayIndexOutOfRange();
    return ErrorEntryRef();
  }
  return ParamEntryRef(const_cast<ParamClass *>(this), LoadedEntryAt(index));
}

ParamEntryRef ParamClass::GetParent() const {
  return _parent ? ParamEntryRef(_parent, _parent) : ParamEntryRef();
}

ParamEntryRef ParamClass::GetBase() const {
  return _base ? ParamEntryRef(_base, _base) : ParamEntryRef();
}

// Changes

void ParamClass::AddEntry(ParamEntry *entry) {
  const int32_t index = _entries.Add(entry);
  if (_index)
    _index->Add(entry->GetName(), index);
}

void ParamClass::Add(const char *name, const char *text) {
  const int32_t access = GetAccessMode();
  if (access >= 2) {
    OnAccessViolation(name);
    return;
  }
  ParamEntryRef found = FindEntryNoInheritance(name);
  if (found.NotNull()) {
    if (access < 1)
      found->SetValue(text);
    else
      OnAccessViolation(name);
    return;
  }
  auto *value = new ParamValueText(name);
  value->SetValue(text);
  AddEntry(value);
}

void ParamClass::Add(const char *name, int32_t value) {
  ParamEntryRef found = FindEntryNoInheritance(name);
  if (found.NotNull()) {
    found->SetValue(value);
    return;
  }
  auto *entry = new ParamValueInt(name);
  entry->SetValue(value);
  AddEntry(entry);
}

void ParamClass::Add(const char *name, float value) {
  // A float always lands at the end: an existing entry of the name goes first.
  Delete(name);
  auto *entry = new ParamValueFloat(name);
  entry->SetValue(value);
  AddEntry(entry);
}

ParamClass *ParamClass::AddClass(const char *name, bool guaranteedUnique, bool declarationOnly) {
  if (GetAccessMode() >= 2) {
    OnAccessViolation(name);
    return nullptr;
  }
  if (!guaranteedUnique) {
    ParamEntryRef found = FindEntryNoInheritance(name);
    if (found.NotNull())
      return found->GetClassInterface();
  }
  ParamClass *added = declarationOnly ? new ParamClassDecl(name) : new ParamClass(name);
  added->SetParent(this);
  AddEntry(added);
  return added;
}

ParamEntryRef ParamClass::AddArray(const char *name) {
  if (GetAccessMode() >= 2) {
    OnAccessViolation(name);
    return ParamEntryRef();
  }
  ParamEntryRef found = FindEntryNoInheritance(name);
  if (found.NotNull()) {
    found->Clear();
    return found;
  }
  auto *array = new ParamArray(name);
  AddEntry(array);
  return ParamEntryRef(this, array);
}

void ParamClass::Delete(const char *name) {
  const int32_t index = IndexOf(name);
  if (index < 0)
    return;
  if (ParamClass *nested = _entries[index]->GetClassInterface())
    nested->Unlink();
  RemoveEntryAt(index);
}

void ParamClass::RemoveEntryAt(int32_t index) {
  ParamEntry *entry = _entries[index];
  const SharedString name = entry->GetName();
  bool reindex = false;
  if (_index) {
    if (_index->Find(name.Data()) == index) {
      // With a pair for every entry no other entry has the name: nothing to look for.
      reindex = _index->ItemCount() != _entries.Size();
      _index->Remove(name.Data());
    } else {
      _index->EntryRemoved(index);
    }
  }
  _entries.Delete(index);
  delete entry;
  if (reindex) {
    // Another entry of the same name (only AddEntry makes such twins) takes the index over.
    for (int32_t i = _entries.Size() - 1; i >= 0; --i) {
      if (StrICmp(_entries[i]->GetName().Data(), name.Data()) == 0) {
        _index->Add(_entries[i]->GetName(), i);
        break;
      }
    }
  }
}

void ParamClass::OptimizeFind() {
  if (_parent && _source && _source->CanUnload()) {
    ReportLog("%s: Cannot optimize entry find for restorable classes",
              GetContext(this, nullptr).Data());
    return;
  }
  delete _index;
  _index = new ParamEntryIndex(*this);
}

// Sums

void ParamClass::CalculateSum(SumCalculator &calculator) const {
  const bool checked = GetAccessMode() > 2;
  for (int32_t i = 0; i < _entries.Size(); ++i)
    if (checked || _entries[i]->IsClass())
      LoadedEntryAt(i)->CalculateSum(calculator);
  if (!checked)
    return;
  calculator.Add(GetName().Data(), GetName().GetLength());
  if (_base)
    calculator.Add(_base->GetName().Data(), _base->GetName().GetLength());
}

bool ParamClass::HasCheckedClass() const {
  if (GetAccessMode() > 2)
    return true;
  for (int32_t i = 0; i < _entries.Size(); ++i)
    if (_entries[i]->IsClass() && LoadedEntryAt(i)->HasCheckedClass())
      return true;
  return false;
}

// Markers

namespace {

void ReportUndefined(const ParamEntry &marker) {
  WarningMessageLevel(3, "class '%s' is not defined", marker.GetContext().Data());
}

ParamEntryRef ReportUndefinedAccess(const ParamEntry &marker, const char *name) {
  WarningMessageLevel(3, "class '%s' is not defined ('%s' accessed)", marker.GetContext().Data(),
                      name ? name : "");
  return ErrorEntryRef();
}

} // namespace

int32_t ParamClassDecl::GetEntryCount() const {
  ReportUndefined(*this);
  return 0;
}

ParamEntryRef ParamClassDecl::GetEntry(int32_t index) const {
  (void)index;
  ReportUndefined(*this);
  return ErrorEntryRef();
}

ParamEntryRef ParamClassDecl::operator>>(const char *name) const {
  return ReportUndefinedAccess(*this, name);
}

int32_t ParamClassDelete::GetEntryCount() const {
  ReportUndefined(*this);
  return 0;
}

ParamEntryRef ParamClassDelete::GetEntry(int32_t index) const {
  (void)index;
  ReportUndefined(*this);
  return ErrorEntryRef();
}

ParamEntryRef ParamClassDelete::operator>>(const char *name) const {
  return ReportUndefinedAccess(*this, name);
}
