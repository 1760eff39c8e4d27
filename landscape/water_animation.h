// The animation state of the water textures that the landscape hands to the water drawing each
// frame. Plain values; main thread.
#pragma once

// Set by `Landscape::AnimateWaterTextures`.
struct WaterTextureAnimation {
  // Scales of the two wave layers (2 and 1).
  float firstScale = 0;
  float secondScale = 0;
  // Phases of the fast (5 s) and the slow (80 s) wave cycle, 0 ... 1 and 0 ... 8.
  float fastPhase = 0;
  float slowPhase = 0;
  // Always 0.
  float offset = 0;
};
