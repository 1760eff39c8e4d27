#include "mission/locations/dynamic_location_list.h"

#include "mission/locations/location.h"

DynamicLocationList::DynamicLocationList() = default;
DynamicLocationList::~DynamicLocationList() = default;

int32_t DynamicLocationList::Find(const Location *location) const {
  for (int32_t i = 0; i < _items.Size(); ++i)
    if (_items[i].GetRef() == location)
      return i;
  return -1;
}

int32_t DynamicLocationList::AddUnique(DynamicLocation *location) {
  const int32_t found = Find(location);
  return found >= 0 ? found : _items.Add(Ref<DynamicLocation>(location));
}

bool DynamicLocationList::Remove(const Location *location) {
  const int32_t found = Find(location);
  if (found < 0)
    return false;
  _items.Delete(found);
  return true;
}

void DynamicLocationList::NumberForSave() {
  for (int32_t i = 0; i < _items.Size(); ++i)
    _items[i]->id = -1 - i;
}

void DynamicLocationList::Clear() { _items.Clear(); }
