// Load and save error codes shared by streams, binary serialization and archives, with their
// texts. Streams record LSUnknownError (12) for a failed open, write or close; binary
// serialization records LSUnsupportedFormat (4) for every decoding failure.
#pragma once

#include <cstdint>

enum LSError : int32_t {
  LSOK = 0,
  LSFileNotFound = 1,
  LSBadFile = 2,
  LSStructure = 3,
  LSUnsupportedFormat = 4,
  LSVersionTooNew = 5,
  LSVersionTooOld = 6,
  LSNoSuchFile = 7,
  LSAccessDenied = 8,
  LSDiskError = 9,
  LSNoEntry = 10,
  LSUnknownError = 12,
};

// The text of a code ("No error", "No such file", ...). A code outside the table (11, negative
// or above 12) writes "LSError" through `DebugLog` and gives "Unknown error".
const char *LSErrorText(int32_t code);
