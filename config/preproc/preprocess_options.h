// What callers of the preprocessor hook (PreprocessorHook, config_hooks.h) pass with a file:
// predefined macros, whether `#line` markers are written, and where the text comes from (which
// decides how `#include` names are confined and how failures are reported). Plain data.
#pragma once

#include "config/config_origin.h"

// One predefined macro; a null value stands for the empty text.
struct PreprocessDefine {
  const char *name;
  const char *value;
};

struct PreprocessOptions {
  // Array ended by an item whose name is null; the pointer itself may be null.
  const PreprocessDefine *defines = nullptr;
  bool lineMarkers = false;
  ConfigOrigin origin = ConfigOrigin::Content;
};
