// MatchWildcard against fnmatch (FNM_CASEFOLD) on typical name filters, and the many-star
// worst case.
#include <benchmark/benchmark.h>

#include <fnmatch.h>
#include <string>

#include "core/platform/wildcard.h"

namespace {

struct NameCase {
  const char *text;
  const char *pattern;
};

const NameCase TypicalNames[] = {
    {"addons\\weapons.pbo", "*.pbo"},
    {"Missions\\Coop01.Island\\mission.sqm", "missions\\*\\mission.sqm"},
    {"config.bin", "*.cpp"},
    {"dta\\product.bin", "dta\\*.b?n"},
    {"PlayerName_123", "player*"},
    {"data\\textures\\ground_co.paa", "*\\textures\\*_co.paa"},
    {"readme.txt", "*.txt"},
    {"keys\\server.zvkey", "*.ZVKEY"},
};

void BM_MatchWildcard_TypicalNames(benchmark::State &state) {
  for (auto _ : state)
    for (const NameCase &c : TypicalNames)
      benchmark::DoNotOptimize(MatchWildcard(c.text, c.pattern));
  state.SetItemsProcessed(int64_t(state.iterations()) * std::size(TypicalNames));
}

void BM_Fnmatch_TypicalNames(benchmark::State &state) {
  for (auto _ : state)
    for (const NameCase &c : TypicalNames)
      benchmark::DoNotOptimize(fnmatch(c.pattern, c.text, FNM_CASEFOLD | FNM_NOESCAPE));
  state.SetItemsProcessed(int64_t(state.iterations()) * std::size(TypicalNames));
}

void BM_MatchWildcard_WorstCase(benchmark::State &state) {
  std::string text(4096, 'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(MatchWildcard(text.c_str(), "*a*a*a*a*b"));
}

BENCHMARK(BM_MatchWildcard_TypicalNames);
BENCHMARK(BM_Fnmatch_TypicalNames);
BENCHMARK(BM_MatchWildcard_WorstCase)->Unit(benchmark::kMicrosecond);

} // namespace
