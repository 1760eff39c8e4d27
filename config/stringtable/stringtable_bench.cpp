// Looking keys up through the prioritised contexts: `LocalizeString` over "Mission", "Campaign"
// and "Global" with 50,000 keys each, against the same three levels held in
// std::unordered_map<std::string, RefString> with ASCII case-folding hash and equality. The
// lookups hit all three levels evenly, a quarter of them written in lower case.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/stringtable/stringtable.h"
#include "core/containers/core_statics.h"

namespace {

constexpr int KeysPerContext = 50'000;
constexpr int LookupCount = 100'000;

struct Level {
  const char *name;
  float priority;
  const char *prefix;
};
// Highest priority first, as the lookups walk them.
constexpr Level Levels[] = {
    {"Mission", 2, "STR_MISSION_"}, {"Campaign", 1, "STR_CAMPAIGN_"}, {"Global", 0, "STR_"}};

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct FoldedHash {
  size_t operator()(const std::string &text) const {
    size_t h = 0;
    for (char c : text)
      h = h * 33 + static_cast<uint8_t>(FoldChar(c));
    return h;
  }
};
struct FoldedEqual {
  bool operator()(const std::string &a, const std::string &b) const {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (FoldChar(a[i]) != FoldChar(b[i]))
        return false;
    return true;
  }
};
using ReferenceLevel = std::unordered_map<std::string, RefString, FoldedHash, FoldedEqual>;

std::string KeyName(int level, int index) {
  // Keys of the lower levels repeat under the higher ones now and then (a mission overriding a
  // global text), so some lookups stop early on a key that exists further down as well.
  if (level < 2 && index % 10 == 0)
    return Levels[2].prefix + std::to_string(index);
  return Levels[level].prefix + std::to_string(index);
}

struct Fixture {
  std::vector<ReferenceLevel> reference;
  std::vector<std::string> lookups;
};

const Fixture &Data() {
  static const Fixture fixture = [] {
    InitCoreStatics();
    Fixture f;
    ClearStringtables();
    f.reference.resize(3);
    for (int level = 0; level < 3; ++level) {
      StringtableContext &context =
          FindOrCreateStringtableContext(Levels[level].name, Levels[level].priority, true);
      for (int i = 0; i < KeysPerContext; ++i) {
        const std::string key = KeyName(level, i);
        const RefString text((std::string(Levels[level].name) + " text " + key).c_str());
        AddStringtableItem(context, key.c_str(), text);
        f.reference[size_t(level)].emplace(key, text);
      }
    }
    std::mt19937 random(0x57a7ab1eu);
    for (int i = 0; i < LookupCount; ++i) {
      std::string key = KeyName(int(random() % 3), int(random() % KeysPerContext));
      if (random() % 4 == 0)
        for (char &c : key)
          c = FoldChar(c);
      f.lookups.push_back(key);
    }
    return f;
  }();
  return fixture;
}

RefString ReferenceLookup(const std::vector<ReferenceLevel> &levels, const std::string &key) {
  for (const ReferenceLevel &level : levels) {
    auto found = level.find(key);
    if (found != level.end())
      return found->second;
  }
  return RefString();
}

void BM_LocalizeString(benchmark::State &state) {
  const Fixture &data = Data();
  // Both sides must give the same texts, or the comparison means nothing.
  for (const std::string &key : data.lookups) {
    const RefString text = LocalizeString(key.c_str());
    const RefString expected = ReferenceLookup(data.reference, key);
    if (text.IsNull() || expected.IsNull() || strcmp(text.Data(), expected.Data()) != 0) {
      state.SkipWithError("the lookups disagree");
      return;
    }
  }
  for (auto _ : state) {
    int64_t length = 0;
    for (const std::string &key : data.lookups)
      length += LocalizeString(key.c_str()).GetLength();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}
BENCHMARK(BM_LocalizeString)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapFolded_Localize(benchmark::State &state) {
  const Fixture &data = Data();
  for (auto _ : state) {
    int64_t length = 0;
    for (const std::string &key : data.lookups)
      length += ReferenceLookup(data.reference, key).GetLength();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}
BENCHMARK(BM_StdUnorderedMapFolded_Localize)->Unit(benchmark::kMillisecond);

} // namespace
