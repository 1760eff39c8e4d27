// Texture names: the texture type that a file name's suffix implies, and the converted texture
// file that stands for a source image named ".tga" or ".png". Pure functions; any thread.
#pragma once

#include <cstdint>

class RefString;

// Texture types (GetTextureType of texture sources).
enum TextureType : int32_t {
  TextureTypeColor = 0,         // "_co.", "_ca.", and names without a known suffix
  TextureTypeSky = 1,           // "_sky.", "_lco."
  TextureTypeDetail = 2,        // detail maps; the Perlin and point sources
  TextureTypeNormal = 3,        // normal maps
  TextureTypeLookup = 4,        // irradiance and Fresnel tables
  TextureTypeTest = 5,          // the random test source
  TextureTypeTreeCrown = 6,     // tree-crown tables
  TextureTypeMacro = 7,         // "_mc."
  TextureTypeAmbientShadow = 8, // "_as."
  TextureTypeSpecular = 9,      // "_sm.", "_smdi."
  TextureTypeDither = 10,
  TextureTypeDetailSpecular = 11, // "_dtsmdi."
  TextureTypeMask = 12,           // "_mask."
  TextureTypeUndecided = 13,      // a generated colour whose type is still to be chosen
};

// The file-name part of a name: the text after the last backslash, else after a leading drive
// prefix (one character and a colon), else the whole name.
const char *TextureFileNamePart(const char *name);
// The extension of the file-name part: from its last '.', else the end of the name.
const char *TextureFileExtension(const char *name);

// The type of a suffix that begins with a table entry ("_co.", "_nohq.", ...; case-sensitive,
// compared over the entry's length); 0 when none matches.
int32_t TextureTypeOfSuffix(const char *suffix);
// The type of a texture file name: the suffix from the last '_' before the extension of the
// file-name part; 0 without one. "_lco." of a satellite tile ("s_" followed by the 7 characters
// of its grid position) is a colour texture.
int32_t TextureTypeOfName(const char *name);

// For a name whose extension is exactly ".tga" or ".png", the same name with ".paa" in its place;
// any other name is given back as it is (the same string).
RefString ConvertedTextureName(const RefString &name);
