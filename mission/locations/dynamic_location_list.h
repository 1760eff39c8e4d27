// The World's list of script-made locations: counted references in the order of their addition,
// numbered before a save so that saved references and restored ids agree. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class DynamicLocation;
class Location;

// The World's script-made locations: counted references in the order of addition.
class DynamicLocationList {
public:
  DynamicLocationList();
  ~DynamicLocationList();
  DynamicLocationList(const DynamicLocationList &) = delete;
  DynamicLocationList &operator=(const DynamicLocationList &) = delete;

  int32_t Size() const { return _items.Size(); }
  DynamicLocation *Get(int32_t index) const { return _items[index].GetRef(); }
  // The index of the location, -1 when it is not in the list.
  int32_t Find(const Location *location) const;
  // Appends the location unless it is there; its index.
  int32_t AddUnique(DynamicLocation *location);
  // Takes the location out (the later ones move up); false when it was not there.
  bool Remove(const Location *location);
  void Clear();
  // Before a save: the location at index i gets the id -1 - i.
  void NumberForSave();

private:
  AutoArray<Ref<DynamicLocation>> _items;
};
