#include "network/session/ref_hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/threads/ref_count_safe.h"

namespace {

class Item : public RefCountSafe {
public:
  explicit Item(int value, int *alive) : value(value), _alive(alive) { ++*_alive; }
  ~Item() override { --*_alive; }
  int value;

private:
  int *_alive;
};

struct Traits {
  using KeyType = uint32_t;
  using ValueType = Ref<Item>;
  static constexpr KeyType EmptyKey() { return 0xFFFFFFFF; }
  static constexpr KeyType RemovedKey() { return 0xFFFFFFFE; }
  static uint32_t Home(KeyType key) { return key; }
  static bool IsEmpty(const ValueType &value) { return !value; }
};
using Map = RefHashMap<Traits>;

std::vector<uint32_t> KeysInSlotOrder(Map &map) {
  std::vector<uint32_t> keys;
  map.ForEach([&](uint32_t key, Ref<Item> &) { keys.push_back(key); });
  return keys;
}

// Puts, replacements, removals and the empty value against a plain map; every object is
// released exactly when the table lets go of it.
TEST(RefHashMap, AgreesWithAPlainMapAndReleasesWhatItDrops) {
  int alive = 0;
  {
    Map map;
    std::map<uint32_t, int> oracle;
    uint32_t seed = 7;
    for (int step = 0; step < 2000; ++step) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t key = (seed >> 8) % 97;
      const int op = int((seed >> 20) % 4);
      SCOPED_TRACE(step);
      if (op < 2) {
        ASSERT_TRUE(map.Put(key, new Item(step, &alive)));
        oracle[key] = step;
      } else if (op == 2) {
        EXPECT_EQ(map.Remove(key), oracle.erase(key) == 1);
      } else {
        ASSERT_TRUE(map.Put(key, nullptr));
        oracle.erase(key);
      }
      ASSERT_EQ(map.Used(), oracle.size());
      ASSERT_EQ(alive, int(oracle.size()));
    }
    for (const auto &[key, value] : oracle) {
      Ref<Item> *found = map.Find(key);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ((*found)->value, value);
    }
    EXPECT_EQ(map.Find(200), nullptr);
    map.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(map.Used(), 0u);
  }
  EXPECT_EQ(alive, 0);
}

// The first insertion makes 5 slots; keys sit at key modulo the slot count and probe linearly;
// walking goes in slot order.
TEST(RefHashMap, HomeSlotsAndSlotOrder) {
  int alive = 0;
  Map map;
  map.Put(7, new Item(1, &alive));
  EXPECT_EQ(map.Capacity(), 5u);
  map.Put(2, new Item(2, &alive));
  EXPECT_EQ(KeysInSlotOrder(map), (std::vector<uint32_t>{7, 2}));
  map.Remove(7);
  EXPECT_EQ(map.Removed(), 1u);
  EXPECT_NE(map.Find(2), nullptr);
  EXPECT_EQ(map.Find(7), nullptr);
}

// The two markers are never stored and never found; storing one is a programmer's error.
TEST(RefHashMap, ReservedKeysAreNeverStored) {
  int alive = 0;
  Map map;
  EXPECT_EQ(map.Find(0xFFFFFFFF), nullptr);
  EXPECT_EQ(map.Find(0xFFFFFFFE), nullptr);
  EXPECT_FALSE(map.Remove(0xFFFFFFFE));
  EXPECT_DEBUG_DEATH(map.Put(0xFFFFFFFF, new Item(1, &alive)), "reserved key");
  EXPECT_DEBUG_DEATH(map.Put(0xFFFFFFFE, new Item(1, &alive)), "reserved key");
  EXPECT_EQ(map.Used(), 0u);
  EXPECT_EQ(alive, 0);
}

} // namespace
