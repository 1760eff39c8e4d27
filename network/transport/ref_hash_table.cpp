#include "network/transport/ref_hash_table.h"

#include <cmath>

#include "core/containers/map_string_to_class.h"

uint32_t RefHashCapacityFor(uint32_t n, float maxLoad) {
  if (!(maxLoad > 0))
    return 0;
  double wanted = std::floor(double(n) / double(maxLoad) + 1.0);
  if (wanted > double(UINT32_MAX))
    return 0;
  return NextPrimeSize(uint32_t(wanted));
}

uint32_t RefHashThreshold(uint32_t capacity, float maxLoad) {
  return uint32_t(std::floor(double(capacity) * double(maxLoad))) + 1;
}

uint32_t RefHashGrowTarget(uint32_t used, uint32_t removed) {
  uint64_t n;
  if (removed == 0)
    n = uint64_t(used) + 1;
  else if (removed <= 5)
    n = uint64_t(used) + 6;
  else
    n = uint64_t(used) + 1 + removed / 2;
  return n > UINT32_MAX ? 0 : uint32_t(n);
}
