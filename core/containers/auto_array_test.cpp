#include "core/containers/auto_array.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/buffer_static.h"
#include "core/containers/find_array.h"
#include "core/containers/ref_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

// What each item type means for the tests: making an item from a number and reading it back.
template <class Type> struct Items;
template <> struct Items<int32_t> {
  static int32_t Make(int i) { return i; }
  static std::string Read(int32_t v) { return std::to_string(v); }
};
template <> struct Items<RefString> {
  static RefString Make(int i) { return RefString(std::to_string(i).c_str()); }
  static std::string Read(const RefString &v) { return v.Data(); }
};

template <class ArrayType> std::vector<std::string> Values(const ArrayType &array) {
  using Type = std::remove_cvref_t<decltype(array[0])>;
  std::vector<std::string> values;
  for (int32_t i = 0; i < array.Size(); ++i)
    values.push_back(Items<Type>::Read(array[i]));
  return values;
}

std::vector<std::string> Numbers(std::initializer_list<int> numbers) {
  std::vector<std::string> values;
  for (int n : numbers)
    values.push_back(std::to_string(n));
  return values;
}

template <class ArrayType> void Fill(ArrayType &array, int count) {
  using Type = std::remove_cvref_t<decltype(array[0])>;
  for (int i = 0; i < count; ++i)
    array.Add(Items<Type>::Make(i));
}

// The heap policy and the attached-buffer policy without a buffer follow the general rules.
template <class ArrayType> class AutoArrayGeneral : public ::testing::Test {};
using GeneralArrays = ::testing::Types<AutoArray<int32_t>, AutoArray<RefString>,
                                       StaticArrayAuto<int32_t>, StaticArrayAuto<RefString>>;
TYPED_TEST_SUITE(AutoArrayGeneral, GeneralArrays);

TYPED_TEST(AutoArrayGeneral, AddGrowsBy32BelowSixtyFourThenByHalf) {
  testkit::CountingAllocator counting;
  {
    TypeParam array;
    std::vector<int32_t> capacities = {array.Capacity()};
    for (int i = 0; i < 486; ++i) {
      EXPECT_EQ(array.Add(Items<std::remove_cvref_t<decltype(array[0])>>::Make(i)), i);
      if (array.Capacity() != capacities.back())
        capacities.push_back(array.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 32, 64, 96, 144, 216, 324, 486}));
    ASSERT_EQ(array.Size(), 486);
    std::vector<std::string> values = Values(array);
    for (int i = 0; i < 486; ++i)
      ASSERT_EQ(values[i], std::to_string(i));
  }
  // Relocation moved the items without copying them: every block made is freed exactly once.
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TYPED_TEST(AutoArrayGeneral, ResizeReserveAndReallocFollowTheirRules) {
  testkit::CountingAllocator counting;
  {
    TypeParam array;
    array.Resize(40);
    EXPECT_EQ(array.Size(), 40);
    EXPECT_EQ(array.Capacity(), 40 + 32 - 1);
    array.Resize(-5);
    EXPECT_EQ(array.Size(), 0);
    EXPECT_EQ(array.Capacity(), 71);

    struct Step {
      const char *name;
      int32_t realloc; // capacity set first
      int32_t minimum, proposal;
      int32_t capacity, count; // after Reserve
    } steps[] = {
        {"above the proposal shrinks", 30, 10, 20, 20, 20},
        {"within the bounds stays", 15, 10, 20, 15, 15},
        {"below the minimum grows", 5, 10, 20, 20, 5},
    };
    for (const Step &s : steps) {
      SCOPED_TRACE(s.name);
      array.Clear();
      array.Realloc(s.realloc);
      EXPECT_EQ(array.Capacity(), s.realloc);
      Fill(array, s.realloc);
      array.Reserve(s.minimum, s.proposal);
      EXPECT_EQ(array.Capacity(), s.capacity);
      EXPECT_EQ(array.Size(), s.count);
      std::vector<std::string> values = Values(array);
      for (int32_t i = 0; i < array.Size(); ++i)
        EXPECT_EQ(values[i], std::to_string(i));
    }
    // Append constructs a default item at the end.
    int32_t appended = array.Append();
    EXPECT_EQ(appended, 5);
    EXPECT_EQ(array.Size(), 6);
    array[appended] = Items<std::remove_cvref_t<decltype(array[0])>>::Make(99);
    EXPECT_EQ(Values(array).back(), "99");

    array.Realloc(0);
    EXPECT_EQ(array.Size(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(counting.LiveBlocks(), 0);
  }
}

TYPED_TEST(AutoArrayGeneral, DeleteChecksItsRangeAndMovesLaterItemsDown) {
  struct Case {
    const char *name;
    int count, index, n;
    std::vector<std::string> left;
    bool logged;
  } cases[] = {
      {"from an empty array", 0, 0, 1, {}, true},
      {"two of three", 3, 1, 2, Numbers({0}), false},
      {"the first", 3, 0, 1, Numbers({1, 2}), false},
      {"all", 3, 0, 3, {}, false},
      {"none", 3, 1, 0, Numbers({0, 1, 2}), false},
      {"negative index", 3, -1, 1, Numbers({0, 1, 2}), true},
      {"past the end", 3, 2, 2, Numbers({0, 1, 2}), true},
      {"negative number", 3, 2, -1, Numbers({0, 1, 2}), true},
      {"overflowing range", 3, 1, INT32_MAX, Numbers({0, 1, 2}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::CountingAllocator counting;
    {
      testkit::RecordingLog log;
      TypeParam array;
      Fill(array, c.count);
      int32_t capacity = array.Capacity();
      array.Delete(c.index, c.n);
      EXPECT_EQ(Values(array), c.left);
      EXPECT_EQ(array.Capacity(), capacity);
      std::vector<std::string> expected;
      if (c.logged)
        expected.push_back("Array index out of range");
      EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), expected);
      if (c.logged) {
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].format, "%s");
      }
    }
    EXPECT_EQ(counting.LiveBlocks(), 0);
  }
}

TEST(AutoArray, CopyOfFewerStringsReleasesTheRestAndKeepsTheCapacity) {
  RefString a("a"), b("b"), c("c");
  RefString old[5] = {RefString("v"), RefString("w"), RefString("x"), RefString("y"),
                      RefString("z")};
  AutoArray<RefString> array;
  for (const RefString &s : old)
    array.Add(s);
  EXPECT_EQ(old[4].GetRefCount(), 2);
  int32_t capacity = array.Capacity();

  RefString source[3] = {a, b, c};
  array.Copy(source, 3);
  EXPECT_EQ(Values(array), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(array.Capacity(), capacity);
  for (const RefString &s : old)
    EXPECT_EQ(s.GetRefCount(), 1);
  EXPECT_EQ(a.GetRefCount(), 3); // a, source[0], the array

  // A copy larger than the capacity reallocates to exactly its count.
  std::vector<RefString> many(40, a);
  array.Copy(many.data(), 40);
  EXPECT_EQ(array.Capacity(), 40);
  EXPECT_EQ(a.GetRefCount(), 2 + 40 + 40); // and `many`
  EXPECT_EQ(b.GetRefCount(), 2);

  AutoArray<RefString> copy(array);
  EXPECT_EQ(copy.Size(), 40);
  EXPECT_EQ(a.GetRefCount(), 2 + 40 + 80);
  copy = copy;
  EXPECT_EQ(a.GetRefCount(), 2 + 40 + 80);
}

TEST(AutoArray, AddingAnItemOfTheFullArrayItselfCopiesItFirst) {
  AutoArray<RefString> strings;
  Fill(strings, 32);
  ASSERT_EQ(strings.Size(), strings.Capacity());
  strings.Add(strings[5]);
  strings.Add(strings[32]);
  EXPECT_EQ(strings[32].Data(), std::string("5"));
  EXPECT_EQ(strings[33].Data(), std::string("5"));
  EXPECT_EQ(strings[5].GetRefCount(), 3);

  AutoArray<int32_t> numbers;
  Fill(numbers, 64);
  ASSERT_EQ(numbers.Size(), numbers.Capacity());
  numbers.Add(numbers[63]);
  EXPECT_EQ(numbers[64], 63);
  int32_t moved = numbers[10];
  numbers.Resize(96);
  numbers.Add(std::move(numbers[10]));
  EXPECT_EQ(numbers[96], moved);
}

TEST(AutoArray, MoveTakesTheHeapStorage) {
  AutoArray<RefString> a;
  Fill(a, 3);
  const RefString *data = a.Data();
  AutoArray<RefString> b;
  Fill(b, 2);
  b.Move(a);
  EXPECT_EQ(b.Data(), data);
  EXPECT_EQ(Values(b), Numbers({0, 1, 2}));
  EXPECT_EQ(b[0].GetRefCount(), 1);
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  AutoArray<RefString> c(std::move(b));
  EXPECT_EQ(c.Data(), data);
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(AutoArray, AttachedBufferIsUsedFirstAndFreedWhenTheItemsMoveToTheHeap) {
  testkit::CountingAllocator counting;
  alignas(int32_t) unsigned char buffer[128];
  StaticArrayAuto<int32_t> array;
  array.SetStorage(buffer, sizeof buffer);
  array.Realloc(1);
  EXPECT_EQ(array.Capacity(), 32);
  EXPECT_EQ(static_cast<void *>(array.Data()), buffer);
  EXPECT_TRUE(array.StorageInUse());
  Fill(array, 32);
  EXPECT_EQ(counting.Allocations(), 0);

  array.Add(32);
  EXPECT_EQ(counting.Allocations(), 1);
  EXPECT_EQ(counting.BytesAllocated(), 64 * 4);
  EXPECT_EQ(array.Capacity(), 64);
  EXPECT_FALSE(array.StorageInUse());
  EXPECT_NE(static_cast<void *>(array.Data()), buffer);
  for (int i = 0; i <= 32; ++i)
    ASSERT_EQ(array[i], i);

  // The buffer serves the next use.
  array.Clear();
  EXPECT_EQ(counting.LiveBlocks(), 0);
  array.Add(7);
  EXPECT_EQ(static_cast<void *>(array.Data()), buffer);
  EXPECT_EQ(array.Capacity(), 32);
  EXPECT_EQ(counting.Allocations(), 1);

  // Moving out of the buffer copies the items into the heap: the buffer stays with its owner.
  StaticArrayAuto<int32_t> other;
  other.Move(array);
  EXPECT_NE(static_cast<void *>(other.Data()), buffer);
  EXPECT_EQ(other[0], 7);
  EXPECT_FALSE(array.StorageInUse());

  // At the end of the buffer's scope the array forgets it.
  array.Add(1);
  array.ReleaseStorage();
  EXPECT_EQ(array.Data(), nullptr);
  array.Add(2);
  EXPECT_NE(static_cast<void *>(array.Data()), buffer);
  EXPECT_EQ(array.Capacity(), 32);
}

TEST(AutoArray, InlineBufferGrowsByHalfAndIsTakenAgainWhenSmallEnough) {
  testkit::CountingAllocator counting;
  using Local = AutoArray<RefString, MemAllocLocal<RefString, 32>>;
  {
    Local array;
    std::vector<int32_t> capacities = {array.Capacity()};
    for (int i = 0; i < 243; ++i) {
      array.Add(Items<RefString>::Make(i));
      if (array.Capacity() != capacities.back())
        capacities.push_back(array.Capacity());
      if (i == 31) {
        EXPECT_EQ(counting.Allocations(), 32); // the 32 texts only
      }
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 32, 48, 72, 108, 162, 243}));

    // Back within the inline buffer: the items move into it and the heap block is freed.
    array.Resize(3);
    array.Reserve(1, 20);
    EXPECT_EQ(array.Capacity(), 32);
    EXPECT_EQ(counting.LiveBlocks(), 3);
    // Within the inline buffer the capacity follows the request and nothing moves.
    const RefString *data = array.Data();
    array.Realloc(8);
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.Data(), data);
    EXPECT_EQ(Values(array), Numbers({0, 1, 2}));

    // A copy and a moved-to array use their own storage, never the other's inline buffer.
    Local copy(array);
    EXPECT_NE(copy.Data(), array.Data());
    EXPECT_EQ(array[0].GetRefCount(), 2);
    Local moved(std::move(copy));
    EXPECT_EQ(Values(moved), Numbers({0, 1, 2}));
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(array[0].GetRefCount(), 2);
    copy.Add(RefString("again"));
    EXPECT_EQ(copy.Capacity(), 32);

    AutoArray<int32_t, MemAllocLocal<int32_t, 4>> small;
    small.Resize(40);
    EXPECT_EQ(small.Capacity(), 40); // 40 + grow(0) - 1
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

// An item registered by its address, as a link is in its target's list: it must be rebuilt,
// never copied bitwise, when the array moves it.
class Registered {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::PerItem;
  static std::map<const Registered *, int> &Registry() {
    static std::map<const Registered *, int> registry;
    return registry;
  }
  Registered() : _value(-1) { Registry()[this] = _value; }
  explicit Registered(int value) : _value(value) { Registry()[this] = value; }
  Registered(const Registered &other) : Registered(other._value) {}
  Registered &operator=(const Registered &other) {
    _value = other._value;
    Registry()[this] = _value;
    return *this;
  }
  ~Registered() { Registry().erase(this); }
  int Value() const { return _value; }

private:
  int _value;
};

void ExpectRegistryMatches(const AutoArray<Registered> &array) {
  std::map<const Registered *, int> expected;
  for (int32_t i = 0; i < array.Size(); ++i)
    expected[&array[i]] = array[i].Value();
  EXPECT_EQ(Registered::Registry(), expected);
}

TEST(AutoArray, ItemsMarkedPerItemAreRebuiltWhenTheyMove) {
  {
    AutoArray<Registered> array;
    for (int i = 0; i < 32; ++i)
      array.Add(Registered(i));
    const Registered *before = array.Data();
    array.Add(Registered(32));
    EXPECT_NE(array.Data(), before);
    ExpectRegistryMatches(array);

    array.Delete(0, 1);
    EXPECT_EQ(array[0].Value(), 1);
    EXPECT_EQ(array[31].Value(), 32);
    ExpectRegistryMatches(array);
    array.Delete(5, 100);
    ExpectRegistryMatches(array);
    array.Realloc(4);
    ExpectRegistryMatches(array);
    array.Resize(6);
    EXPECT_EQ(array[5].Value(), -1);
    ExpectRegistryMatches(array);
  }
  EXPECT_TRUE(Registered::Registry().empty());
}

struct Plain {
  int32_t a, b;
};
struct Owner {
  RefString name;
};
static_assert(ItemRelocationTraits<Plain>::Kind == ItemRelocation::Bitwise);
static_assert(ItemRelocationTraits<RefString>::Kind == ItemRelocation::Bitwise);
static_assert(ItemRelocationTraits<Ref<RefCount>>::Kind == ItemRelocation::Bitwise);
static_assert(ItemRelocationTraits<SharedString>::Kind == ItemRelocation::Bitwise);
static_assert(ItemRelocationTraits<AutoArray<RefString>>::Kind == ItemRelocation::Bitwise);
// Not marked, or holding a buffer inside itself: such arrays do not compile.
static_assert(ItemRelocationTraits<Owner>::Kind == ItemRelocation::Forbidden);
static_assert(ItemRelocationTraits<std::string>::Kind == ItemRelocation::Forbidden);
static_assert(ItemRelocationTraits<AutoArray<int, MemAllocLocal<int, 4>>>::Kind ==
              ItemRelocation::Forbidden);

TEST(FindArray, FindsTheFirstEqualItemAndAddsOnlyNewOnes) {
  FindArray<int32_t> numbers;
  for (int32_t v : {5, 7, 5})
    numbers.Add(v);
  EXPECT_EQ(numbers.Find(5), 0);
  EXPECT_EQ(numbers.Find(7), 1);
  EXPECT_EQ(numbers.Find(9), -1);
  EXPECT_EQ(numbers.AddUnique(7), -1);
  EXPECT_EQ(numbers.AddUnique(9), 3);

  // Texts compare without regard to ASCII case only.
  FindArray<RefString> texts;
  texts.Add(RefString("Alpha"));
  texts.Add(RefString("\xC4ra"));
  EXPECT_EQ(texts.Find(RefString("ALPHA")), 0);
  EXPECT_EQ(texts.Find(RefString("\xE4RA")), -1);
  EXPECT_EQ(texts.AddUnique(RefString("alpha")), -1);
  EXPECT_EQ(texts.AddUnique(RefString()), 2);
  EXPECT_EQ(texts.Find(RefString("")), 2);
}

class Counted : public RefCount {};

TEST(RefArray, FindsItemsByTheObjectTheyHold) {
  Ref<Counted> a = new Counted, b = new Counted, c = new Counted;
  {
    RefArray<Counted> array;
    EXPECT_EQ(array.AddUnique(a), 0);
    EXPECT_EQ(array.AddUnique(b), 1);
    EXPECT_EQ(array.AddUnique(a), -1);
    EXPECT_EQ(a->RefCounter(), 2);
    EXPECT_EQ(array.FindKey(b.GetRef()), 1);
    EXPECT_EQ(array.Find(c), -1);
    EXPECT_TRUE(array.DeleteKey(a.GetRef()));
    EXPECT_FALSE(array.DeleteKey(c.GetRef()));
    EXPECT_EQ(a->RefCounter(), 1);
    EXPECT_EQ(array.Find(b), 0);
  }
  EXPECT_EQ(b->RefCounter(), 1);
}

TEST(BufferStatic, FirstUserBorrowsTheSharedBlockOthersUseTheHeap) {
  testkit::CountingAllocator counting;
  alignas(8) unsigned char block[1024];
  StaticStorage storage(block, sizeof block);
  BufferStatic first, second;
  first.Init();
  first.SetStorage(&storage);
  second.Init();
  second.SetStorage(&storage);

  first.Realloc(100);
  EXPECT_EQ(static_cast<void *>(first.Data()), block);
  EXPECT_EQ(first.Capacity(), 1024);
  EXPECT_TRUE(storage.InUse());
  first.Resize(10);
  first[9] = 0x5A;

  second.Realloc(100);
  EXPECT_NE(static_cast<void *>(second.Data()), block);
  EXPECT_EQ(second.Capacity(), 100);
  EXPECT_EQ(counting.Allocations(), 1);

  // Growing past the block moves the bytes to the heap and frees the block.
  first.Reserve(2000, 2000);
  EXPECT_FALSE(storage.InUse());
  EXPECT_EQ(first.Size(), 10);
  EXPECT_EQ(first[9], 0x5A);
  second.Clear();
  second.Reserve(1, 512);
  EXPECT_EQ(static_cast<void *>(second.Data()), block);
  second.Clear();
  EXPECT_FALSE(storage.InUse());

  // A buffer without a record is an ordinary heap buffer.
  BufferStatic plain;
  plain.Init();
  plain.Realloc(16);
  EXPECT_EQ(plain.Capacity(), 16);
  EXPECT_EQ(plain.GetStorage(), nullptr);
}

} // namespace
