#include "engine/shape/vertex_tangents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/vector3.h"
#include "engine/shape/packed_normal.h"

namespace {

struct Fields {
  int32_t x, y, z;
  bool operator==(const Fields &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Fields &f) {
  return out << "(" << f.x << ", " << f.y << ", " << f.z << ")";
}

int32_t Field(uint32_t packed, int shift) {
  const int32_t f = int32_t(packed >> shift & 0x3FF);
  return f >= 512 ? f - 1024 : f;
}

Fields Unpacked(uint32_t packed) {
  return {Field(packed, 0), Field(packed, 10), Field(packed, 20)};
}

uint32_t Packed(const Vector3 &v) { return PackNormal(&v); }

TEST(PackedNormalTest, FieldsAndRoundTrip) {
  EXPECT_EQ(Packed(UpVector), 0x00080400u);
  struct Case {
    Vector3 v;
    Fields fields;
  };
  const Case cases[] = {
      {{1, 0, 0}, {-511, 0, 0}},    {{0, 0, -1}, {0, 0, 511}},
      {{2, -3, 0}, {-511, 511, 0}}, {{0.5f, 0, 0}, {-256, 0, 0}}, // 255.5 to even
      {{-0.5f, 0, 0}, {256, 0, 0}}, {{NAN, INFINITY, 1}, {0, 0, -511}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.v.x) + "," + std::to_string(c.v.y) + "," + std::to_string(c.v.z));
    EXPECT_EQ(Unpacked(Packed(c.v)), c.fields);
  }
  const Vector3 back = UnpackNormal(Packed({0.6f, -0.8f, 0}));
  EXPECT_NEAR(back.x, 0.6f, 1.0f / 511);
  EXPECT_NEAR(back.y, -0.8f, 1.0f / 511);
  EXPECT_EQ(back.z, 0.0f);
}

struct Triangle {
  Vector3 p0, p1, p2;
  float uv0[2], uv1[2], uv2[2];
};

TEST(ComputeVertexSTTest, Cases) {
  const Triangle regular{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0}, {1, 0}, {0, 1}};
  const Triangle swapped{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0}, {0, 1}, {1, 0}};
  const Triangle flat{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  // u along z and v along x on a triangle standing in the x-z plane.
  // A sliver along y: both mapping directions run along the normal.
  const Triangle sliver{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0}, {1, 0}, {0, 1}};
  const Triangle turned{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0}, {1, 0}, {0, 1}};
  struct Case {
    const char *what;
    const Triangle &t;
    Vector3 normal;
    int32_t bits;
    bool result;
    Fields s, t2;
  };
  const Case cases[] = {
      {"degenerate, up", flat, {0, 1, 0}, 8, false, {-511, 0, 0}, {0, 0, 511}},
      {"degenerate, aside", flat, {1, 0, 0}, 8, false, {0, -511, 0}, {0, 0, -511}},
      {"regular", regular, {0, 1, 0}, 8, true, {-511, 2, 0}, {0, 2, -511}},
      {"uv swapped", swapped, {0, 1, 0}, 8, true, {0, 2, -511}, {-511, 2, 0}},
      {"turned mapping", turned, {0, 1, 0}, 8, true, {0, 2, -511}, {-511, 2, 0}},
      {"no tilt at 0 bits", regular, {0, 1, 0}, 0, true, {-511, 0, 0}, {0, 0, -511}},
      {"no tilt at 1 bit", regular, {0, 1, 0}, 1, true, {-511, 0, 0}, {0, 0, -511}},
      // The mapping's directions lie along the normal: no direction in the surface.
      {"mapping along the normal", sliver, {0, 1, 0}, 8, false, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = Packed(c.normal);
    uint32_t s = 0xDEADBEEF, t = 0xDEADBEEF;
    EXPECT_EQ(ComputeVertexST(&n, &c.t.p0, &c.t.p1, &c.t.p2, c.t.uv0, c.t.uv1, c.t.uv2, &s, &t,
                              c.bits, c.bits),
              c.result);
    if (!c.result && c.s == Fields{}) {
      EXPECT_EQ(s, 0xDEADBEEFu) << "nothing stored";
      EXPECT_EQ(t, 0xDEADBEEFu);
      continue;
    }
    EXPECT_EQ(Unpacked(s), c.s);
    EXPECT_EQ(Unpacked(t), c.t2);
  }
}

TEST(ComputeDiagonalTangentsTest, FortyFiveDegreesInThePlane) {
  struct Case {
    Vector3 d, n, a, b;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0.7071f, 0, 0.7071f}, {0.7071f, 0, -0.7071f}},
      // The part of d along the normal is dropped and the rest made unit length.
      {{3, 5, 0}, {0, 1, 0}, {0.7071f, 0, 0.7071f}, {0.7071f, 0, -0.7071f}},
      {{0, 0, 2}, {0, 1, 0}, {-0.7071f, 0, 0.7071f}, {0.7071f, 0, 0.7071f}},
  };
  for (const Case &c : cases) {
    Vector3 a, b;
    ComputeDiagonalTangents(&c.d, &c.n, &a, &b);
    for (auto [got, want] : {std::pair{a, c.a}, std::pair{b, c.b}}) {
      EXPECT_NEAR(got.x, want.x, 1e-4f);
      EXPECT_NEAR(got.y, want.y, 1e-4f);
      EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
  }
}

} // namespace
