#include "engine/material/texture_extension.h"

#include <cstring>

#include "core/log/frame_functions.h"

RefString MapTextureExtension(const char *name) {
  if (name == nullptr)
    return RefString();
  const char *fileStart = name;
  for (const char *c = name; *c; ++c)
    if (*c == '\\' || *c == ':')
      fileStart = c + 1;
  const char *dot = std::strrchr(fileStart, '.');
  if (dot == nullptr || (std::strcmp(dot, ".tga") != 0 && std::strcmp(dot, ".png") != 0))
    return RefString(name);
  return FormatString("%.*s.paa", int(dot - name), name);
}
