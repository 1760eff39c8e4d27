#include "engine/shape/file_make.h"

#include "core/log/frame_functions.h"

namespace {

FileMakeFunctions DefaultFileMake;
FileMakeFunctions *CurrentFileMake = nullptr;

} // namespace

FileMakeFunctions::~FileMakeFunctions() = default;

int32_t FileMakeFunctions::Make(const char *name) {
  WarningMessageLevel(3, "Make not available (requested by '%s')", name ? name : "");
  return -1;
}

FileMakeFunctions *GetFileMakeFunctions() { return CurrentFileMake; }

void InitFileMakeFunctions() { CurrentFileMake = &DefaultFileMake; }
