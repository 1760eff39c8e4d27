// Three-dimensional gradient noise for the procedural textures: the 2002 improved-noise
// reference algorithm in single precision. The permutation table is constant data, so the
// function is re-entrant and may run on any thread.
#pragma once

// The noise value at the point, in [-1, 1]; 0 at every lattice point, period 256 in each axis.
// Coordinates must stay below 2^22 in magnitude.
float ImprovedNoise(float x, float y, float z);
