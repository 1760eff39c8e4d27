#include "config/archive/param_class_entry.h"

#include <cmath>

#include "config/param_class.h"
#include "config/param_value.h"

namespace {

// Float values read as integers round half up.
int32_t RoundedInt(bool isFloat, float value, int32_t asInt) {
  if (!isFloat)
    return asInt;
  return int32_t(floorf(value + 0.5f));
}

ClassEntry *Wrap(const ParamEntryRef &ref) {
  if (ref.IsNull())
    return nullptr;
  return new ParamClassEntry(ref.GetHolder(), ref.GetEntry());
}

} // namespace

ParamClassEntry::ParamClassEntry(ParamClass *owner, ParamEntry *entry)
    : _owner(owner), _entry(entry) {
  if (_owner)
    _owner->Lock();
}

ParamClassEntry::~ParamClassEntry() {
  if (_owner)
    _owner->Unlock();
  _owner = nullptr;
}

int32_t ParamClassEntry::GetEntryCount() const { return _entry->GetEntryCount(); }

ClassEntry *ParamClassEntry::GetEntry(int32_t index) const {
  if (index < 0 || index >= _entry->GetEntryCount())
    return nullptr;
  ParamEntryRef ref = _entry->GetEntry(index);
  return new ParamClassEntry(ref.GetHolder(), ref.GetEntry());
}

ClassEntry *ParamClassEntry::FindEntry(const char *name) const {
  return Wrap(_entry->FindEntry(name));
}

float ParamClassEntry::GetFloat() const { return _entry->GetFloat(); }

int32_t ParamClassEntry::GetInt() const {
  return RoundedInt(_entry->IsFloatValue(), _entry->IsFloatValue() ? _entry->GetFloat() : 0.0f,
                    _entry->IsFloatValue() ? 0 : _entry->GetInt());
}

SharedString ParamClassEntry::GetSharedText() const { return SharedString(_entry->GetValue()); }

RefString ParamClassEntry::GetText() const { return _entry->GetValue(); }

RefString ParamClassEntry::GetContext(const char *member) const {
  return _entry->GetContext(member);
}

void ParamClassEntry::ReserveArray(int32_t count) {
  if (_entry->IsArray())
    _entry->ReserveItems(count);
}

void ParamClassEntry::AddItem(float value) { _entry->AddValue(value); }
void ParamClassEntry::AddItem(int32_t value) { _entry->AddValue(value); }
void ParamClassEntry::AddItem(const char *text) { _entry->AddValue(text); }

int32_t ParamClassEntry::GetSize() const { return _entry->GetSize(); }

ClassArrayItem *ParamClassEntry::GetItem(int32_t index) const {
  // An index outside the array gives an item over the shared empty item.
  return new ParamClassArrayItem(&(*_entry)[index]);
}

ClassEntry *ParamClassEntry::AddArray(const char *name) { return Wrap(_entry->AddArray(name)); }

ClassEntry *ParamClassEntry::AddClass(const char *name, bool unique) {
  ParamClass *added = _entry->AddClass(name, unique);
  if (added == nullptr)
    return nullptr;
  return new ParamClassEntry(added, added);
}

void ParamClassEntry::Add(const char *name, const char *text) { _entry->Add(name, text); }
void ParamClassEntry::Add(const char *name, float value) { _entry->Add(name, value); }
void ParamClassEntry::Add(const char *name, int32_t value) { _entry->Add(name, value); }

void ParamClassEntry::Compact() {
  if (_entry->IsClass() || _entry->IsArray())
    _entry->Compact();
}

float ParamClassArrayItem::GetFloat() const { return _item->GetFloat(); }

int32_t ParamClassArrayItem::GetInt() const {
  return RoundedInt(_item->IsFloatValue(), _item->IsFloatValue() ? _item->GetFloat() : 0.0f,
                    _item->IsFloatValue() ? 0 : _item->GetInt());
}

SharedString ParamClassArrayItem::GetSharedText() const { return SharedString(_item->GetValue()); }

RefString ParamClassArrayItem::GetText() const { return _item->GetValue(); }
