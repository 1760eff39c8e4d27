#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/lock_cache.h"
#include "testing/recording_log.h"

namespace {

TEST(LockCacheTest, TheGridIsSizedLikeTheLandscape) {
  struct Case {
    int32_t squares, log, range, levels;
  };
  const Case cases[] = {{256, 8, 256, 4}, {512, 10, 1024, 5}, {1024, 10, 1024, 5}, {1, 0, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.squares);
    Ref<LockCache> cache = LockCache::Create(c.squares);
    EXPECT_EQ(c.log, cache->Fields().LogX());
    EXPECT_EQ(c.log, cache->Fields().LogZ());
    EXPECT_EQ(c.range, cache->Fields().RangeX());
    EXPECT_EQ(c.range, cache->Fields().RangeZ());
    EXPECT_EQ(c.levels, cache->Fields().Core().Levels());
    EXPECT_TRUE(cache->IsEmpty());
    EXPECT_FALSE(cache->Fields().IsTree());
  }
}

TEST(LockCacheTest, TheFieldGridReportsWritesOutsideItsRange) {
  QuadTreeGrid<LockField *> grid;
  grid.Init(256, 256, nullptr);
  LockField *field = reinterpret_cast<LockField *>(uintptr_t(0x1000));
  testkit::RecordingLog log;
  grid.Set(256, 0, field);
  grid.Set(0, 256, field);
  EXPECT_EQ(
      (std::vector<std::string>{"x (256) out of range <0, 256)", "y (256) out of range <0, 256)"}),
      log.Lines(testkit::LogChannel::Report));
  EXPECT_FALSE(grid.IsTree());
  EXPECT_EQ(nullptr, grid.Get(256, 0));
  EXPECT_EQ(nullptr, grid.Get(0, 0));
}

TEST(LockCacheTest, ALockOfAFineCellMakesTheFieldOfItsSquare) {
  Ref<LockCache> cache = LockCache::Create(256);
  EXPECT_EQ(nullptr, cache->GetField(1, 2, false).GetRef());
  EXPECT_TRUE(cache->IsEmpty());
  Ref<LockField> field = cache->GetField(40 / 32, 70 / 32, true);
  ASSERT_NE(nullptr, field.GetRef());
  EXPECT_EQ(1, field->RefCounter()); // the holder's reference is the only one
  EXPECT_EQ(1, field->X());
  EXPECT_EQ(2, field->Z());
  EXPECT_EQ(1, cache->Count());
  EXPECT_FALSE(cache->IsEmpty());
  EXPECT_EQ(field.GetRef(), cache->GetField(1, 2, false).GetRef());
  EXPECT_EQ(field.GetRef(), cache->GetField(1, 2, true).GetRef());
  EXPECT_EQ(1, cache->Count());

  field->ChangeLock(40 % 32, 70 % 32, true, true);
  EXPECT_EQ(1, field->GetLock(8, 6, false));
  EXPECT_EQ(1, cache->GetLock(40, 70, false));
  // Every other cell of the field and its neighbours stays unlocked.
  for (int32_t z = 32; z < 96; ++z)
    for (int32_t x = 0; x < 64; ++x) {
      if (x != 40 || z != 70) {
        ASSERT_EQ(0, cache->GetLock(x, z, false)) << x << "," << z;
      }
    }
}

TEST(LockCacheTest, CountersSaturate) {
  Ref<LockCache> cache = LockCache::Create(16);
  Ref<LockField> field = cache->GetField(3, 3, true);
  for (int i = 0; i < 16; ++i)
    field->ChangeLock(5, 9, true, true);
  EXPECT_EQ(0x0F, field->GetLock(5, 9, false));
  field->ChangeLock(5, 9, true, true);
  EXPECT_EQ(0x0F, field->GetLock(5, 9, false));
  for (int i = 0; i < 17; ++i)
    field->ChangeLock(5, 9, false, true);
  EXPECT_EQ(0xFF, field->GetLock(5, 9, false));
  for (int i = 0; i < 15; ++i)
    field->ChangeLock(5, 9, true, false);
  EXPECT_EQ(0xF0, field->GetLock(5, 9, false));
  field->ChangeLock(5, 9, true, false);
  EXPECT_EQ(0xF0, field->GetLock(5, 9, false));
  // Lowering a zero counter of either kind changes nothing.
  field->ChangeLock(6, 9, false, false);
  field->ChangeLock(6, 9, true, false);
  EXPECT_EQ(0, field->GetLock(6, 9, false));
  // Cells outside the field are neither read nor written.
  field->ChangeLock(32, 0, true, true);
  field->ChangeLock(0, -1, true, true);
  EXPECT_EQ(0, field->GetLock(32, 0, false));
  EXPECT_EQ(0, field->GetLock(0, -1, false));
}

TEST(LockCacheTest, SecondKindOnlyKeepsTheHighNibble) {
  Ref<LockCache> cache = LockCache::Create(256);
  Ref<LockField> field = cache->GetField(0, 0, true);
  for (int i = 0; i < 3; ++i)
    field->ChangeLock(4, 4, true, true);
  for (int i = 0; i < 2; ++i)
    field->ChangeLock(4, 4, false, true);
  EXPECT_EQ(0x20, field->GetLock(4, 4, true));
  EXPECT_EQ(0x23, field->GetLock(4, 4, false));
  EXPECT_EQ(0x20, cache->GetLock(4, 4, true));
  EXPECT_EQ(0x23, cache->GetLock(4, 4, false));
}

TEST(LockCacheTest, AReleasedFieldLeavesTheGridUniform) {
  Ref<LockCache> cache = LockCache::Create(256);
  {
    Ref<LockField> field = cache->GetField(200, 13, true);
    field->ChangeLock(0, 0, true, true);
    EXPECT_TRUE(cache->Fields().IsTree());
    Ref<LockField> second = field; // two holders
    field = nullptr;
    EXPECT_EQ(1, cache->Count());
    EXPECT_EQ(1, cache->GetLock(200 * 32, 13 * 32, false));
  }
  EXPECT_EQ(0, cache->Count());
  EXPECT_TRUE(cache->IsEmpty());
  EXPECT_FALSE(cache->Fields().IsTree());
  EXPECT_EQ(nullptr, cache->Fields().Get(200, 13));
  EXPECT_EQ(0, cache->GetLock(200 * 32, 13 * 32, false));
  // A new field of the square starts unlocked.
  Ref<LockField> again = cache->GetField(200, 13, true);
  EXPECT_EQ(0, again->GetLock(0, 0, false));
}

TEST(LockCacheTest, CellsAndSquaresOutsideReadAsUnlocked) {
  Ref<LockCache> cache = LockCache::Create(256);
  Ref<LockField> corner = cache->GetField(255, 255, true);
  Ref<LockField> origin = cache->GetField(0, 0, true);
  for (int32_t x = 0; x < 32; ++x)
    for (int32_t z = 0; z < 32; ++z) {
      corner->ChangeLock(x, z, true, true);
      origin->ChangeLock(x, z, true, true);
    }
  const int32_t fine = 32 * 256;
  struct Case {
    int32_t x, z, expected;
  };
  const Case cases[] = {{0, 0, 1},         {fine - 1, fine - 1, 1}, {-1, 0, 0},
                        {0, -1, 0},        {fine, fine - 1, 0},     {fine - 1, fine, 0},
                        {INT32_MIN, 0, 0}, {0, INT32_MAX, 0},       {-32, -32, 0},
                        {fine * 2, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    EXPECT_EQ(c.expected, cache->GetLock(c.x, c.z, false));
  }
  struct Square {
    int32_t x, z;
  };
  const Square outside[] = {{256, 0}, {0, 256}, {-1, 0}, {0, -1}, {1024, 1024}, {INT32_MIN, 5}};
  for (const Square &s : outside) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.z);
    EXPECT_EQ(nullptr, cache->GetField(s.x, s.z, true).GetRef());
  }
  EXPECT_EQ(2, cache->Count());
  // A stray removal of an empty square does not change the count.
  cache->RemoveField(7, 7);
  cache->RemoveField(-1, 300);
  EXPECT_EQ(2, cache->Count());
}

TEST(LockCacheTest, AFieldReleasedAfterItsCacheOnlyFreesItself) {
  Ref<LockField> kept;
  Ref<LockField> second;
  {
    Ref<LockCache> cache = LockCache::Create(256);
    kept = cache->GetField(3, 4, true);
    second = cache->GetField(100, 4, true);
    kept->ChangeLock(1, 1, false, true);
    EXPECT_EQ(2, cache->Count());
  }
  // The cache is gone; the fields still answer their own counters.
  EXPECT_EQ(0x10, kept->GetLock(1, 1, false));
  kept = nullptr;
  second = nullptr;
  // A cache of a single square keeps its field in the grid's one value.
  Ref<LockField> lone;
  {
    Ref<LockCache> cache = LockCache::Create(1);
    lone = cache->GetField(0, 0, true);
    EXPECT_EQ(1, cache->Count());
  }
  lone = nullptr;
}

TEST(LockCacheTest, ManyFieldsComeAndGoAgainstAPlainMap) {
  // Oracle: a plain table of squares holding fields, with their own counters.
  constexpr int32_t Squares = 64;
  Ref<LockCache> cache = LockCache::Create(Squares);
  Ref<LockField> held[Squares * Squares];
  uint8_t counts[Squares * Squares] = {};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int32_t alive = 0;
  for (int step = 0; step < 20000; ++step) {
    const int32_t x = int32_t(next() % Squares), z = int32_t(next() % Squares);
    Ref<LockField> &slot = held[z * Squares + x];
    if (slot.IsNull()) {
      slot = cache->GetField(x, z, true);
      ++alive;
      slot->ChangeLock(int32_t(next() % 32), 7, true, true);
      counts[z * Squares + x] = 1;
    } else {
      slot = nullptr;
      --alive;
      counts[z * Squares + x] = 0;
    }
    ASSERT_EQ(alive, cache->Count()) << "seed 12345, step " << step;
  }
  for (int32_t z = 0; z < Squares; ++z)
    for (int32_t x = 0; x < Squares; ++x) {
      const LockField *field = cache->Fields().Get(x, z);
      ASSERT_EQ(held[z * Squares + x].GetRef(), field);
      int32_t sum = 0;
      for (int32_t c = 0; c < 32; ++c)
        sum += cache->GetLock(x * 32 + c, z * 32 + 7, false);
      ASSERT_EQ(counts[z * Squares + x], sum);
    }
  for (Ref<LockField> &slot : held)
    slot = nullptr;
  EXPECT_TRUE(cache->IsEmpty());
  EXPECT_FALSE(cache->Fields().IsTree());
}

} // namespace
