// The three fixed lighting records the drawing path uses as materials: normal surfaces,
// self-lit surfaces and over-lit highlights. Constants; any thread.
#pragma once

#include "core/math/color.h"
#include "engine/material/tex_material.h"

// Emissive black, ambient and diffuse white, specular black.
inline constexpr MaterialLighting DefaultLighting{
    BlackColor, WhiteColor, WhiteColor, BlackColor, Color(0, 0, 0, 0), 0, 0};
// Emissive white, everything else black.
inline constexpr MaterialLighting ShiningLighting{
    WhiteColor, BlackColor, BlackColor, BlackColor, Color(0, 0, 0, 0), 0, 0};
// Emissive grey 0.25, ambient and diffuse 14, specular black.
inline constexpr MaterialLighting BrightLighting{Color(0.25f, 0.25f, 0.25f, 1),
                                                 Color(14, 14, 14, 1),
                                                 Color(14, 14, 14, 1),
                                                 BlackColor,
                                                 Color(0, 0, 0, 0),
                                                 0,
                                                 0};
