#include "settings/mod_lists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"

namespace {

// Records each piece ("(null)" for the null string) and stops at the piece named `stopAt`.
struct Walk {
  std::vector<std::string> pieces;
  std::string stopAt = "-";

  static bool Visit(const RefString &piece, void *context) {
    Walk *walk = static_cast<Walk *>(context);
    walk->pieces.push_back(piece.IsNull() ? "(null)" : piece.Data());
    return piece.NotNull() && walk->stopAt == piece.Data();
  }
};

TEST(ForEachListItem, SplitsAtEverySemicolon) {
  struct Case {
    const char *text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a;;b", {"a", "(null)", "b"}}, {"", {"(null)"}},
      {"single", {"single"}},         {"a;", {"a", "(null)"}},
      {";", {"(null)", "(null)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Walk walk;
    EXPECT_FALSE(ForEachListItem(RefString(c.text), Walk::Visit, &walk));
    EXPECT_EQ(walk.pieces, c.pieces);
  }
}

TEST(ForEachListItem, StopsAtTheFirstTrue) {
  Walk walk;
  walk.stopAt = "b";
  EXPECT_TRUE(ForEachListItem(RefString("a;b;c"), Walk::Visit, &walk));
  EXPECT_EQ(walk.pieces, (std::vector<std::string>{"a", "b"}));
}

class ModSearchList : public testing::Test {
protected:
  ~ModSearchList() override { SetModSearchList(RefString("Qz;Expansion")); }
};

TEST_F(ModSearchList, DefaultListThenTheBaseFolder) {
  EXPECT_STREQ(GetModSearchList().Data(), "Qz;Expansion");
  Walk walk;
  EXPECT_FALSE(ForEachModPath(Walk::Visit, &walk));
  EXPECT_EQ(walk.pieces, (std::vector<std::string>{"Qz", "Expansion", "(null)"}));
}

TEST_F(ModSearchList, EmptyListVisitsOnlyTheBaseFolder) {
  SetModSearchList(RefString());
  Walk walk;
  EXPECT_FALSE(ForEachModPath(Walk::Visit, &walk));
  EXPECT_EQ(walk.pieces, (std::vector<std::string>{"(null)"}));
}

TEST_F(ModSearchList, TrueFromAFolderOrTheBase) {
  SetModSearchList(RefString("a;b"));
  Walk walk;
  walk.stopAt = "a";
  EXPECT_TRUE(ForEachModPath(Walk::Visit, &walk));
  EXPECT_EQ(walk.pieces, (std::vector<std::string>{"a"}));

  bool sawBase = false;
  auto trueAtBase = [](const RefString &piece, void *context) {
    if (piece.IsNull())
      *static_cast<bool *>(context) = true;
    return piece.IsNull();
  };
  EXPECT_TRUE(ForEachModPath(trueAtBase, &sawBase));
  EXPECT_TRUE(sawBase);
}

// The mods are opaque here: the records are ints seen through the access calls.
int Mods[3] = {10, 20, 30};
int ModCount = 0;
int CountMods() { return ModCount; }
const ModInfo *ModAt(int i) { return reinterpret_cast<const ModInfo *>(&Mods[i]); }

struct ModWalk {
  std::vector<int> seen; // -1 for the final null
  int stopAt = -2;
  static bool Visit(const ModInfo *mod, void *context) {
    ModWalk *walk = static_cast<ModWalk *>(context);
    int value = mod != nullptr ? *reinterpret_cast<const int *>(mod) : -1;
    walk->seen.push_back(value);
    return value == walk->stopAt;
  }
};

TEST(ForEachMod, EachModThenNull) {
  ModWalk none;
  EXPECT_FALSE(ForEachMod(ModWalk::Visit, &none));
  EXPECT_EQ(none.seen, (std::vector<int>{-1}));

  SetLoadedModListAccess(CountMods, ModAt);
  ModCount = 3;
  ModWalk all;
  EXPECT_FALSE(ForEachMod(ModWalk::Visit, &all));
  EXPECT_EQ(all.seen, (std::vector<int>{10, 20, 30, -1}));
  ModWalk stop;
  stop.stopAt = 20;
  EXPECT_TRUE(ForEachMod(ModWalk::Visit, &stop));
  EXPECT_EQ(stop.seen, (std::vector<int>{10, 20}));
  ModWalk atNull;
  atNull.stopAt = -1;
  EXPECT_TRUE(ForEachMod(ModWalk::Visit, &atNull));
  SetLoadedModListAccess(nullptr, nullptr);
}

} // namespace
