// Reads arbitrary bytes as a fetched squad description for one identity: the check must end,
// never read outside the block, and leave only safe squad names behind when it passes.
#include <cstddef>
#include <cstdint>

#include "core/containers/core_statics.h"
#include "network/component/network_identities.h"
#include "network/payload/squad_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    return true;
  }();
  (void)initialised;
  if (size > size_t(MaxSquadDescriptionSize))
    return 0;
  PlayerIdentity identity;
  identity.id = "4711";
  identity.name = "Rook";
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->id = "http://example.org/squad.xml";
  if (ParseSquadData(data, int32_t(size), identity, *squad)) {
    if (!IsSquadNameSafe(squad->nick.Data(), false))
      __builtin_trap();
    if (squad->picture.Data()[0] != 0 && !IsSquadNameSafe(squad->picture.Data(), true))
      __builtin_trap();
  }
  return 0;
}
