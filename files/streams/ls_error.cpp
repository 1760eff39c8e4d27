#include "files/streams/ls_error.h"

#include "core/log/frame_functions.h"

namespace {

const char *const ErrorTexts[] = {
    "No error",            // 0
    "No such file",        // 1
    "Bad file (CRC, ...)", // 2
    "Bad file structure",  // 3
    "Unsupported format",  // 4
    "Version is too new",  // 5
    "Version is too old",  // 6
    "No such file",        // 7
    "Access denied",       // 8
    "Disk error",          // 9
    "No entry",            // 10
    nullptr,               // 11: not in the table
    "Unknown error",       // 12
};

} // namespace

const char *LSErrorText(int32_t code) {
  if (code >= 0 && code < int32_t(sizeof(ErrorTexts) / sizeof(ErrorTexts[0])) &&
      ErrorTexts[code] != nullptr)
    return ErrorTexts[code];
  DebugLog("LSError");
  return "Unknown error";
}
