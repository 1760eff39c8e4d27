// Fuzz target: the step file parser of netprobe over any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/netprobe/netprobe_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<ProbeStep> steps;
  std::string error;
  ParseStepText(std::string(reinterpret_cast<const char *>(data), size), steps, error);
  return 0;
}
