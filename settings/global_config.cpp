#include "settings/global_config.h"

#include <cassert>

#include "config/param_file.h"

namespace {
ParamFile *Global = nullptr;
} // namespace

void InitGlobalConfig() {
  if (Global == nullptr)
    Global = new ParamFile();
}

void ExitGlobalConfig() {
  delete Global;
  Global = nullptr;
}

ParamFile &GlobalConfig() {
  assert(Global != nullptr && "InitGlobalConfig has not run");
  return *Global;
}
