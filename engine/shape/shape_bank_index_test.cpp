#include "engine/shape/shape_bank_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/map_string_to_class.h"
#include "core/containers/shared_string.h"
#include "engine/shape/lod_shape.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

Ref<LODShapeWithShadow> MakeModel(const SharedString &name, uint32_t flags) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->SetName(name.GetRefString());
  model->SetBankFlags(flags);
  return model;
}

// Names that land in bucket b of a table of the given size.
std::vector<std::string> NamesInBucket(int32_t bucket, int32_t size, int32_t count) {
  std::vector<std::string> names;
  for (int32_t i = 0; int32_t(names.size()) < count; i++) {
    char text[32];
    std::snprintf(text, sizeof(text), "m%d.p3d", i);
    if (int32_t(HashTextExact(text) % uint32_t(size)) == bucket)
      names.push_back(text);
  }
  return names;
}

TEST(ShapeBankIndexTest, SameNameUnderTwoFlagsGivesTwoLinksInOneBucket) {
  ShapeBankIndex index;
  const SharedString name("data\\tank.p3d");
  Ref<LODShapeWithShadow> plain = MakeModel(name, 0);
  Ref<LODShapeWithShadow> flagged = MakeModel(name, 2);
  const int32_t a = index.Add(plain);
  const int32_t b = index.Add(flagged);
  EXPECT_EQ(a, int32_t(HashTextExact("data\\tank.p3d") % 15));
  EXPECT_EQ(a, b);
  EXPECT_EQ(index.Size(), 2);
  EXPECT_EQ(index.BucketSize(a), 2);
  EXPECT_EQ(index.Get(index.Find(name.GetRefString(), 0)), plain.GetRef());
  EXPECT_EQ(index.Get(index.Find(name.GetRefString(), 2)), flagged.GetRef());
  EXPECT_TRUE(index.Find(name.GetRefString(), 1).IsNone());
  // The same text not interned is another key.
  EXPECT_TRUE(index.Find(RefString("data\\tank.p3d"), 0).IsNone());

  // A second link under an existing key takes its slot.
  Ref<LODShapeWithShadow> again = MakeModel(name, 0);
  EXPECT_EQ(index.Add(again), a);
  EXPECT_EQ(index.Size(), 2);
  const ShapeBankIndex::Slot slot = index.Find(name.GetRefString(), 0);
  EXPECT_EQ(slot.index, 0);
  EXPECT_EQ(index.Get(slot), again.GetRef());
}

TEST(ShapeBankIndexTest, GrowsOnlyPastSixteenLinksPerBucket) {
  ShapeBankIndex index;
  std::vector<SharedString> names;
  std::vector<Ref<LODShapeWithShadow>> models;
  for (int32_t i = 0; i < 241; i++) {
    char text[32];
    std::snprintf(text, sizeof(text), "k%d", i);
    names.emplace_back(text);
    models.push_back(MakeModel(names.back(), 0));
    index.Add(models.back());
    if (i == 239) {
      EXPECT_EQ(index.BucketCount(), 15);
    }
  }
  EXPECT_EQ(index.BucketCount(), 31);
  EXPECT_EQ(index.Size(), 241);
  for (int32_t i = 0; i < 241; i++)
    ASSERT_EQ(index.Get(index.Find(names[i].GetRefString(), 0)), models[i].GetRef()) << i;

  // A bucket's own storage takes powers of two.
  const std::vector<std::string> same = NamesInBucket(3, 31, 5);
  ShapeBankIndex small;
  small.Reset(31);
  std::vector<Ref<LODShapeWithShadow>> held;
  const int32_t expected[] = {1, 2, 4, 4, 8};
  for (int32_t i = 0; i < 5; i++) {
    held.push_back(MakeModel(SharedString(same[i].c_str()), 0));
    EXPECT_EQ(small.Add(held.back()), 3);
    EXPECT_EQ(small.BucketCapacity(3), expected[i]) << i;
  }

  // A long bucket keeps its order through removals at either side of its sixteenth link.
  const std::vector<std::string> many = NamesInBucket(5, 31, 40);
  ShapeBankIndex crowded;
  crowded.Reset(31);
  std::vector<SharedString> kept;
  for (const std::string &text : many) {
    kept.emplace_back(text.c_str());
    held.push_back(MakeModel(kept.back(), 0));
    ASSERT_EQ(crowded.Add(held.back()), 5);
  }
  for (int32_t gone : {20, 3, 15, 30})
    ASSERT_TRUE(crowded.Remove(kept[gone].GetRefString(), 0));
  EXPECT_EQ(crowded.BucketSize(5), 36);
  int32_t expectedIndex = 0;
  for (int32_t i = 0; i < 40; i++) {
    const ShapeBankIndex::Slot slot = crowded.Find(kept[i].GetRefString(), 0);
    if (i == 20 || i == 3 || i == 15 || i == 30) {
      EXPECT_TRUE(slot.IsNone()) << i;
      continue;
    }
    EXPECT_EQ(slot.index, expectedIndex++) << i;
  }
}

TEST(ShapeBankIndexTest, ShrinkAndReset) {
  ShapeBankIndex index;
  std::vector<Ref<LODShapeWithShadow>> models;
  for (int32_t i = 0; i < 1000; i++) {
    char text[32];
    std::snprintf(text, sizeof(text), "s%d", i);
    models.push_back(MakeModel(SharedString(text), 0));
    index.Add(models.back());
  }
  EXPECT_EQ(index.BucketCount(), 63);
  for (int32_t i = 100; i < 1000; i++)
    ASSERT_TRUE(index.Remove(models[i]->GetName(), 0));
  EXPECT_FALSE(index.Remove(models[999]->GetName(), 0));
  EXPECT_EQ(index.Size(), 100);
  index.Shrink();
  EXPECT_EQ(index.BucketCount(), 15);
  for (int32_t i = 0; i < 100; i++)
    ASSERT_EQ(index.Get(index.Find(models[i]->GetName(), 0)), models[i].GetRef());
  // Never grows by shrinking.
  index.Reset(7);
  index.Shrink();
  EXPECT_EQ(index.BucketCount(), 7);

  // A table without buckets and no size refuses links.
  index.Reset(0);
  EXPECT_EQ(index.Add(models[0]), -1);
  EXPECT_TRUE(index.Find(models[0]->GetName(), 0).IsNone());
}

TEST(ShapeBankIndexTest, DeadLinkReportsAndNeverMatches) {
  RecordingLog log;
  ShapeBankIndex index;
  const SharedString name("dead.p3d");
  const SharedString other("other.p3d");
  Ref<LODShapeWithShadow> live = MakeModel(other, 0);
  {
    Ref<LODShapeWithShadow> dying = MakeModel(name, 0);
    index.Add(dying);
  }
  index.Add(live);
  EXPECT_TRUE(index.Find(name.GetRefString(), 0).IsNone());
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Null shape in the hash table"});
  // A new model under the dead one's key is a new link, not the dead one's slot.
  Ref<LODShapeWithShadow> back = MakeModel(name, 0);
  index.Add(back);
  EXPECT_EQ(index.Size(), 3);
  EXPECT_EQ(index.Get(index.Find(name.GetRefString(), 0)), back.GetRef());

  // Rehashing reads the dead link's key as (empty, 0): it lands in bucket 0 and matches
  // neither the empty key nor any other.
  log.Clear();
  index.Rebuild(31);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Null shape in the hash table"});
  EXPECT_GE(index.BucketSize(0), 1);
  EXPECT_TRUE(index.Find(RefString(), 0).IsNone());
  EXPECT_EQ(index.Get(index.Find(other.GetRefString(), 0)), live.GetRef());
}

// Random adds, finds and removes against a standard map with the same keys.
TEST(ShapeBankIndexTest, AgreesWithStandardMap) {
  const uint32_t seed = 0x74a5eed;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::vector<SharedString> names;
  for (int32_t i = 0; i < 2500; i++) {
    char text[40];
    std::snprintf(text, sizeof(text), "ca\\models\\m%d.p3d", i);
    names.emplace_back(text);
  }
  struct Key {
    const void *name;
    uint32_t flags;
    bool operator==(const Key &other) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key &key) const {
      return std::hash<const void *>()(key.name) * 31 + key.flags;
    }
  };
  std::unordered_map<Key, Ref<LODShapeWithShadow>, KeyHash> oracle;
  ShapeBankIndex index;
  for (int32_t step = 0; step < 10000; step++) {
    const SharedString &name = names[random() % names.size()];
    const uint32_t flags = random() % 4;
    const Key key{name.GetRefString().GetBlock(), flags};
    switch (random() % 3) {
    case 0: {
      Ref<LODShapeWithShadow> model = MakeModel(name, flags);
      ASSERT_GE(index.Add(model), 0);
      oracle[key] = model;
      break;
    }
    case 1: {
      auto it = oracle.find(key);
      LODShapeWithShadow *found = index.Get(index.Find(name.GetRefString(), flags));
      ASSERT_EQ(found, it == oracle.end() ? nullptr : it->second.GetRef()) << step;
      break;
    }
    default: {
      // The index first: the oracle holds the model alive.
      const bool removed = index.Remove(name.GetRefString(), flags);
      ASSERT_EQ(removed, oracle.erase(key) == 1) << step;
      break;
    }
    }
    ASSERT_EQ(index.Size(), int32_t(oracle.size())) << step;
  }
  for (const auto &[key, model] : oracle)
    ASSERT_EQ(index.Get(index.Find(model->GetName(), key.flags)), model.GetRef());
}

} // namespace
