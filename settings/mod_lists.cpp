#include "settings/mod_lists.h"

#include "core/containers/ref_string.h"

namespace {

RefString ModSearchList;
bool ModSearchListSet = false;
LoadedModCountFunction LoadedModCount = nullptr;
LoadedModAtFunction LoadedModAt = nullptr;

} // namespace

const RefString &GetModSearchList() {
  if (!ModSearchListSet) {
    ModSearchList = "Qz;Expansion";
    ModSearchListSet = true;
  }
  return ModSearchList;
}

void SetModSearchList(const RefString &list) {
  ModSearchList = list;
  ModSearchListSet = true;
}

void SetLoadedModListAccess(LoadedModCountFunction count, LoadedModAtFunction at) {
  LoadedModCount = count;
  LoadedModAt = at;
}

bool ForEachListItem(const RefString &text, ListItemFunction function, void *context) {
  const char *start = text.Data();
  for (;;) {
    const char *end = start;
    while (*end != 0 && *end != ';')
      ++end;
    RefString piece(start, static_cast<int32_t>(end - start));
    if (function(piece, context))
      return true;
    if (*end == 0)
      return false;
    start = end + 1;
  }
}

bool ForEachModPath(ListItemFunction function, void *context) {
  RefString list = GetModSearchList(); // a callback may set another list
  if (list.NotNull() && ForEachListItem(list, function, context))
    return true;
  return function(RefString(), context);
}

bool ForEachMod(ModFunction function, void *context) {
  if (LoadedModCount != nullptr && LoadedModAt != nullptr) {
    for (int i = 0; i < LoadedModCount(); ++i)
      if (function(LoadedModAt(i), context))
        return true;
  }
  return function(nullptr, context);
}
