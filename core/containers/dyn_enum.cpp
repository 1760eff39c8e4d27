#include "core/containers/dyn_enum.h"

#include <cstring>

#include "core/log/frame_functions.h"

constinit const EnumItem EnumNotFound{};

namespace {

constexpr int32_t MaxLoweredName = 255;

// Copies at most 255 characters of the text with A-Z lowered.
void LowerCopy(char (&buffer)[MaxLoweredName + 1], const char *text) {
  if (!text)
    text = "";
  size_t length = strnlen(text, MaxLoweredName);
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  StrLwr(buffer);
}

} // namespace

void DynEnum::Clear() {
  _map.Clear(true);
  _list.Clear();
}

int32_t DynEnum::AddNew(const SharedString &name) {
  EnumItem item;
  item.value = _list.Size();
  item.name = name;
  _map.Add(item);
  _list.Add(item);
  return item.value;
}

int32_t DynEnum::AddValue(const SharedString &name) {
  if (IsClosed())
    DebugLog("%s", "DynEnum has already been closed, cannot add more items");
  if (const EnumItem *found = _map.Find(name.Data()))
    return found->value;
  return AddNew(name);
}

int32_t DynEnum::AddValueLowerCase(const char *name) {
  char lowered[MaxLoweredName + 1];
  LowerCopy(lowered, name);
  if (const EnumItem *found = _map.Find(lowered))
    return found->value;
  return AddNew(SharedString(lowered));
}

void DynEnum::Close() { _list.Add(EnumNotFound); }

void DynEnum::Init(const char *const *names, int32_t count) {
  Clear();
  for (int32_t i = 0; i < count; ++i)
    AddValue(SharedString(names[i]));
  Close();
}

int32_t DynEnum::GetValue(const char *name) const {
  const EnumItem *found = _map.Find(name ? name : "");
  return found ? found->value : -1;
}

int32_t DynEnum::GetValueNoCase(const char *name) const {
  char lowered[MaxLoweredName + 1];
  LowerCopy(lowered, name);
  return GetValue(lowered);
}

const SharedString &DynEnum::GetName(int32_t value) const {
  if (value < 0 || value >= _list.Size())
    return EnumNotFound.name;
  return _list[value].name;
}
