#include "engine/animation/animation_def.h"

#include "engine/shape/named_selection.h"

SharedString MakeLowerCaseName(const char *text) { return LowerCaseShared(text); }
