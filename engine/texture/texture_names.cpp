#include "engine/texture/texture_names.h"

#include <cstring>

#include "core/containers/ref_string.h"

const char *TextureFileNamePart(const char *name) {
  const char *slash = strrchr(name, '\\');
  if (slash != nullptr)
    return slash + 1;
  if (name[0] != 0 && name[1] == ':')
    return name + 2;
  return name;
}

const char *TextureFileExtension(const char *name) {
  const char *part = TextureFileNamePart(name);
  const char *dot = strrchr(part, '.');
  return dot != nullptr ? dot : part + strlen(part);
}

namespace {

struct SuffixType {
  const char *suffix;
  int32_t type;
};

// In the order of matching; the first entry the suffix begins with decides.
constexpr SuffixType SuffixTypes[] = {
    {"_co.", TextureTypeColor},
    {"_ca.", TextureTypeColor},
    {"_detail.", TextureTypeDetail},
    {"_cdt.", TextureTypeDetail},
    {"_dt.", TextureTypeDetail},
    {"_mco.", TextureTypeDetail},
    {"_no.", TextureTypeNormal},
    {"_non.", TextureTypeNormal},
    {"_nopx.", TextureTypeNormal},
    {"_noex.", TextureTypeNormal},
    {"_nohq.", TextureTypeNormal},
    {"_novhq.", TextureTypeNormal},
    {"_nofhq.", TextureTypeNormal},
    {"_nof.", TextureTypeNormal},
    {"_nofex.", TextureTypeNormal},
    {"_ns.", TextureTypeNormal},
    {"_nsex.", TextureTypeNormal},
    {"_nshq.", TextureTypeNormal},
    {"_normalmap.", TextureTypeNormal},
    {"_mask.", TextureTypeMask},
    {"_mc.", TextureTypeMacro},
    {"_as.", TextureTypeAmbientShadow},
    {"_sm.", TextureTypeSpecular},
    {"_smdi.", TextureTypeSpecular},
    {"_dtsmdi.", TextureTypeDetailSpecular},
    {"_sky.", TextureTypeSky},
    {"_lco.", TextureTypeSky},
};

bool BeginsWith(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

} // namespace

int32_t TextureTypeOfSuffix(const char *suffix) {
  for (const SuffixType &entry : SuffixTypes)
    if (BeginsWith(suffix, entry.suffix))
      return entry.type;
  return TextureTypeColor;
}

int32_t TextureTypeOfName(const char *name) {
  if (name == nullptr)
    return TextureTypeColor;
  const char *part = TextureFileNamePart(name);
  const char *dot = TextureFileExtension(name);
  const char *underscore = dot;
  while (underscore > part && *underscore != '_')
    --underscore;
  if (*underscore != '_')
    return TextureTypeColor;
  // Satellite tiles ("s_012_034_lco.paa") are colour maps despite their suffix.
  if (BeginsWith(underscore, "_lco.") && underscore - part == 9 && BeginsWith(part, "s_"))
    return TextureTypeColor;
  return TextureTypeOfSuffix(underscore);
}

RefString ConvertedTextureName(const RefString &name) {
  const char *text = name.Data();
  const char *extension = TextureFileExtension(text);
  if (strcmp(extension, ".tga") != 0 && strcmp(extension, ".png") != 0)
    return name;
  return RefString(text, int32_t(extension - text)) + RefString(".paa");
}
