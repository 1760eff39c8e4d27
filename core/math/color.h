// A colour of four floats (red, green, blue, alpha, each nominally 0 to 1) and the two shared
// constants that lights, materials and the engine read. Constants; any thread.
#pragma once

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}
};

inline constexpr Color BlackColor(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Color WhiteColor(1.0f, 1.0f, 1.0f, 1.0f);
