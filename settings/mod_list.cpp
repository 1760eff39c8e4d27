#include "settings/mod_list.h"

#include "settings/mod_lists.h"

RefString GetModList() { return GetModSearchList(); }

void SetModList(const RefString &list) { SetModSearchList(list); }
