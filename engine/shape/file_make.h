// The hook through which the program could ask for a missing file to be produced. The server's
// hook refuses every request.
#pragma once

#include <cstdint>

class FileMakeFunctions {
public:
  virtual ~FileMakeFunctions();
  // Produces the named file: 0 on success, -1 when it cannot. The default warns at level 3
  // "Make not available (requested by '<name>')" and answers -1.
  virtual int32_t Make(const char *name);
};

// The current hook (the default one after InitFileMakeFunctions).
FileMakeFunctions *GetFileMakeFunctions();
// Start-up: installs the default hook.
void InitFileMakeFunctions();
