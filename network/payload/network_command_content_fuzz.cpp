// Reads arbitrary bytes as every command content the client and the server read: the mission
// list (code 12) into an empty list, the descriptions (code 27) into that list, the monitoring
// report, and texts and numbers until the end. The reader must never move past the end.
#include <cstddef>
#include <cstdint>

#include "core/containers/core_statics.h"
#include "network/payload/network_command_content.h"

namespace {

void Check(const NetworkCommandContent::Reader &in, int32_t size) {
  if (in.GetPos() < 0 || in.GetPos() > size)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    return true;
  }();
  (void)initialised;
  if (size > (1 << 16))
    return 0;
  const int32_t n = int32_t(size);

  NetworkCommandContent::Reader list(data, n);
  AutoArray<NetworkMissionOffer> missions;
  ReadMissionList(list, missions);
  Check(list, n);
  NetworkCommandContent::Reader descriptions(data, n);
  ReadMissionDescriptions(descriptions, missions);
  Check(descriptions, n);
  NetworkCommandContent::Reader report(data, n);
  NetworkMonitorReport values;
  values.Read(report);
  Check(report, n);

  // Mixed reads until nothing moves any more; every successful read moves by at least one.
  NetworkCommandContent::Reader mixed(data, n);
  for (int32_t round = 0; round <= n; ++round) {
    const int32_t before = mixed.GetPos();
    switch (round % 4) {
    case 0:
      mixed.ReadString();
      break;
    case 1:
      mixed.ReadInt();
      break;
    case 2:
      mixed.ReadLocalized();
      break;
    default:
      mixed.ReadFloat();
      break;
    }
    Check(mixed, n);
    if (mixed.GetPos() == before && mixed.Left() == 0)
      break;
  }
  return 0;
}
