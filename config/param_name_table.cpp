#include "config/param_name_table.h"

#include <cstring>

const SharedString &ParamNameTable::Intern(const char *text, int32_t length) {
  if (length <= 0)
    return _empty;
  // The bank's own hash (HashTextExact), so that a miss hands it on.
  uint32_t hash = 0;
  for (int32_t i = 0; i < length; ++i)
    hash = hash * 33 + static_cast<unsigned char>(text[i]);
  if (_slots.Size() == 0)
    _slots.Resize(SlotCount);
  Slot &slot = _slots[int32_t(hash & uint32_t(SlotCount - 1))];
  const RefStringBlock *block = slot.name.GetRefString().GetBlock();
  if (slot.hash == hash && block != nullptr && block->size == length + 1 &&
      memcmp(block->Text(), text, size_t(length)) == 0)
    return slot.name;
  slot.name = SharedString(text, length, hash);
  slot.hash = hash;
  return slot.name;
}
