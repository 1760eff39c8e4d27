#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/shape/shape.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the first level block starts: after the container header, or at the first byte.
int32_t BlockStart(const std::string &bytes) {
  if (bytes.compare(0, 4, "MLOD") == 0)
    return 12;
  if (bytes.compare(0, 4, "NLOD") == 0)
    return 8;
  return 0;
}

int32_t FileVersion(const std::string &bytes) {
  if (bytes.compare(0, 4, "MLOD") != 0 || bytes.size() < 8)
    return 0;
  int32_t version = 0;
  std::memcpy(&version, bytes.data() + 4, 4);
  return version;
}

void Patch(std::string &bytes, int32_t offset, int32_t value) {
  std::memcpy(&bytes[size_t(offset)], &value, 4);
}

class ShapeEditableTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallParamClassDbHook();
    InitFileServer();
    InitGlobalConfig();
    InitEngine();
    InitMaterials();
  }
  void TearDown() override {
    shape = nullptr;
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
    ExitFileServer();
  }
  // Reads the first level block of the bytes into a fresh level.
  float Load(const std::string &bytes, bool reversed = false, int32_t levelClass = 0) {
    shape = new Shape;
    masses.Clear();
    QIStrStream in(bytes.data(), int(bytes.size()));
    in.SeekG(BlockStart(bytes));
    return shape->LoadEditableLevel(in, reversed, FileVersion(bytes), levelClass, masses, true,
                                    nullptr, 0);
  }
  float LoadFile(const std::string &name, bool reversed = false, int32_t levelClass = 0) {
    const std::string bytes = ReadFixture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return Load(bytes, reversed, levelClass);
  }
  std::vector<int32_t> FaceVertices(int32_t face) const {
    std::vector<int32_t> out;
    int32_t offset = 0;
    for (int32_t f = 0; f < face; f++)
      offset = shape->Faces().NextFace(offset);
    const Poly poly = shape->FaceAt(offset);
    for (int32_t i = 0; i < poly.N(); i++)
      out.push_back(poly.Vertex(i));
    return out;
  }
  std::vector<int32_t> FacePoints(int32_t face) const {
    std::vector<int32_t> out;
    for (int32_t v : FaceVertices(face))
      out.push_back(shape->VertexToPoint()[v]);
    return out;
  }
  int32_t VertexOf(int32_t point) const { return shape->PointToVertex()[point]; }

  testkit::RecordingLog log;
  Ref<Shape> shape;
  AutoArray<float> masses;
};

TEST_F(ShapeEditableTest, GoldenTriangleInAllThreeForms) {
  for (const char *name : {"mlod_tri.p3d", "nlod_tri.p3d", "sp3d_tri.p3d"}) {
    SCOPED_TRACE(name);
    log.Clear();
    EXPECT_EQ(LoadFile(name), 1.0f);
    ASSERT_EQ(shape->NVertex(), 3);
    const Vector3 points[3] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}};
    for (int32_t v = 0; v < 3; v++) {
      EXPECT_EQ(shape->Pos(v).x, points[v].x);
      EXPECT_EQ(shape->Pos(v).z, points[v].z);
      EXPECT_NEAR(shape->Normal(v).y, 1.0f, 0.01f);
      EXPECT_EQ(shape->VertexToPoint()[v], v);
    }
    EXPECT_EQ(shape->GetData()->uv.GetU(1), 1.0f);
    EXPECT_EQ(shape->GetData()->uv.GetV(2), 1.0f);
    ASSERT_EQ(shape->NFaces(), 1);
    EXPECT_EQ(FaceVertices(0), (std::vector<int32_t>{1, 0, 2}));
    ASSERT_EQ(shape->FaceProps().Size(), 1);
    // No texture: the face wraps (addressing 0x2000).
    EXPECT_EQ(shape->FaceProps()[0].flags, 0x2000u);
    EXPECT_EQ(shape->Planes().Size(), 1);
    EXPECT_FALSE(shape->ReaderWarnings());
    EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
    EXPECT_TRUE(log.Lines(LogChannel::Warning).empty());
  }
}

TEST_F(ShapeEditableTest, LevelBlockEdgeCases) {
  struct Case {
    const char *file;
    float result;
    std::vector<std::string> reports;
    std::vector<std::string> warnings;
    bool warned;
  };
  const Case cases[] = {
      {"mlod_block_v101.p3d", 1, {"Unsupported version 101"}, {}, true},
      {"mlod_bad_magic.p3d", -1, {}, {"Bad file format (ABCD)."}, false},
      {"mlod_point_flags.p3d", 1, {"Point 3: Invalid point flags 4000."}, {}, true},
      {"mlod_face_flags.p3d",
       1,
       {"Face 0, Invalid face flags 40", "Face 1, Invalid face flags 40",
        "Face 2, Invalid face flags 40", "Face 3, Invalid face flags 400000",
        "Face 4, Invalid face flags 400000"},
       {},
       true},
      {"mlod_uv.p3d",
       1,
       {"Warning: UV coordinate on point 0 is too big UV(150.000000, 0.000000) - the UV "
        "compression may produce inaccurate results",
        "Face 1, point 1, face points 1,0,3 - invalid uv 200000,0"},
       {},
       true},
      {"mlod_face_bad_count.p3d", 1, {"Face 0, invalid vertex count 7"}, {}, true},
      {"mlod_face_bad_point.p3d", 1, {"Face 0, point 3 or normal 0 out of range"}, {}, true},
      {"mlod_winding.p3d", 1, {}, {}, false},
      {"mlod_unused_point.p3d", 1, {}, {}, false},
      {"mlod_empty_level.p3d", 1, {}, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    log.Clear();
    EXPECT_EQ(LoadFile(c.file), c.result);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.reports);
    EXPECT_EQ(log.Lines(LogChannel::Warning), c.warnings);
    EXPECT_EQ(shape->ReaderWarnings(), c.warned);
  }
}

TEST_F(ShapeEditableTest, PointFlagsBecomeClipFlags) {
  ASSERT_EQ(LoadFile("mlod_point_flags.p3d"), 1.0f);
  EXPECT_EQ(shape->Clip(VertexOf(0)), 0x3F);
  EXPECT_EQ(shape->Clip(VertexOf(1)), 0x13F);
  EXPECT_EQ(shape->Clip(VertexOf(2)), 0x30003F);
  EXPECT_EQ(shape->Clip(VertexOf(3)), 0x3F);
  // The face over the hidden points 0 and 1 and the visible point 2 is not hidden.
  for (int32_t f = 0; f < shape->NFaces(); f++)
    EXPECT_EQ(shape->FaceProps()[f].flags & 0x400000u, 0u);
}

TEST_F(ShapeEditableTest, FacesKeepTheirFileOrderAndBadFacesStayEmpty) {
  ASSERT_EQ(LoadFile("mlod_winding.p3d"), 1.0f);
  EXPECT_EQ(shape->NVertex(), 10);
  ASSERT_EQ(shape->NFaces(), 1);
  EXPECT_EQ(FacePoints(0), (std::vector<int32_t>{8, 7, 9}));

  ASSERT_EQ(LoadFile("mlod_unused_point.p3d"), 1.0f);
  const int32_t v5 = VertexOf(5);
  ASSERT_GE(v5, 0);
  EXPECT_EQ(shape->GetData()->normals[v5], PackedZeroNormal);
  EXPECT_EQ(shape->GetData()->uv.GetU(v5), 0.0f);
  EXPECT_EQ(shape->GetData()->uv.GetV(v5), 0.0f);

  for (const char *file : {"mlod_face_bad_count.p3d", "mlod_face_bad_point.p3d"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(LoadFile(file), 1.0f);
    ASSERT_EQ(shape->NFaces(), 2);
    EXPECT_TRUE(FaceVertices(0).empty());
    EXPECT_EQ(FaceVertices(1).size(), 3u);
    EXPECT_TRUE(shape->IsValid());
  }

  ASSERT_EQ(LoadFile("mlod_empty_level.p3d"), 1.0f);
  EXPECT_EQ(shape->NVertex(), 0);
  EXPECT_EQ(shape->GetData()->uv.GetMin(), (UVPairF{0, 0}));
  EXPECT_EQ(shape->GetData()->uv.GetMax(), (UVPairF{1, 1}));
  EXPECT_EQ(shape->GetSpecialFlags(), 0u);
}

TEST_F(ShapeEditableTest, NormalsAreCheckedPerFace) {
  ASSERT_EQ(LoadFile("mlod_normals.p3d"), 1.0f);
  const std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("very small normal 0.05,0,0"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("invalid normal 2,0,0"), std::string::npos) << reports[1];
  EXPECT_TRUE(shape->ReaderWarnings());
}

TEST_F(ShapeEditableTest, ReversedFormsNegateXAndZ) {
  for (const char *file : {"sp3x_reversed.p3d", "sp3d_reversed.p3d"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(LoadFile(file, true), 1.0f);
    const Vector3 points[3] = {{1, 2, 3}, {-4, 5, 6}, {-7, -8, -9}};
    for (int32_t p = 0; p < 3; p++) {
      const Vector3 &got = shape->Pos(VertexOf(p));
      EXPECT_EQ(got.x, points[p].x);
      EXPECT_EQ(got.y, points[p].y);
      EXPECT_EQ(got.z, points[p].z);
    }
    // Normals (0.6, 0, 0.8) and (0, 0.6, 0.8) turn with the points.
    bool sawFirst = false;
    for (int32_t v = 0; v < shape->NVertex(); v++) {
      const Vector3 n = shape->Normal(v);
      if (std::fabs(n.x + 0.6f) < 0.02f && std::fabs(n.z + 0.8f) < 0.02f)
        sawFirst = true;
      EXPECT_LE(n.z, 0.0f);
    }
    EXPECT_TRUE(sawFirst);
  }
}

TEST_F(ShapeEditableTest, SpecialLevelClassesFlattenNormalsAndUV) {
  const std::string bytes = ReadFixture("mlod_uv.p3d");
  ASSERT_EQ(Load(bytes, false, 3), 1.0f);
  for (int32_t v = 0; v < shape->NVertex(); v++) {
    EXPECT_NEAR(shape->Normal(v).y, 1.0f, 0.01f);
    EXPECT_EQ(shape->GetData()->uv.GetU(v), 0.0f);
  }
  for (int32_t f = 0; f < shape->NFaces(); f++)
    EXPECT_EQ(shape->FaceProps()[f].flags & 0xE000u, 0x2000u);
}

TEST_F(ShapeEditableTest, TagEdgeCases) {
  struct Case {
    const char *file;
    float result;
    std::vector<std::string> reports;
    bool warned;
  };
  const Case cases[] = {
      {"mlod_tag_short_end.p3d", 1, {}, false},
      {"mlod_tag_temp.p3d", 1, {}, false},
      {"mlod_tag_uvset0.p3d", 1, {}, false},
      {"mlod_tag_uvset2.p3d", 1, {"Warning: Unsupported UVSet 2"}, false},
      {"mlod_tag_uvset_short.p3d", 1, {"Tag #UVSet#: bad data length 20"}, true},
      {"mlod_tag_mass_long.p3d", 1, {"Tag #Mass#: bad data length 16"}, true},
      {"mlod_tag_mass_short.p3d", 1, {"Tag #Mass#: bad data length 8"}, true},
      {"mlod_tag_negative_length.p3d", 0, {}, false},
      {"mlod_tag_huge_length.p3d", 0, {}, false},
      {"mlod_tag_no_end.p3d", 0, {}, false},
      {"mlod_tag_animation.p3d", 1, {"Key frame animation, no 'keyframe' property"}, true},
      {"mlod_tag_animation_keyframe.p3d", 1, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    log.Clear();
    EXPECT_EQ(LoadFile(c.file), c.result);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.reports);
    EXPECT_TRUE(log.Lines(LogChannel::Warning).empty());
    EXPECT_EQ(shape->ReaderWarnings(), c.warned);
    EXPECT_TRUE(shape->IsValid());
  }
  for (const char *file : {"mlod_tag_uvset_short.p3d", "mlod_tag_mass_long.p3d"}) {
    SCOPED_TRACE(file);
    LoadFile(file);
    EXPECT_STREQ(shape->GetPropertyValue("a").Data(), "b");
    EXPECT_EQ(masses.Size(), 0);
  }
  LoadFile("mlod_tag_temp.p3d");
  EXPECT_EQ(shape->NNamedSel(), 0);
  LoadFile("mlod_tag_uvset0.p3d");
  EXPECT_EQ(shape->NUVSets(), 1);
}

TEST_F(ShapeEditableTest, SelectionsWeighPointsAndFollowFaces) {
  ASSERT_EQ(LoadFile("mlod_tag_weights.p3d"), 1.0f);
  const int32_t s = shape->FindNamedSelection("weights");
  ASSERT_GE(s, 0);
  const NamedSelection &selection = shape->NamedSel(s);
  EXPECT_STREQ(selection.Name().Data(), "weights");
  const int32_t expected[4] = {255, 128, 1, 0};
  for (int32_t v = 0; v < shape->NVertex(); v++) {
    const int32_t point = shape->VertexToPoint()[v];
    const int32_t at = selection.Vertices().Find(int16_t(v));
    SCOPED_TRACE(point);
    if (expected[point] == 0) {
      EXPECT_LT(at, 0);
      continue;
    }
    ASSERT_GE(at, 0);
    EXPECT_EQ(selection.Weight(at), expected[point]);
  }
  EXPECT_TRUE(selection.Faces().Contains(0));

  log.Clear();
  ASSERT_EQ(LoadFile("mlod_tag_long_name.p3d"), 1.0f);
  const std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].size(), std::strlen("Too long tag (selection) name ") + 1024);
  ASSERT_EQ(shape->NNamedSel(), 1);
  EXPECT_EQ(std::strlen(shape->NamedSel(0).Name().Data()), 1024u);
}

TEST_F(ShapeEditableTest, PropertiesMassesAndPhases) {
  ASSERT_EQ(LoadFile("mlod_tag_property_twice.p3d"), 1.0f);
  EXPECT_EQ(shape->Properties().Size(), 2);
  EXPECT_STREQ(shape->GetPropertyValue("name").Data(), "first");

  ASSERT_EQ(LoadFile("mlod_tag_material_index.p3d"), 1.0f);
  EXPECT_STREQ(shape->GetPropertyValue("__ambient").Data(), "11223344");
  EXPECT_STREQ(shape->GetPropertyValue("__diffuse").Data(), "aabbccdd");
  EXPECT_STREQ(shape->GetPropertyValue("__specular").Data(), "0000ff00");
  EXPECT_STREQ(shape->GetPropertyValue("__emissive").Data(), "00000001");

  ASSERT_EQ(LoadFile("mlod_tag_mass.p3d"), 1.0f);
  ASSERT_EQ(masses.Size(), 3);
  EXPECT_EQ(masses[0] + masses[1] + masses[2], 6.0f);
  ASSERT_EQ(LoadFile("nlod_tag_mass.p3d"), 1.0f);
  EXPECT_EQ(masses.Size(), 0);

  ASSERT_EQ(LoadFile("mlod_tag_animation.p3d"), 1.0f);
  ASSERT_EQ(shape->NPhases(), 2);
  EXPECT_EQ(shape->GetPhase(0).time, 0.5f);
  EXPECT_EQ(shape->GetPhase(1).time, 1.0f);
  ASSERT_EQ(shape->GetPhase(0).positions.Size(), shape->NVertex());
  for (int32_t v = 0; v < shape->NVertex(); v++) {
    EXPECT_EQ(shape->GetPhase(0).positions[v].y, shape->Pos(v).y + 1);
    EXPECT_EQ(shape->GetPhase(1).positions[v].y, shape->Pos(v).y + 2);
  }
}

TEST_F(ShapeEditableTest, SecondUVSetSplitsVertices) {
  ASSERT_EQ(LoadFile("mlod_tag_uv_split.p3d"), 1.0f);
  EXPECT_EQ(shape->NVertex(), 5);
  EXPECT_EQ(shape->NUVSets(), 2);
  const UVSet &uv2 = shape->GetData()->uv2;
  // The face whose pair differs got a vertex of its own, carrying point 0 and its weight.
  const int32_t s = shape->FindNamedSelection("sel");
  ASSERT_GE(s, 0);
  int32_t ofPoint0 = 0;
  for (int32_t v = 0; v < shape->NVertex(); v++) {
    if (shape->VertexToPoint()[v] != 0)
      continue;
    ofPoint0++;
    const int32_t at = shape->NamedSel(s).Vertices().Find(int16_t(v));
    ASSERT_GE(at, 0);
    EXPECT_EQ(shape->NamedSel(s).Weight(at), 255);
  }
  EXPECT_EQ(ofPoint0, 2);
  for (int32_t f = 0; f < 2; f++) {
    for (int32_t v : FaceVertices(f)) {
      if (shape->VertexToPoint()[v] != 0)
        continue;
      EXPECT_NEAR(uv2.GetU(v), f == 0 ? 0.25f : 0.75f, 0.001f) << f;
    }
  }
}

TEST_F(ShapeEditableTest, MaterialPassesAddFacesUpToEight) {
  TexMaterialBank &bank = *GetMaterialBank();
  Ref<TexMaterial> pass1 = bank.New(TexMaterialKey(SharedString("pass1.rvmat"), nullptr));
  Ref<TexMaterial> pass2 = bank.New(TexMaterialKey(SharedString("pass2.rvmat"), nullptr));
  pass1->EnsureLoaded();
  pass2->EnsureLoaded();
  pass1->nextPass = pass2;
  log.Clear();
  ASSERT_EQ(LoadFile("mlod_tag_second_pass.p3d"), 1.0f);
  ASSERT_EQ(shape->NFaces(), 3);
  EXPECT_EQ(shape->FaceProps()[2].GetMaterial(), pass2.GetRef());
  EXPECT_EQ(FaceVertices(2), FaceVertices(0));
  const int32_t first = shape->FindNamedSelection("first");
  const int32_t second = shape->FindNamedSelection("second");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(shape->NamedSel(first).Faces().Contains(2));
  EXPECT_FALSE(shape->NamedSel(second).Faces().Contains(2));
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());

  // A cycle of two materials stops at eight passes with one line.
  pass2->nextPass = pass1;
  log.Clear();
  ASSERT_EQ(LoadFile("mlod_tag_second_pass.p3d"), 1.0f);
  EXPECT_EQ(shape->NFaces(), 2 + 7);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"More than 2-pass material used - pass2.rvmat (8 passes)"});
  pass2->nextPass = nullptr;
  pass1->nextPass = nullptr;
}

TEST_F(ShapeEditableTest, DamagedHeadersFailTheLevel) {
  const std::string tri = ReadFixture("mlod_tri.p3d");
  struct Case {
    const char *what;
    int32_t offset;
    int32_t value;
    float result;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"header size 4", 16, 4, -1, {"Bad object."}},
      {"header size beyond the data", 16, 100000, -1, {"Bad object."}},
      {"face count 0x7FFFFFFF", 32, 0x7FFFFFFF, -1, {"Bad object."}},
      {"point count -1", 24, -1, -1, {"Bad object."}},
      {"tag length -5", 191, -5, 0, {}},
      {"tag length 0x7FFFFFF0", 191, 0x7FFFFFF0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = tri;
    Patch(bytes, c.offset, c.value);
    log.Clear();
    {
      testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
      EXPECT_EQ(Load(bytes), c.result);
      EXPECT_LE(counting.PeakBytesInUse(), int64_t(1) << 20);
    }
    EXPECT_EQ(log.Lines(LogChannel::Warning), c.warnings);
  }
}

TEST_F(ShapeEditableTest, EveryPrefixOfTheGoldenFilesIsSafe) {
  for (const char *name : {"mlod_tri.p3d", "nlod_tri.p3d", "sp3d_tri.p3d"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFixture(name);
    for (size_t n = size_t(BlockStart(bytes)); n < bytes.size(); n++) {
      SCOPED_TRACE(n);
      const float result = Load(bytes.substr(0, n));
      if (result >= 0)
        EXPECT_TRUE(shape->IsValid());
      else
        EXPECT_EQ(result, -1.0f);
    }
  }
}

} // namespace

namespace {

// One "P3DM" level of n distinct points and no faces: every point needs a vertex of its own.
std::string DistinctPointsLevel(int32_t n) {
  std::string out;
  auto put = [&out](const void *data, size_t size) {
    out.append(static_cast<const char *>(data), size);
  };
  auto putInt = [&put](int32_t value) { put(&value, 4); };
  auto putFloat = [&put](float value) { put(&value, 4); };
  put("P3DM", 4);
  for (int32_t value : {28, 0x100, n, 0, 0, 0})
    putInt(value);
  for (int32_t i = 0; i < n; i++) {
    putFloat(float(i % 256));
    putFloat(0);
    putFloat(float(i / 256));
    putInt(0);
  }
  put("TAGG", 4);
  put("\x01#EndOfFile#\0", 13);
  putInt(0);
  putFloat(1);
  return out;
}

TEST_F(ShapeEditableTest, TooManyVerticesFailTheLevel) {
  log.Clear();
  EXPECT_EQ(Load(DistinctPointsLevel(32767)), 1.0f);
  EXPECT_EQ(shape->NVertex(), 32767);
  EXPECT_TRUE(log.Lines(LogChannel::Warning).empty());
  log.Clear();
  EXPECT_EQ(Load(DistinctPointsLevel(32768)), -1.0f);
  EXPECT_EQ(log.Lines(LogChannel::Warning), std::vector<std::string>{"Error: : Too many vertices"});
}

} // namespace
