#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/compare_functions.h"
#include "core/containers/dyn_cast.h"
#include "core/containers/enum_name_lookup.h"
#include "core/containers/find_array.h"
#include "core/containers/format_to_buffer.h"
#include "core/containers/qsort.h"
#include "core/containers/ref_array.h"
#include "core/containers/ref_array_find.h"
#include "core/containers/ref_string.h"
#include "testing/counting_allocator.h"

namespace {

TEST(FormatToBuffer, CutsAt254CharactersAndReturnsTheFullLength) {
  char buffer[FormatBufferSize + 16];
  memset(buffer, 'x', sizeof(buffer));
  const std::string text(300, 'a');
  EXPECT_EQ(FormatToBuffer(buffer, "%s", text.c_str()), 300);
  EXPECT_EQ(strlen(buffer), 254u);
  EXPECT_EQ(buffer[254], 0);
  // Nothing beyond the 255 bytes is touched.
  EXPECT_EQ(buffer[255], 'x');

  EXPECT_EQ(FormatToBuffer(buffer, "%d/%.3f", 42, 0.5), 8);
  EXPECT_STREQ(buffer, "42/0.500");
}

struct Pair {
  int32_t start;
  int32_t length;
};

TEST(CompareFirstInt, SortsPairsByTheirFirstWord) {
  Pair pairs[] = {{300, 5}, {100, 7}, {200, 9}};
  QSort(pairs, 3, CompareFirstInt<Pair>);
  EXPECT_EQ(pairs[0].start, 100);
  EXPECT_EQ(pairs[0].length, 7);
  EXPECT_EQ(pairs[1].start, 200);
  EXPECT_EQ(pairs[2].start, 300);
  EXPECT_EQ(pairs[2].length, 5);
}

TEST(CompareFirstInt, KeepsTheSignForValuesFarApart) {
  // A plain subtraction overflows here and would sort INT32_MIN after INT32_MAX.
  const Pair low{INT32_MIN, 0};
  const Pair high{INT32_MAX, 0};
  EXPECT_LT(CompareFirstInt(&low, &high), 0);
  EXPECT_GT(CompareFirstInt(&high, &low), 0);
  EXPECT_EQ(CompareFirstInt(&low, &low), 0);
}

TEST(CompareRefStrings, ComparesTextsWithNullAsEmpty) {
  RefString items[] = {RefString("beta"), RefString(), RefString("Alpha"), RefString("alpha")};
  QSort(items, 4, CompareRefStrings);
  EXPECT_STREQ(items[0].Data(), "");
  EXPECT_STREQ(items[1].Data(), "Alpha");
  EXPECT_STREQ(items[2].Data(), "alpha");
  EXPECT_STREQ(items[3].Data(), "beta");
  // Every reference survived the swaps.
  EXPECT_EQ(items[1].GetRefCount(), 1);
}

enum class Fruit { Apple = 1, Pear = 2, Plum = 3, Cherry = 7 };

const EnumName FruitNames[] = {
    {1, "apple"}, {2, "pear"}, {2, "pear again"}, {3, "plum"}, {7, ""}, {7, "cherry"}, {0, nullptr},
};

const EnumName *EnumNameRows(Fruit) { return FruitNames; }

TEST(GetEnumName, FirstRowOfTheValueElseError) {
  struct Case {
    Fruit value;
    const char *name;
  } cases[] = {
      {Fruit::Apple, "apple"},
      // A value listed twice gives the first row.
      {Fruit::Pear, "pear"},
      {Fruit::Plum, "plum"},
      // Rows after the first empty name are not part of the table.
      {Fruit::Cherry, "ERROR"},
      {static_cast<Fruit>(99), "ERROR"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    EXPECT_STREQ(GetEnumName(c.value), c.name);
  }
  // The table lookup of the enumerations module keeps answering "" for a missing value.
  EXPECT_STREQ(GetEnumName(FruitNames, 99), "");
}

// A toy hierarchy answering IsKindOf with class tokens.
struct Base {
  static const ClassToken Token;
  virtual ~Base() = default;
  virtual bool IsKindOf(const ClassToken *token) const { return token == &Token; }
};
struct Middle : Base {
  static const ClassToken Token;
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || Base::IsKindOf(token);
  }
};
struct Leaf : Middle {
  static const ClassToken Token;
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || Middle::IsKindOf(token);
  }
};
struct Other : Base {
  static const ClassToken Token;
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || Base::IsKindOf(token);
  }
};
const ClassToken Base::Token{"Base"};
const ClassToken Middle::Token{"Middle"};
const ClassToken Leaf::Token{"Leaf"};
const ClassToken Other::Token{"Other"};

TEST(DynCast, AcceptsTheObjectsOwnClassAndItsBases) {
  Leaf leaf;
  Base *asBase = &leaf;
  EXPECT_EQ(DynCast<Leaf>(asBase), &leaf);
  EXPECT_EQ(DynCast<Middle>(asBase), static_cast<Middle *>(&leaf));
  EXPECT_EQ(DynCast<Base>(asBase), asBase);
  EXPECT_EQ(DynCast<Other>(asBase), nullptr);

  Middle middle;
  EXPECT_EQ(DynCast<Leaf>(static_cast<Base *>(&middle)), nullptr);

  const Base *constBase = &leaf;
  const Leaf *constLeaf = DynCast<Leaf>(constBase);
  EXPECT_EQ(constLeaf, &leaf);

  Base *none = nullptr;
  EXPECT_EQ(DynCast<Leaf>(none), nullptr);
}

struct Counted : RefCount {
  explicit Counted(const char *name) : className(name) {}
  const char *GetClassName() const { return className; }
  const char *className;
};

TEST(FindArray, FindsValuesAndReferencesByIdentity) {
  FindArray<int32_t> empty;
  EXPECT_EQ(empty.Find(0), -1);

  FindArray<int32_t> numbers;
  for (int32_t value : {5, 7, 5})
    numbers.Add(value);
  EXPECT_EQ(numbers.Find(5), 0);
  EXPECT_EQ(numbers.Find(7), 1);
  EXPECT_EQ(numbers.Find(6), -1);

  Ref<Counted> a = new Counted("CarX");
  Ref<Counted> twin = new Counted("CarX");
  RefArray<Counted> refs;
  refs.Add(a);
  EXPECT_EQ(refs.Find(a), 0);
  // Another object of equal content is another item.
  EXPECT_EQ(refs.Find(twin), -1);
}

TEST(FindByClassName, FirstNonNullItemOfTheNameIgnoringCase) {
  RefArray<Counted> types;
  EXPECT_EQ(FindByClassName(types, "Tank"), nullptr);
  Ref<Counted> unnamed = new Counted(nullptr);
  Ref<Counted> tank = new Counted("Tank");
  Ref<Counted> tank2 = new Counted("TANK");
  types.Add(Ref<Counted>());
  types.Add(unnamed);
  types.Add(tank);
  types.Add(tank2);
  EXPECT_EQ(FindByClassName(types, "tank"), tank.GetRef());
  // A missing class name reads as the empty text.
  EXPECT_EQ(FindByClassName(types, ""), unnamed.GetRef());
  EXPECT_EQ(FindByClassName(types, "Truck"), nullptr);
}

TEST(GlobalNew, DoesNotGoThroughAnAllocatorInstalledForTests) {
  // The C++ library's blocks stay out of a counting allocator installed for a while, and the
  // allocator's own bookkeeping (which uses the C++ library) does not re-enter it.
  testkit::CountingAllocator counting;
  auto *numbers = new std::vector<int>(1000, 7);
  std::string text(500, 'x');
  text += text;
  delete numbers;
  RefString counted("counted");
  EXPECT_EQ(counting.Allocations(), 1);
}

} // namespace
