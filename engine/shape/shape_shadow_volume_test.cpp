#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using Faces = std::vector<std::vector<int>>;

// The faces of a level as vertex lists, in order.
Faces FaceList(const Shape &shape) {
  Faces out;
  for (int32_t offset = 0; offset < shape.Faces().ByteSize();
       offset = shape.Faces().NextFace(offset)) {
    const Poly face = shape.FaceAt(offset);
    std::vector<int> vertices;
    for (int32_t i = 0; i < face.N(); i++)
      vertices.push_back(face.Vertex(i));
    out.push_back(vertices);
  }
  return out;
}

// The points of a face's vertices (through the level's vertex-to-point map).
std::vector<int> FacePoints(const Shape &shape, const std::vector<int> &face) {
  std::vector<int> points;
  for (int v : face)
    points.push_back(shape.VertexToPoint()[v]);
  return points;
}

class ShadowVolumeTest : public ::testing::Test {
protected:
  // A shadow-volume level as the editable reader leaves it: one face-properties record per face
  // (its section's flags) and, when asked, a vertex-to-point map where vertex i is point i.
  Shape *Finish(ModelBuilder &builder, bool pointMap = true) {
    _model = builder.Build();
    Shape *shape = _model->LevelShape(0);
    for (int32_t s = 0; s < shape->NSections(); s++) {
      const ShapeSection &section = shape->GetSection(s);
      for (int32_t offset = section.beg; offset < section.end;
           offset = shape->Faces().NextFace(offset)) {
        FaceProperties props;
        props.flags = section.flags;
        shape->FaceProps().Add(props);
      }
    }
    if (pointMap)
      for (int32_t v = 0; v < shape->NVertex(); v++)
        shape->VertexToPoint().Add(int16_t(v));
    return shape;
  }
  // A closed tetrahedron over points 0..3 (faces wound outwards), after other points.
  static void Tetrahedron(ModelBuilder &builder, int first = 0) {
    builder.Point(Vector3(0, 0, 0), 0, Vector3(-1, -1, -1))
        .Point(Vector3(1, 0, 0), 0, Vector3(1, 0, 0))
        .Point(Vector3(0, 1, 0), 0, Vector3(0, 1, 0))
        .Point(Vector3(0, 0, 1), 0, Vector3(0, 0, 1));
    const int a = first, b = first + 1, c = first + 2, d = first + 3;
    builder.Face({a, c, b}).Face({a, b, d}).Face({a, d, c}).Face({b, c, d});
  }
  std::vector<std::string> Reports() const { return _log.Lines(testkit::LogChannel::Report); }
  static std::string Open(int a, int b) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Error: m: Opposite edge to P(%d, %d) was not found - shadow geometry is not "
                  "closed.",
                  a, b);
    return text;
  }

  testkit::RecordingLog _log;
  Ref<LODShapeWithShadow> _model;
};

TEST_F(ShadowVolumeTest, ClosedTetrahedronPairsEveryEdge) {
  ModelBuilder builder("m");
  builder.Level(10000);
  Tetrahedron(builder);
  Shape *shape = Finish(builder);
  const Faces before = FaceList(*shape);
  shape->BuildShadowVolume(_model, true, "m");

  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(shape->NVertex(), 12);
  const Faces after = FaceList(*shape);
  ASSERT_EQ(after.size(), 16u);
  ASSERT_EQ(shape->FaceProps().Size(), 16);
  for (int f = 0; f < 4; f++) {
    SCOPED_TRACE(f);
    // The source face keeps its corners, then come three triangles without area.
    EXPECT_EQ(FacePoints(*shape, after[size_t(4 * f)]), before[size_t(f)]);
    for (int t = 1; t <= 3; t++) {
      const std::vector<int> &triangle = after[size_t(4 * f + t)];
      ASSERT_EQ(triangle.size(), 3u);
      const std::vector<int> points = FacePoints(*shape, triangle);
      // (a, d, b) or (c, b, d): the first two share a point, and so do the first and last
      // pair of the other.
      EXPECT_TRUE(points[0] == points[1] || points[1] == points[2] || points[0] == points[2]);
      EXPECT_EQ(shape->FaceProps()[4 * f + t].flags, 0u);
      EXPECT_EQ(shape->FaceProps()[4 * f + t].values[0], -1000.0f);
    }
  }
  // Every vertex is used by one source face only.
  std::vector<int> uses(12, 0);
  for (int f = 0; f < 4; f++)
    for (int v : after[size_t(4 * f)])
      uses[size_t(v)]++;
  EXPECT_EQ(uses, std::vector<int>(12, 1));
}

TEST_F(ShadowVolumeTest, OpenAndSkippedFaces) {
  struct Case {
    const char *name;
    uint32_t extraFlags; // flags of a lone triangle beside the tetrahedron (none: no triangle)
    bool quad;           // a quad beside the tetrahedron
    bool alone;          // no tetrahedron
    std::vector<std::string> lines;
  };
  const std::string noShadow = "Warning: m: Some non proxy polygons doesn't have the 'Enable "
                               "shadow' checked. The geometry might not be closed therefore.";
  const std::string quad =
      "Error: m: Shadow polygon doesn't have 3 vertices - it has not been considered.";
  const Case cases[] = {
      {"single triangle", 0, false, true, {Open(6, 4), Open(4, 5), Open(5, 6)}},
      {"proxy triangle", 0x10000000, false, false, {}},
      {"proxy without shadow", 0x10000020, false, false, {}},
      {"hidden triangle", 0x400000, false, false, {}},
      {"no shadow", 0x20, false, false, {noShadow}},
      {"quad", 0, true, false, {quad}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder("m");
    builder.Level(10000);
    if (!c.alone)
      Tetrahedron(builder);
    else
      builder.Point(Vector3(9, 9, 9))
          .Point(Vector3(9, 9, 9))
          .Point(Vector3(9, 9, 9))
          .Point(Vector3(9, 9, 9));
    builder.Point(Vector3(5, 0, 0)).Point(Vector3(6, 0, 0)).Point(Vector3(5, 0, 1));
    builder.Point(Vector3(6, 0, 1));
    if (c.quad)
      builder.Face({4, 5, 7, 6});
    else
      builder.Face({4, 5, 6}, "", "", c.extraFlags);
    Shape *shape = Finish(builder);
    const Faces before = FaceList(*shape);
    _log.Clear();
    shape->BuildShadowVolume(_model, true, "m");
    EXPECT_EQ(Reports(), c.lines);
    const Faces after = FaceList(*shape);
    // The extra face is copied unchanged after the tetrahedron's faces and their triangles.
    ASSERT_EQ(after.size(), c.alone ? 1u : 17u);
    EXPECT_EQ(FacePoints(*shape, after.back()), before.back());
    EXPECT_EQ(shape->FaceProps()[shape->FaceProps().Size() - 1].flags, c.extraFlags);
  }
}

TEST_F(ShadowVolumeTest, BetterAlignedCandidateIsPaired) {
  // Our edge 0 -> 1 (face 0) has two opposite edges 1 -> 0: face 1 facing away (met first) and
  // face 2 facing the same way.
  ModelBuilder builder("m");
  builder.Level(10000)
      .Point(Vector3(0, 0, 0), 0, Vector3(0, 1, 0))
      .Point(Vector3(1, 0, 0), 0, Vector3(0, 1, 0))
      .Point(Vector3(0, 0, 1))
      .Point(Vector3(0, 0, -1))
      .Point(Vector3(0, 1, 0), 0, Vector3(0, -1, 0))
      .Face({0, 1, 2})
      .Face({4, 1, 0})
      .Face({1, 0, 3});
  Shape *shape = Finish(builder);
  shape->BuildShadowVolume(_model, true, "m");
  const Faces after = FaceList(*shape);
  ASSERT_EQ(after.size(), 5u);
  // Face 0 with (a, d, b) = points (0, 0, 1); face 1 alone; face 2 with (c, b, d) = (1, 1, 0).
  EXPECT_EQ(FacePoints(*shape, after[1]), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(FacePoints(*shape, after[2]), (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(FacePoints(*shape, after[4]), (std::vector<int>{1, 1, 0}));
  // The other candidate stays open and says so on its turn; our edge never does.
  const std::vector<std::string> lines = Reports();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Open(1, 0)), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Open(0, 1)), 0);
  EXPECT_EQ(lines.size(), 7u);
}

TEST_F(ShadowVolumeTest, SelectionsFollowTheirFacesAndLevelChecks) {
  ModelBuilder builder("m");
  builder.Level(10000);
  Tetrahedron(builder);
  builder.Point(Vector3(2, 2, 2)).Point(Vector3(2, 2, 2)).Point(Vector3(3, 2, 2));
  builder.Face({4, 5, 6}, "", "", 0x10000000);
  Shape *shape = Finish(builder);
  const int16_t faces[] = {4, 1};
  NamedSelection selection("Part", nullptr, 0, faces, 2);
  selection.SetSectionsFlag(true);
  shape->AddNamedSelection(selection);
  shape->GetData()->uv2.SetUniform(UVPairF{0, 0}, shape->NVertex());
  ASSERT_EQ(shape->NUVSets(), 2);
  shape->BuildShadowVolume(_model, true, "m");

  EXPECT_EQ(Reports(),
            (std::vector<std::string>{
                "Warning: m: Selection part needs a section. The shadow volume may not work well.",
                "Warning: m: Shadow volume LOD contains 2nd UV set."}));
  EXPECT_EQ(shape->NUVSets(), 1);
  const IndexSelection &selected = shape->NamedSel(0).Faces();
  std::vector<int> indices;
  for (int32_t i = 0; i < selected.Size(); i++) {
    indices.push_back(selected[i]);
    EXPECT_EQ(selected.Weight(i), 255);
  }
  // Face 1's copy and its three triangles, then the proxy face's copy.
  EXPECT_EQ(indices, (std::vector<int>{4, 5, 6, 7, 16}));
}

TEST_F(ShadowVolumeTest, DegenerateTrianglesAndVertexCorners) {
  // Without a point map the corners are the vertices themselves; a triangle with two equal
  // positions is reported and still paired.
  ModelBuilder builder("m");
  builder.Level(10000)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Face({0, 1, 2})
      .Face({1, 0, 2});
  Shape *shape = Finish(builder, false);
  shape->BuildShadowVolume(_model, false, "m");
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "Warning: m: Degenerated triangle found on source triangles (0,1,2)",
                           "Warning: m: Degenerated triangle found on source triangles (1,0,2)"}));
  // Edges 2 -> 0, 0 -> 1 and 1 -> 2 meet edges 2, 1 and 0 of the other face.
  EXPECT_EQ(
      FaceList(*shape),
      (Faces{
          {0, 1, 2}, {2, 2, 0}, {0, 0, 1}, {1, 1, 2}, {1, 0, 2}, {0, 0, 2}, {1, 1, 0}, {2, 2, 1}}));

  // Unshared without a point map, nothing meets again.
  ModelBuilder again("m");
  again.Level(10000);
  Tetrahedron(again);
  shape = Finish(again, false);
  _log.Clear();
  shape->BuildShadowVolume(_model, true, "m");
  EXPECT_EQ(Reports().size(), 12u);
  EXPECT_EQ(shape->NFaces(), 4);
}

// ---- The pairing against a direct scan over all faces ----

struct Mesh {
  std::vector<Vector3> points;
  std::vector<Vector3> normals;
  std::vector<std::vector<int>> faces;
  std::vector<uint32_t> flags;
};

// A closed mesh: a tetrahedron whose triangles are split at random inner points, faces then
// shuffled; open meshes lose faces, doubled ones repeat some (with other normals).
Mesh RandomMesh(std::mt19937 &random, int kind) {
  std::uniform_real_distribution<float> unit(-1, 1);
  Mesh mesh;
  const auto point = [&](Vector3 p) {
    mesh.points.push_back(p);
    Vector3 n(unit(random), unit(random), unit(random));
    mesh.normals.push_back(n.SquareSize() > 0 ? n.Normalized() : Vector3(0, 1, 0));
    return int(mesh.points.size() - 1);
  };
  for (int i = 0; i < 4; i++)
    point(Vector3(unit(random), unit(random), unit(random)));
  std::vector<std::array<int, 3>> triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  const int splits = int(random() % 40);
  for (int s = 0; s < splits; s++) {
    const size_t t = random() % triangles.size();
    const std::array<int, 3> old = triangles[t];
    const int p = point(Vector3(unit(random), unit(random), unit(random)));
    triangles[t] = {old[0], old[1], p};
    triangles.push_back({old[1], old[2], p});
    triangles.push_back({old[2], old[0], p});
  }
  std::shuffle(triangles.begin(), triangles.end(), random);
  for (const std::array<int, 3> &t : triangles) {
    if (kind == 1 && random() % 5 == 0)
      continue;
    // Rotated so that any corner may come first (the first vertex gives the face normal).
    const int r = int(random() % 3);
    mesh.faces.push_back({t[size_t(r)], t[size_t((r + 1) % 3)], t[size_t((r + 2) % 3)]});
    const unsigned roll = random() % 40;
    mesh.flags.push_back(roll == 0 ? 0x20u : roll == 1 ? 0x10000000u : 0u);
    if (kind == 2 && random() % 3 == 0) {
      // The same corners again, through new points at the same places.
      std::vector<int> copy;
      for (int v : mesh.faces.back())
        copy.push_back(random() % 4 == 0 ? point(mesh.points[size_t(v)]) : v);
      mesh.faces.push_back(copy);
      mesh.flags.push_back(0);
    }
  }
  if (random() % 8 == 0) {
    mesh.faces.push_back({0, 1, 2, 3});
    mesh.flags.push_back(0);
  }
  return mesh;
}

struct Expected {
  Faces faces;
  std::vector<std::string> open;
};

// The pairing as a direct scan of every face for every open edge.
Expected ScanPairing(const Shape &shape, const std::vector<uint32_t> &flags) {
  const Faces faces = FaceList(shape);
  const AutoArray<int16_t> &map = shape.VertexToPoint();
  const auto corner = [&](int v) {
    if (map.Size() == 0)
      return v;
    return v < map.Size() && map[v] >= 0 ? int(map[v]) : 0x8000 + v;
  };
  const auto label = [&](int v) { return map.Size() > 0 && v < map.Size() ? int(map[v]) : v; };
  const auto walked = [&](size_t f) {
    return (flags[f] & 0x10400020) == 0 && faces[f].size() == 3;
  };
  std::vector<std::array<bool, 3>> done(faces.size(), {false, false, false});
  std::vector<Faces> notes(faces.size());
  Expected out;
  for (size_t f = 0; f < faces.size(); f++) {
    if (!walked(f))
      continue;
    const Vector3 normal = shape.Normal(faces[f][0]);
    for (int e = 0; e < 3; e++) {
      if (done[f][size_t(e)])
        continue;
      const int a = faces[f][size_t((e + 2) % 3)], b = faces[f][size_t(e)];
      float bestDot = -FLT_MAX;
      size_t bestFace = 0;
      int bestEdge = -1;
      for (size_t g = 0; g < faces.size(); g++) {
        if (!walked(g))
          continue;
        for (int k = 0; k < 3; k++) {
          const int c = faces[g][size_t((k + 2) % 3)], d = faces[g][size_t(k)];
          if (done[g][size_t(k)] || corner(c) != corner(b) || corner(d) != corner(a))
            continue;
          const float dot = shape.Normal(faces[g][0]).Dot(normal);
          if (dot > bestDot) {
            bestDot = dot;
            bestFace = g;
            bestEdge = k;
          }
        }
      }
      if (bestEdge < 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Opposite edge to P(%d, %d)", label(a), label(b));
        out.open.push_back(text);
        continue;
      }
      const int c = faces[bestFace][size_t((bestEdge + 2) % 3)];
      const int d = faces[bestFace][size_t(bestEdge)];
      notes[f].push_back({a, d, b});
      notes[bestFace].push_back({c, b, d});
      done[f][size_t(e)] = true;
      done[bestFace][size_t(bestEdge)] = true;
    }
  }
  for (size_t f = 0; f < faces.size(); f++) {
    out.faces.push_back(faces[f]);
    for (const std::vector<int> &t : notes[f])
      out.faces.push_back(t);
  }
  return out;
}

TEST_F(ShadowVolumeTest, EdgeIndexPairsAsTheScanOverAllFaces) {
  constexpr unsigned Seed = 7622;
  std::mt19937 random(Seed);
  for (int m = 0; m < 200; m++) {
    const int kind = m % 3; // closed, open, doubled edges
    SCOPED_TRACE("seed " + std::to_string(Seed) + ", mesh " + std::to_string(m) + ", kind " +
                 std::to_string(kind));
    const Mesh mesh = RandomMesh(random, kind);
    ModelBuilder builder("m");
    builder.Level(10000);
    for (size_t p = 0; p < mesh.points.size(); p++)
      builder.Point(mesh.points[p], 0, mesh.normals[p]);
    for (size_t f = 0; f < mesh.faces.size(); f++) {
      const std::vector<int> &v = mesh.faces[f];
      if (v.size() == 3)
        builder.Face({v[0], v[1], v[2]}, "", "", mesh.flags[f]);
      else
        builder.Face({v[0], v[1], v[2], v[3]}, "", "", mesh.flags[f]);
    }
    // Most levels pair through points, some through the vertices themselves.
    const bool byPoints = m % 7 != 0;
    Shape *shape = Finish(builder, byPoints);
    if (byPoints)
      shape->SplitSharedVertices();
    const Expected expected = ScanPairing(*shape, mesh.flags);
    _log.Clear();
    shape->BuildShadowVolume(_model, false, "m");
    ASSERT_EQ(FaceList(*shape), expected.faces);
    std::vector<std::string> open;
    for (const std::string &line : Reports())
      if (line.find("Opposite edge") != std::string::npos)
        open.push_back(line.substr(line.find("Opposite edge"),
                                   line.find(" was") - line.find("Opposite edge")));
    ASSERT_EQ(open, expected.open);
    ASSERT_EQ(shape->FaceProps().Size(), int32_t(expected.faces.size()));
  }
}

} // namespace
