// Tangent vectors of vertices for normal mapping: the S and T directions of a triangle corner
// that follow the texture's u and v, made orthogonal to each other and to the vertex normal and
// stored packed; and the two diagonal tangent directions of a terrain vertex. Pure functions;
// any thread.
#pragma once

#include <cstdint>

class Vector3;

// S and T of the corner p0 (uv0) of the triangle p0, p1 (the next corner), p2 (the previous one)
// with the packed vertex normal n, tilted for a normal map of bitsS and bitsT bits per channel.
// True when they follow the mapping; false when the mapping is degenerate (S and T are then the
// x axis, else the y axis, projected onto the surface, and N x S) or gives no direction in the
// surface plane (nothing stored).
bool ComputeVertexST(const uint32_t *n, const Vector3 *p0, const Vector3 *p1, const Vector3 *p2,
                     const float uv0[2], const float uv1[2], const float uv2[2], uint32_t *outS,
                     uint32_t *outT, int32_t bitsS, int32_t bitsT);

// The unit directions at plus and minus 45 degrees from d projected onto the plane of the unit
// normal n.
void ComputeDiagonalTangents(const Vector3 *d, const Vector3 *n, Vector3 *outA, Vector3 *outB);
