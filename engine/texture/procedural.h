// Procedural texture names: "#(" format "," width "," height "," levels ")" type "(" arguments
// ")", for example "#(argb,8,8,3)color(1,0,0,1)", parsed into a description from which the
// matching generated source is made; and the creators of sources with fixed settings. Pure
// parsing, no allocation but the created source; any thread.
#pragma once

#include <cstdint>

class ITextureSource;
struct Color;

// Generated source kinds (the type names of procedural names, matched without regard to case).
enum ProceduralType : int32_t {
  ProceduralIrradiance = 0,      // "Irradiance" (exponent)
  ProceduralColor = 1,           // "Color" (r, g, b, a [, suffix])
  ProceduralDither = 2,          // "Dither" (low, high)
  ProceduralPerlinNoise = 3,     // "PerlinNoise" (x scale, y scale, minimum, maximum)
  ProceduralWaterIrradiance = 4, // "WaterIrradiance" (exponent)
  ProceduralFresnelGlass = 5,    // "FresnelGlass" ([refraction index])
  ProceduralTreeCrown = 6,       // "TreeCrown" (density)
  ProceduralTreeCrownAmb = 7,    // "TreeCrownAmb" (density)
  ProceduralPoint = 8,           // "Point" (arguments ignored)
  ProceduralFresnel = 9,         // "Fresnel" ([n, k])
  ProceduralNone = 10,           // not a procedural name
};

// Sizes above this are no procedural name, the same ceiling as texture files.
constexpr int32_t ProceduralMaxSize = 4096;

struct ProceduralDescription {
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 0;
  int32_t format = 0;      // pixel format: AI88 for "AI", "A", "I"; ARGB8888 for "ARGB", "RGB"
  char arguments[64] = {}; // the text between the type's parentheses
};

// The type of a procedural name and its description; ProceduralNone (the description then
// unspecified) when the name breaks any rule: sizes and levels are decimal numbers above 0
// (width and height powers of two up to ProceduralMaxSize, the larger at least
// 2^(levels - 1)), format and type come from their tables, and the arguments parse for the type.
// Nothing after the closing parenthesis is looked at.
int32_t ParseProceduralName(const char *name, ProceduralDescription &description);
// A new source (owned by the caller) of the type for the description; null when its arguments do
// not parse. A type outside 0..9 logs "Unsupported procedural texture type" and gives null.
ITextureSource *CreateProceduralSource(int32_t type, const ProceduralDescription &description);

// Creators with fixed settings (sources owned by the caller).
// AI88, 64 x 64, 7 levels of a fixed random pattern.
ITextureSource *CreateRandomTestSource();
// ARGB8888, 1 x 1, 1 level, its texture type chosen by the nearest reference colour.
ITextureSource *CreateColorSource(const Color &color);
// AI88 gradient noise.
ITextureSource *CreatePerlinSource(int32_t width, int32_t height, int32_t levels, float xScale,
                                   float yScale, float minimum, float maximum);
// AI88 ordered dither of size x size pixels between low and high.
ITextureSource *CreateDitherSource(int32_t size, int32_t low, int32_t high);
