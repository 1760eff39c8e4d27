// Texture file names as models and material files give them: ".tga" and ".png" pictures are
// read from their converted ".paa" files. Any thread.
#pragma once

#include "core/containers/ref_string.h"

// A name whose extension (from the last '.' after the last '\' or drive prefix) is exactly
// ".tga" or ".png" gets ".paa" in its place; any other name is answered unchanged.
RefString MapTextureExtension(const char *name);
