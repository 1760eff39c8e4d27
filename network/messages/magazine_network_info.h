// `MagazineNetworkInfo`: the state of one magazine as a payload of the `Magazine` message (type
// id 113), nested in the messages that carry a vehicle's or a soldier's magazines. The reload
// totals stay with the magazine's owner and are not transferred. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"

class MagazineNetworkInfo : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 113;

  RefString type;
  int32_t ammo = 0;
  int32_t burstLeft = 0;
  float reload = 0;
  float reloadMagazine = 0;
  int32_t creator = 0;
  int32_t id = 0;

  // 113 for every message class.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Each member to or from the same-named member of the `Magazine` message; -1 when the
  // context's message is none or of another type, else 0.
  int32_t TransferMsg(NetworkMessageContext &context) override;
};
