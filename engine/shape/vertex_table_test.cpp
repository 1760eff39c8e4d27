#include "engine/shape/vertex_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/shape/animation_context.h"
#include "engine/shape/lighting_defaults.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/fixtures.h"

namespace {

const UVPairF UnitInverse{1.0f, 1.0f};

TEST(PackedNormalTest, PacksAndUnpacksTheTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    Vector3 n;
    uint32_t packed;
  } cases[] = {
      {{0, 1, 0}, 0x00080400},    {{0, 0, 0}, 0},
      {{1, 0, 0}, 0x00000201},    {{0, 0, -1}, 0x1FF00000},
      {{1.5f, 0, 0}, 0x00000201}, {{nan, 1, 0}, 0x00080400},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(PackNormal(&c.n), c.packed);
  }
  EXPECT_EQ(UnpackNormal(0x00080400), (Vector3{0, 1, 0}));
  EXPECT_EQ(UnpackNormal(0x00000201), (Vector3{1, 0, 0}));
  // 513 is the pattern of -511.
  EXPECT_EQ(UnpackNormal(513).x, 1.0f);
}

TEST(UVSetTest, RangesEncodeAndDecode) {
  UVSet set;
  UVPairF inverse = set.SetRange({0.5f, 0.5f}, {0.5f, 0.5f});
  EXPECT_EQ(set.GetMax().u, 0.5f + 1e-6f);
  EXPECT_NEAR(set.GetMax().u, 0.500001f, 1e-7f);
  EXPECT_EQ(set.Encode(inverse, 0.5f, 0.5f), (UVPair{-32767, -32767}));

  inverse = set.SetRange({0, 0}, {1, 1});
  EXPECT_EQ(set.Encode(inverse, 0, 1), (UVPair{-32767, 32767}));
  EXPECT_EQ(set.Decode({-32767, 32767}), (UVPairF{0, 1}));
  // Outside the range: limited to its ends.
  EXPECT_EQ(set.Encode(inverse, 2, -1), (UVPair{32767, -32767}));

  set.Append(inverse, 0.25f, 0.75f);
  EXPECT_NEAR(set.GetU(0), 0.25f, 1e-4f);
  EXPECT_NEAR(set.GetV(0), 0.75f, 1e-4f);
}

TEST(UVSetTest, UniformRunAnswersEveryIndex) {
  UVSet set;
  set.SetUniform({0.3f, 0.7f}, 5);
  EXPECT_TRUE(set.Pairs().IsCompressed());
  EXPECT_EQ(set.Size(), 5);
  for (int32_t i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set.GetU(i), 0.3f);
    EXPECT_EQ(set.GetV(i), 0.7f);
  }
}

TEST(UVSetTest, RescaleKeepsTheCoordinates) {
  UVSet set;
  const UVPairF inverse = set.SetRange({0, 0}, {1, 1});
  set.Append(inverse, 0.5f, 0.25f);
  set.Append(inverse, 1.0f, 0.0f);
  set.Rescale({-1, -1}, {2, 2});
  EXPECT_NEAR(set.GetU(0), 0.5f, 1e-4f);
  EXPECT_NEAR(set.GetV(0), 0.25f, 1e-4f);
  EXPECT_NEAR(set.GetU(1), 1.0f, 1e-4f);
  EXPECT_EQ(set.GetMin(), (UVPairF{-1, -1}));
}

// Writes through the serializer, reads back into a fresh object and gives the bytes written.
template <class Type, class Transfer>
std::string RoundTrip(Type &source, Type &target, Transfer transfer, bool lzo = false) {
  QOStrStream out;
  {
    SerializeBinStream f(&out);
    f.SetUseLZO(lzo);
    transfer(f, source);
    EXPECT_EQ(f.GetError(), LSOK);
  }
  std::string bytes(out.GetData() ? out.GetData() : "", out.GetLength());
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.SetUseLZO(lzo);
  transfer(f, target);
  EXPECT_EQ(f.GetError(), LSOK);
  return bytes;
}

TEST(CompactArrayTest, RunsAndItemsRoundTrip) {
  auto transfer = [](SerializeBinStream &f, CompactArray<int32_t> &a) { a.SerializeBin(f, true); };
  CompactArray<int32_t> run, runBack;
  run.SetRun(0x11223344, 3);
  const std::string bytes = RoundTrip(run, runBack, transfer);
  EXPECT_EQ(bytes, std::string("\x03\x00\x00\x00\x01\x44\x33\x22\x11", 9));
  EXPECT_TRUE(runBack.IsCompressed());
  EXPECT_EQ(runBack, run);

  for (bool lzo : {false, true}) {
    SCOPED_TRACE(lzo);
    CompactArray<int32_t> items, back;
    for (int32_t i = 0; i < 300; i++)
      items.Add(i % 7);
    const std::string written = RoundTrip(items, back, transfer, lzo);
    EXPECT_LT(written.size(), 300u * 4u); // compressed block
    EXPECT_FALSE(back.IsCompressed());
    EXPECT_EQ(back, items);
  }
}

TEST(CompactArrayTest, RefusesALengthTheDataCannotHold) {
  const char bytes[] = "\xff\xff\x00\x00\x00\x01\x02\x03\x04";
  QIStrStream in(bytes, 9);
  SerializeBinStream f(&in);
  CompactArray<int32_t> a;
  a.SerializeBin(f, false);
  EXPECT_EQ(f.GetError(), LSUnsupportedFormat);
  EXPECT_EQ(a.Size(), 0);
}

TEST(UVSetTest, RoundTripsThroughTheStream) {
  UVSet set, back;
  const UVPairF inverse = set.SetRange({-1, 0}, {3, 2});
  for (int32_t i = 0; i < 400; i++)
    set.Append(inverse, float(i % 4), float(i % 3) * 0.5f);
  const std::string bytes =
      RoundTrip(set, back, [](SerializeBinStream &f, UVSet &s) { s.SerializeBin(f); });
  float first[4];
  memcpy(first, bytes.data(), sizeof first);
  EXPECT_EQ(first[0], -1.0f); // minimum u first on disk
  EXPECT_EQ(first[2], 3.0f);
  EXPECT_EQ(back, set);
}

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Type> std::string Written(Type &value) {
  QOStrStream out;
  SerializeBinStream f(&out);
  value.SerializeBin(f);
  return std::string(out.GetData() ? out.GetData() : "", out.GetLength());
}

struct Items {
  CompactArray<int32_t> array;
  void SerializeBin(SerializeBinStream &f) { array.SerializeBin(f, true); }
};

TEST(VertexArrayFixtureTest, ReadsTheGeneratedArrays) {
  const struct {
    const char *file;
    bool lzo;
    int32_t size;
    bool run;
    bool sameBytes;
  } cases[] = {
      {"compact_run.bin", false, 3, true, true},
      {"compact_items_small.bin", false, 3, false, true},
      {"compact_items_lzss.bin", false, 300, false, false},
      {"compact_items_lzo.bin", true, 300, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty());
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    f.SetUseLZO(c.lzo);
    Items items;
    items.SerializeBin(f);
    ASSERT_EQ(f.GetError(), LSOK);
    EXPECT_EQ(items.array.Size(), c.size);
    EXPECT_EQ(items.array.IsCompressed(), c.run);
    if (c.run) {
      EXPECT_EQ(items.array[2], 0x11223344);
    } else if (c.size == 300) {
      for (int32_t i = 0; i < 300; i++)
        ASSERT_EQ(items.array[i], (i * 7) % 1000 - 500) << i;
    }
    if (c.sameBytes) {
      EXPECT_EQ(Written(items), bytes);
    }
  }

  for (const char *file : {"uv_set_small.bin", "uv_set_lzss.bin"}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFixture(file);
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    UVSet set;
    set.SerializeBin(f);
    ASSERT_EQ(f.GetError(), LSOK);
    if (set.Size() == 2) {
      EXPECT_EQ(set.GetMin(), (UVPairF{-1, 0}));
      EXPECT_EQ(set.Get(0), (UVPairF{-1, 2}));
      EXPECT_EQ(Written(set), bytes);
    } else {
      ASSERT_EQ(set.Size(), 300);
      EXPECT_EQ(set.Pairs()[299], (UVPair{int16_t(-32767 + 29900), int16_t(32767 - 14950)}));
    }
  }
}

class VertexTableTest : public ::testing::Test {
protected:
  int32_t Add(VertexTable &t, Vector3 p, Vector3 n = {0, 1, 0}, AutoArray<int16_t> *map = nullptr,
              int32_t point = 0, float tolerance = 0.0001f) {
    const int32_t i =
        t.FindOrAddVertex(p, n, 0, UnitInverse, 0.5f, 0.5f, map, point, tolerance, 0.01f);
    if (map && i >= 0) {
      if (i >= map->Size())
        map->Resize(i + 1);
      (*map)[i] = int16_t(point);
    }
    return i;
  }
  void Setup(VertexTable &t, int32_t n) {
    for (int32_t i = 0; i < n; i++)
      t.AddVertex({float(i), 0, 0}, {0, 1, 0}, 0, UnitInverse, 0, 0);
  }
};

TEST_F(VertexTableTest, PointMapFillsThePointsSlotFirst) {
  VertexTable t;
  t.EnsureData();
  t.GetData()->uv.SetRange({0, 0}, {1, 1});
  Setup(t, 3);
  AutoArray<int16_t> map;
  map.Resize(3);
  for (int32_t i = 0; i < 3; i++)
    map[i] = int16_t(i);
  EXPECT_EQ(Add(t, {7, 7, 7}, {0, 1, 0}, &map, 7), 7);
  for (int32_t i = 3; i < 7; i++)
    EXPECT_EQ(map[i], -1) << i;
  EXPECT_EQ(Add(t, {7, 7, 7}, {1, 0, 0}, &map, 7), 8);
  EXPECT_EQ(Add(t, {7, 7, 7}, {0, 1, 0}, &map, 7), 7);
  EXPECT_EQ(Add(t, {7, 7, 7}, {1, 0, 0}, &map, 7), 8);
  // An empty slot of another point is filled in place.
  EXPECT_EQ(Add(t, {5, 5, 5}, {0, 1, 0}, &map, 5), 5);
  EXPECT_EQ(t.NVertex(), 9);
  EXPECT_TRUE(t.IsConsistent());
  // Tolerance 0 never searches.
  EXPECT_EQ(Add(t, {7, 7, 7}, {0, 1, 0}, &map, 7, 0), 9);
}

TEST_F(VertexTableTest, WithoutMapEqualVerticesMergeToTheLowestIndex) {
  VertexTable t;
  EXPECT_EQ(Add(t, {1, 2, 3}), 0);
  EXPECT_EQ(Add(t, {1, 2, 3}, {0, 1, 0}, nullptr, 0, 0), 1); // forced append
  EXPECT_EQ(Add(t, {1.00005f, 2, 3}), 0);
  EXPECT_EQ(Add(t, {1.001f, 2, 3}), 2);
  // Across a cell boundary of the tolerance.
  EXPECT_EQ(Add(t, {0.99995f, 2, 3}), 0);
  // A different uv or clip flags never match.
  EXPECT_EQ(t.FindOrAddVertex({1, 2, 3}, {0, 1, 0}, 0, UnitInverse, 0.1f, 0.5f, nullptr, 0, 0.0001f,
                              0.01f),
            3);
  EXPECT_EQ(t.FindOrAddVertex({1, 2, 3}, {0, 1, 0}, 0x100, UnitInverse, 0.5f, 0.5f, nullptr, 0,
                              0.0001f, 0.01f),
            4);
}

TEST_F(VertexTableTest, RefusesIndicesPastTheLimit) {
  VertexTable t;
  AutoArray<int16_t> map;
  EXPECT_EQ(Add(t, {0, 0, 0}, {0, 1, 0}, &map, VertexTable::MaxVertices), -1);
  EXPECT_EQ(t.NVertex(), 0);
  EXPECT_FALSE(t.Resize(VertexTable::MaxVertices + 1));
  EXPECT_TRUE(t.Resize(VertexTable::MaxVertices));
  EXPECT_EQ(Add(t, {0.5f, 0, 0}, {0, 1, 0}, nullptr, 0, 0), -1);
  EXPECT_EQ(t.NVertex(), VertexTable::MaxVertices);
}

TEST_F(VertexTableTest, BoundsHintsAndConsistency) {
  VertexTable empty;
  EXPECT_TRUE(empty.IsConsistent());
  empty.RecalculateBounds();
  EXPECT_EQ(empty.Min(), ZeroVector);
  EXPECT_EQ(empty.BoundingRadius(), 0.0f);
  empty.CalculateHints();
  EXPECT_EQ(empty.OrHints(), 0);
  EXPECT_EQ(empty.AndHints(), ClipHintMask);

  VertexTable t;
  t.AddVertex({-1, 0, 2}, {0, 1, 0}, 0x100, UnitInverse, 0, 0);
  t.AddVertex({3, 0, 4}, {0, 1, 0}, 0x300, UnitInverse, 0, 0);
  t.RecalculateBounds();
  EXPECT_EQ(t.Min(), (Vector3{-1, 0, 2}));
  EXPECT_EQ(t.Max(), (Vector3{3, 0, 4}));
  EXPECT_EQ(t.BoundingCenter(), (Vector3{1, 0, 3}));
  EXPECT_FLOAT_EQ(t.BoundingRadius(), std::sqrt(5.0f));
  Vector3 maximum, minimum;
  t.GetBoundingBox(maximum, minimum, true);
  EXPECT_EQ(maximum.y, 0.0001f); // the minimum extent
  t.CalculateHints();
  EXPECT_EQ(t.OrHints(), 0x300);
  EXPECT_EQ(t.AndHints(), 0x100);
  t.AndClipFlags(~0x200);
  EXPECT_EQ(t.Clip(1), 0x100);
  EXPECT_EQ(t.OrHints(), 0x100);

  t.GetData()->clipFlags.SetRun(0x10000105, 2);
  t.CalculateHints();
  EXPECT_EQ(t.OrHints(), 0x100);
  EXPECT_EQ(t.AndHints(), 0x100);
  // Bits 20-27 are clear: nothing changes, not even the run value.
  t.AndClipFlags(0xF00FFFFF);
  EXPECT_EQ(t.GetData()->clipFlags.Value(), 0x10000105);

  t.GetData()->normals.Add(0);
  EXPECT_FALSE(t.IsConsistent());
}

TEST_F(VertexTableTest, CopiesSizesAndMemory) {
  VertexTable t;
  Setup(t, 4);
  t.EnsureData();
  t.GetData()->tangents.Resize(4);
  t.GetData()->boneRefs.Resize(4);
  t.GetData()->uv2.SetUniform({0, 0}, 4);
  t.byteFlag = 1;
  EXPECT_EQ(t.NUVSets(), 2);

  const VertexTable plain(t, false, false);
  EXPECT_NE(plain.GetData(), t.GetData());
  EXPECT_EQ(plain.GetData()->positions.Size(), 4);
  EXPECT_EQ(plain.GetData()->tangents.Size(), 0);
  EXPECT_EQ(plain.GetData()->boneRefs.Size(), 0);
  EXPECT_EQ(plain.NUVSets(), 1);
  EXPECT_EQ(plain.byteFlag, 1);
  const VertexTable full(t, true, true);
  EXPECT_EQ(full.GetData()->tangents.Size(), 4);
  EXPECT_EQ(full.GetData()->boneRefs.Size(), 4);
  EXPECT_TRUE(full.GetData()->uv2.Pairs().IsCompressed());

  VertexTable sized;
  ASSERT_TRUE(sized.Init(10));
  const VertexTableData &d = *sized.GetData();
  EXPECT_EQ(d.positions.Capacity(), 10);
  EXPECT_EQ(d.normals.Capacity(), 10);
  EXPECT_EQ(sized.NVertex(), 10);
  EXPECT_DOUBLE_EQ(sized.GetMemoryUsed(), double(sizeof(VertexTableData)) + 10 * (12 + 4 + 4 + 8));
  sized.Reserve(20);
  EXPECT_EQ(d.positions.Capacity(), 20);
  sized.Compact();
  EXPECT_EQ(d.positions.Capacity(), 10);
  EXPECT_EQ(d.clipFlags.Capacity(), 10);
  sized.ReleaseData();
  EXPECT_EQ(sized.NVertex(), 0);
  EXPECT_EQ(sized.GetMemoryUsed(), 0.0);

  VertexTable terrain;
  const Vector3 extra{1, 2, 3};
  EXPECT_EQ(terrain.AppendVertex({1, 0, 0}, {0, 1, 0}, 0, UnitInverse, 0, 0, {1, 2}, &extra), 0);
  EXPECT_EQ(terrain.AppendVertex({2, 0, 0}, {0, 1, 0}, 0, UnitInverse, 0, 0, {1, 2}, nullptr), 1);
  EXPECT_EQ(terrain.NVertex(), 2);
  EXPECT_EQ(terrain.GetData()->tangents.Size(), 2);
  EXPECT_EQ(terrain.GetData()->extraVectors.Size(), 1);
  EXPECT_TRUE(terrain.IsConsistent());
}

TEST_F(VertexTableTest, ManyVerticesMergeWithoutQuadraticCost) {
  VertexTable t;
  for (int32_t i = 0; i < 30000; i++)
    ASSERT_EQ(Add(t, {float(i % 200), float(i / 200), 0}), i);
  for (int32_t i = 0; i < 30000; i += 997)
    EXPECT_EQ(Add(t, {float(i % 200), float(i / 200), 0}), i);
}

TEST(VertexTableBoxTest, PositionBoxIsZeroWithoutVerticesAndTightOtherwise) {
  VertexTable table;
  Vector3 minimum{1, 1, 1}, maximum{1, 1, 1};
  table.GetPositionBox(minimum, maximum);
  EXPECT_EQ(minimum, (Vector3{0, 0, 0}));
  EXPECT_EQ(maximum, (Vector3{0, 0, 0}));
  table.AddVertex({1, -2, 3}, {0, 1, 0}, 0, UnitInverse, 0, 0);
  table.AddVertex({-1, 5, 2}, {0, 1, 0}, 0, UnitInverse, 0, 0);
  table.GetPositionBox(minimum, maximum);
  EXPECT_EQ(minimum, (Vector3{-1, -2, 2}));
  EXPECT_EQ(maximum, (Vector3{1, 5, 3}));

  // A context answers from its own positions once it holds them.
  AnimationContext context;
  context.GetPositionBox(table, minimum, maximum);
  EXPECT_EQ(maximum, (Vector3{1, 5, 3}));
  context.InitVertices(table);
  context.Positions()[0] = {9, 9, 9};
  context.GetPositionBox(table, minimum, maximum);
  EXPECT_EQ(minimum, (Vector3{-1, 5, 2}));
  EXPECT_EQ(maximum, (Vector3{9, 9, 9}));
}

class RecordingVertexBuffer : public EngineVertexBuffer {
public:
  explicit RecordingVertexBuffer(std::vector<const VertexTable *> *detached)
      : _detached(detached) {}
  void OnTableDetached(VertexTable *table) override { _detached->push_back(table); }

private:
  std::vector<const VertexTable *> *_detached;
};

TEST(VertexTableBufferTest, VertexBufferIsToldWhenItsTableLetsItGo) {
  std::vector<const VertexTable *> detached;
  Ref<RecordingVertexBuffer> buffer(new RecordingVertexBuffer(&detached));
  {
    VertexTable table;
    EXPECT_EQ(table.GetVertexBuffer(), nullptr);
    table.ReleaseVertexBuffer(true);
    table.SetVertexBuffer(buffer);
    VertexTable copy(table);
    EXPECT_EQ(copy.GetVertexBuffer(), nullptr);
    table.ReleaseVertexBuffer(true);
    EXPECT_EQ(detached, (std::vector<const VertexTable *>{&table}));
    EXPECT_EQ(table.GetVertexBuffer(), nullptr);
    table.SetVertexBuffer(buffer);
  }
  EXPECT_EQ(detached.size(), 2u);
  EXPECT_EQ(buffer->RefCounter(), 1);
}

TEST(LightingDefaultsTest, HoldTheirColoursThenZeros) {
  const struct {
    const MaterialLighting *record;
    Color first, second, third;
  } cases[] = {
      {&DefaultLighting, BlackColor, WhiteColor, WhiteColor},
      {&ShiningLighting, WhiteColor, BlackColor, BlackColor},
      {&BrightLighting, Color(0.25f, 0.25f, 0.25f, 1), Color(14, 14, 14, 1), Color(14, 14, 14, 1)},
  };
  auto same = [](const Color &a, const Color &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first.r);
    EXPECT_TRUE(same(c.record->emissive, c.first));
    EXPECT_TRUE(same(c.record->ambient, c.second));
    EXPECT_TRUE(same(c.record->diffuse, c.third));
    EXPECT_TRUE(same(c.record->specular, BlackColor));
    EXPECT_TRUE(same(c.record->forcedDiffuse, Color(0, 0, 0, 0)));
    EXPECT_EQ(c.record->flags, 0u);
    EXPECT_EQ(c.record->specularPower, 0);
  }
}

} // namespace
