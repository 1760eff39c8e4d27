#include "network/component/network_identities.h"

#include "core/log/frame_functions.h"

RefString PlayerIdentity::GetName() const {
  if (squad.GetRef() == nullptr)
    return name;
  return FormatString("%s [%s]", name.Data(), squad->nick.Data());
}
