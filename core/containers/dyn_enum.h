// `DynEnum`: an enumeration built at run time. Names receive the values 0, 1, 2, ... in the
// order they are added; `Close` ends the list. Names compare exactly unless an operation says
// otherwise. `DynEnumFactory` makes objects by name through one creator per value. Both keep
// `SharedString`s, so they are built and changed on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/shared_string.h"

class RefString;

// One name of an enumeration; the default item {-1, no name, 0} is the "not found" answer.
struct EnumItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t value = -1;
  SharedString name;
  int32_t spare = 0;

  const char *GetKey() const { return name.Data(); }
};

// The item lookups answer when a name is absent.
extern const EnumItem EnumNotFound;

class DynEnum {
public:
  DynEnum() = default;

  // Empties the enumeration (15 buckets, no names) and opens it again; values restart at 0.
  void Clear();
  // The value of the name, added when absent. Adding to a closed enumeration first writes
  // "DynEnum has already been closed, cannot add more items" and then adds after the end item.
  int32_t AddValue(const SharedString &name);
  // The value of the text with A-Z lowered (at most 255 characters), added when absent; it
  // does not check whether the enumeration is closed.
  int32_t AddValueLowerCase(const char *name);
  // Appends the end item {-1, no name, 0} to the list (not to the lookup).
  void Close();
  // Clears, adds every name in order, then closes.
  void Init(const char *const *names, int32_t count);
  // Spreads the lookup over n buckets (about one name per bucket keeps a lookup to one
  // comparison); values and the list do not change.
  void Rehash(int32_t n) { _map.Rehash(n); }

  // The value of the name (exact comparison), -1 when absent.
  int32_t GetValue(const char *name) const;
  // The value of the text with A-Z lowered (at most 255 characters), -1 when absent.
  int32_t GetValueNoCase(const char *name) const;
  // The name at that value; a value outside the list gives the null name.
  const SharedString &GetName(int32_t value) const;

  // Entries of the list, the end item included once closed.
  int32_t Size() const { return _list.Size(); }
  bool IsClosed() const { return _map.ItemCount() < _list.Size(); }
  int32_t BucketCount() const { return _map.BucketCount(); }

private:
  int32_t AddNew(const SharedString &name);

  MapStringToClass<EnumItem, AutoArray<EnumItem>, MapClassTraitsExact<EnumItem>> _map;
  AutoArray<EnumItem> _list;
};

// Makes objects of `Type` by name: one creator per enumeration value.
template <class Type> class DynEnumFactory {
public:
  using Creator = Type *(*)(DynEnumFactory &factory, const RefString &name);

  // Enters the name (when absent) with its creator; answers the name's value.
  int32_t Register(const char *name, Creator creator) {
    const int32_t value = _names.AddValue(SharedString(name));
    const int32_t oldSize = _creators.Size();
    if (value >= oldSize) {
      _creators.Resize(value + 1);
      for (int32_t i = oldSize; i <= value; ++i)
        _creators[i] = nullptr;
    }
    _creators[value] = creator;
    return value;
  }

  // A new object from the creator registered under the name; null for an unknown name.
  Type *Create(const RefString &name) {
    const int32_t value = _names.GetValue(name);
    if (value < 0 || value >= _creators.Size() || !_creators[value])
      return nullptr;
    return _creators[value](*this, name);
  }

  DynEnum &Names() { return _names; }
  const DynEnum &Names() const { return _names; }

private:
  DynEnum _names;
  AutoArray<Creator> _creators;
};
