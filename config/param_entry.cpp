#include "config/param_entry.h"

#include "config/param_arena.h"
#include "config/param_class.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"

constinit const ParamEntryAllVisible DefaultParamVisibleTest;

// ParamEntryRef

ParamEntryRef::ParamEntryRef(ParamClass *holder, ParamEntry *entry)
    : _holder(holder), _entry(entry) {
  if (_holder)
    _holder->Lock();
}

ParamEntryRef &ParamEntryRef::operator=(const ParamEntryRef &other) {
  if (other._holder)
    other._holder->Lock();
  ParamClass *old = _holder;
  _holder = other._holder;
  _entry = other._entry;
  if (old)
    old->Unlock();
  return *this;
}

ParamEntryRef &ParamEntryRef::operator=(ParamEntryRef &&other) noexcept {
  if (this != &other) {
    Release();
    _holder = other._holder;
    _entry = other._entry;
    other._holder = nullptr;
    other._entry = nullptr;
  }
  return *this;
}

void ParamEntryRef::Release() {
  ParamClass *old = _holder;
  _holder = nullptr;
  _entry = nullptr;
  if (old)
    old->Unlock();
}

ParamEntryRef ParamEntryRef::operator>>(const char *name) const {
  if (_entry == nullptr) {
    // Nothing was found before: the chain goes on with the error entry.
    ParamEntryError *error = GetParamEntryError();
    return *error >> name;
  }
  return *_entry >> name;
}

// ParamEntry defaults

ParamEntry::~ParamEntry() = default;

void *ParamEntry::operator new(size_t size) { return paramarena::Allocate(size); }

void ParamEntry::operator delete(void *block) { paramarena::Free(block); }

RefString ParamEntry::GetContext(const char *member) const {
  return ParamClass::GetContext(this, member);
}

void ParamEntry::ReportNotValue() const {
  WarningMessageLevel(3, "'%s' is not a value", GetContext().Data());
}

void ParamEntry::ReportNotClass() const {
  WarningMessageLevel(3, "'%s' is not a class.", GetContext().Data());
}

void ParamEntry::ReportNotClassAccessed(const char *name) const {
  WarningMessageLevel(3, "'%s' is not a class ('%s' accessed)", GetContext().Data(),
                      name ? name : "");
}

void ParamEntry::ReportNotArray() const {
  WarningMessageLevel(3, "'%s' is not an array.", GetContext().Data());
}

void ParamEntry::SetSource(IParamClassSource *source, bool recursive) {
  (void)source, (void)recursive;
  DebugLog("Cannot set entry owner");
}

void ParamEntry::CopySource(const ParamEntry &from) {
  (void)from;
  DebugLog("Cannot set entry owner");
}

void ParamEntry::DisableStreaming(bool recursive) {
  (void)recursive;
  DebugLog("Cannot set entry streaming");
}

IParamClassSource *ParamEntry::GetSource() const {
  DebugLog("Not supported");
  return nullptr;
}

SharedString ParamEntry::GetOwnerName() const {
  DebugLog("Not supported");
  return SharedString();
}

RefString ParamEntry::GetOwnerFullName() const {
  DebugLog("Not supported");
  return RefString();
}

bool ParamEntry::IsVisible(const IParamVisibleTest &test) const {
  (void)test;
  DebugLog("ParamEntry does not know if it is visible");
  return true;
}

ParamEntry *ParamEntry::Clone() const {
  ReportNotValue();
  return nullptr;
}

RefString ParamEntry::GetValue() const {
  ReportNotValue();
  return RefString();
}

float ParamEntry::GetFloat() const {
  ReportNotValue();
  return 0.0f;
}

int32_t ParamEntry::GetInt() const {
  ReportNotValue();
  return 0;
}

RefString ParamEntry::GetValueRaw() const {
  ReportNotValue();
  return RefString();
}

void ParamEntry::SetValue(const char *text) {
  (void)text;
  ReportNotValue();
}

void ParamEntry::SetValue(float value) {
  (void)value;
  ReportNotValue();
}

void ParamEntry::SetValue(int32_t value) {
  (void)value;
  ReportNotValue();
}

void ParamEntry::Add(const char *name, const char *text) {
  (void)text;
  ReportNotClassAccessed(name);
}

void ParamEntry::Add(const char *name, float value) {
  (void)value;
  ReportNotClassAccessed(name);
}

void ParamEntry::Add(const char *name, int32_t value) {
  (void)value;
  ReportNotClassAccessed(name);
}

ParamClass *ParamEntry::AddClass(const char *name, bool guaranteedUnique, bool declarationOnly) {
  (void)guaranteedUnique, (void)declarationOnly;
  ReportNotClassAccessed(name);
  return nullptr;
}

ParamEntryRef ParamEntry::AddArray(const char *name) {
  ReportNotClassAccessed(name);
  return ParamEntryRef();
}

void ParamEntry::Clear() { ReportNotArray(); }

void ParamEntry::Delete(const char *name) { ReportNotClassAccessed(name); }

int32_t ParamEntry::GetEntryCount() const {
  ReportNotClass();
  return 0;
}

ParamEntryRef ParamEntry::GetEntry(int32_t index) const {
  (void)index;
  ReportNotClass();
  ParamEntryError *error = GetParamEntryError();
  return ParamEntryRef(error, error);
}

void ParamEntry::OptimizeFind() { ReportNotClass(); }

void ParamEntry::AddValue(float value) {
  (void)value;
  ReportNotArray();
}

void ParamEntry::AddValue(int32_t value) {
  (void)value;
  ReportNotArray();
}

void ParamEntry::AddValue(const char *text) {
  (void)text;
  ReportNotArray();
}

ParamArrayValueArray *ParamEntry::AddArrayValue() {
  ReportNotArray();
  return nullptr;
}

const IParamArrayValue &ParamEntry::operator[](int32_t index) const {
  (void)index;
  WarningMessageLevel(3, "[]: '%s' not an array", GetContext().Data());
  return EmptyParamNonArrayItem();
}

void ParamEntry::SetValue(int32_t index, const char *text) {
  (void)index, (void)text;
  WarningMessageLevel(3, "SetValue: '%s' not an array", GetContext().Data());
}

void ParamEntry::SetValue(int32_t index, float value) {
  (void)index, (void)value;
  WarningMessageLevel(3, "SetValue: '%s' not an array", GetContext().Data());
}

void ParamEntry::SetValue(int32_t index, int32_t value) {
  (void)index, (void)value;
  WarningMessageLevel(3, "SetValue: '%s' not an array", GetContext().Data());
}

int32_t ParamEntry::GetSize() const {
  WarningMessageLevel(3, "Size: '%s' not an array", GetContext().Data());
  return 0;
}

void ParamEntry::DeleteValue(int32_t index) {
  (void)index;
  WarningMessageLevel(3, "DeleteValue: '%s' not an array", GetContext().Data());
}

ParamEntryRef ParamEntry::FindEntryNoInheritance(const char *name,
                                                 const IParamVisibleTest &filter) const {
  (void)filter;
  ReportNotClassAccessed(name);
  return ParamEntryRef();
}

ParamEntryRef ParamEntry::FindEntry(const char *name, const IParamVisibleTest &filter) const {
  (void)filter;
  ReportNotClassAccessed(name);
  return ParamEntryRef();
}

bool ParamEntry::FindEntryVisitor(const char *name, const IParamVisibleTest &visitor) const {
  (void)visitor;
  ReportNotClassAccessed(name);
  return false;
}

ParamEntryRef ParamEntry::FindEntryPath(const char *path) const {
  (void)path;
  ReportNotClassAccessed("");
  return ParamEntryRef();
}

ParamEntryRef ParamEntry::operator>>(const char *name) const {
  ReportNotClassAccessed(name);
  ParamEntryError *error = GetParamEntryError();
  return ParamEntryRef(error, error);
}

ParamEntryRef ParamEntry::GetParent() const {
  ReportNotClassAccessed("");
  return ParamEntryRef();
}

ParamEntryRef ParamEntry::GetBase() const {
  ReportNotClassAccessed("");
  return ParamEntryRef();
}
