#include "config/misc/mod_list.h"

#include "core/platform/mod_lists.h"

RefString GetModList() { return GetModSearchList(); }

void SetModList(const RefString &list) { SetModSearchList(list); }
