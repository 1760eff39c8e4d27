#include "network/payload/families/weapons_state_transfer.h"

namespace {

// Stand-in of the armed entities subsystem: nothing moves.
int32_t TransferNothing(WeaponsContext &, NetworkMessageContext &) { return TransferResult::Ok; }

WeaponsStateTransfer GTransfer = &TransferNothing;

} // namespace

int32_t TransferWeaponsState(WeaponsContext &weapons, NetworkMessageContext &context) {
  return GTransfer(weapons, context);
}

void SetWeaponsStateTransfer(WeaponsStateTransfer transfer) {
  GTransfer = transfer != nullptr ? transfer : &TransferNothing;
}
