// Speed of the texture bank's two hot look-ups, each beside its reference in the same binary:
// loading a live texture by its shared name against a standard hash map keyed by the same
// interned name pointers (bare, and handing out a counted reference as the bank does), and
// finding the ground surface of a texture name against the same
// search through POSIX fnmatch.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/containers/core_statics.h"
#include "engine/engine_dummy.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"

namespace {

constexpr int32_t LiveTextures = 10000;
constexpr int32_t Surfaces = 200;
constexpr int32_t TextureNames = 1000;

void EnsureCore() {
  static bool ready = false;
  if (!ready) {
    InitCoreStatics();
    InitConfigStatics();
    InitGlobalConfig();
    ready = true;
  }
}

// The server's engine with 10,000 live textures, and their names in a shuffled order.
struct LiveBank {
  LiveBank() {
    EnsureCore();
    GEngine = &engine;
    char text[64];
    for (int32_t i = 0; i < LiveTextures; ++i) {
      snprintf(text, sizeof(text), "data\\objects\\texture_%05d_co.paa", i);
      names.emplace_back(text);
      textures.push_back(engine.TextBank()->Load(names.back()));
    }
    order.resize(size_t(LiveTextures));
    for (int32_t i = 0; i < LiveTextures; ++i)
      order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(69));
  }

  EngineDummy engine;
  std::vector<SharedString> names;
  std::vector<Ref<Texture>> textures;
  std::vector<int32_t> order;
};

LiveBank &Live() {
  static LiveBank *bank = new LiveBank;
  return *bank;
}

void BM_TextBankDummy_LoadHit(benchmark::State &state) {
  LiveBank &live = Live();
  AbstractTextBank *bank = live.engine.TextBank();
  for (auto _ : state) {
    for (int32_t i : live.order) {
      Ref<Texture> texture = bank->Load(live.names[size_t(i)]);
      benchmark::DoNotOptimize(texture.GetRef());
    }
  }
  state.SetItemsProcessed(state.iterations() * LiveTextures);
}
BENCHMARK(BM_TextBankDummy_LoadHit);

void BM_UnorderedMap_LoadHit(benchmark::State &state) {
  LiveBank &live = Live();
  std::unordered_map<const void *, Texture *> map;
  for (int32_t i = 0; i < LiveTextures; ++i)
    map[live.names[size_t(i)].GetRefString().GetBlock()] = live.textures[size_t(i)].GetRef();
  for (auto _ : state) {
    for (int32_t i : live.order) {
      auto found = map.find(live.names[size_t(i)].GetRefString().GetBlock());
      benchmark::DoNotOptimize(found->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * LiveTextures);
}
BENCHMARK(BM_UnorderedMap_LoadHit);

// The same map handing out a counted reference, as `Load` does: the two locked count operations
// on the texture are most of the bank's time.
void BM_UnorderedMapCounted_LoadHit(benchmark::State &state) {
  LiveBank &live = Live();
  std::unordered_map<const void *, Texture *> map;
  for (int32_t i = 0; i < LiveTextures; ++i)
    map[live.names[size_t(i)].GetRefString().GetBlock()] = live.textures[size_t(i)].GetRef();
  for (auto _ : state) {
    for (int32_t i : live.order) {
      Ref<Texture> texture(map.find(live.names[size_t(i)].GetRefString().GetBlock())->second);
      benchmark::DoNotOptimize(texture.GetRef());
    }
  }
  state.SetItemsProcessed(state.iterations() * LiveTextures);
}
BENCHMARK(BM_UnorderedMapCounted_LoadHit);

// 200 surfaces, alternately with a pattern and with a files value, the last one the default;
// 1,000 texture names, a quarter of which match no surface.
struct SurfaceSet {
  SurfaceSet() {
    EnsureCore();
    std::string text = "class CfgSurfaces {\n";
    char line[256];
    for (int32_t i = 0; i < Surfaces; ++i) {
      const char *keys = i + 1 == Surfaces ? "files = \"default\";"
                         : i % 2 == 0      ? "pattern = \"*\\\\kind%03d_*\";"
                         : i % 4 == 1      ? "files = \"kind%03d_*\";"
                                           : "files = \"kind%03d_co??????\";";
      char key[64];
      snprintf(key, sizeof(key), keys, i);
      snprintf(line, sizeof(line),
               "class S%03d { rough = 0; dust = 0; soundEnviron = \"grass\"; impact = \"x\"; "
               "isWater = 0; %s };\n",
               i, key);
      text += line;
    }
    text += "};\n";
    QIStrStream in(text.data(), int(text.size()));
    ParamFileParseStream(GlobalConfig(), in, ParamParseOptions());
    bank.LoadSurfaces();
    for (int32_t i = 0; i < TextureNames; ++i) {
      snprintf(line, sizeof(line), "data\\objects\\kind%03d_co.paa", (i * 7) % (Surfaces + 66));
      names.emplace_back(line);
    }
    for (int32_t i = 0; i < bank.SurfaceCount(); ++i) {
      patterns.emplace_back(bank.GetSurface(i)->GetPattern().Data());
      files.emplace_back(bank.GetSurface(i)->GetFiles().Data());
    }
  }

  // The same search with fnmatch: patterns case-insensitive on the whole name, files values
  // case-sensitive on the base name, then the files value that matches "default".
  int32_t Reference(const char *name) const {
    for (size_t i = 0; i < patterns.size(); ++i)
      if (!patterns[i].empty() &&
          fnmatch(patterns[i].c_str(), name, FNM_CASEFOLD | FNM_NOESCAPE) == 0)
        return int32_t(i);
    const char *slash = strrchr(name, '\\');
    const char *file = slash != nullptr ? slash + 1 : name;
    const char *dot = strrchr(file, '.');
    const std::string base(file, dot != nullptr ? size_t(dot - file) : strlen(file));
    for (size_t i = 0; i < files.size(); ++i)
      if (!files[i].empty() && MatchFiles(base, files[i]))
        return int32_t(i);
    for (size_t i = 0; i < files.size(); ++i)
      if (!files[i].empty() && MatchFiles("default", files[i]))
        return int32_t(i);
    return -1;
  }

  // fnmatch, or six trailing '?' beyond a base of at most 255 characters that matches the rest.
  static bool MatchFiles(const std::string &base, const std::string &files) {
    if (fnmatch(files.c_str(), base.c_str(), FNM_NOESCAPE) == 0)
      return true;
    if (files.size() != base.size() + 6 || base.size() > 255 ||
        files.compare(base.size(), 6, "??????") != 0)
      return false;
    return fnmatch(files.substr(0, base.size()).c_str(), base.c_str(), FNM_NOESCAPE) == 0;
  }

  // Whether both searches give every name the same surface.
  bool Agree() const {
    for (const std::string &name : names) {
      const int32_t reference = Reference(name.c_str());
      const SurfaceInfo *expected = reference < 0 ? EmptySurface() : bank.GetSurface(reference);
      if (bank.FindSurface(name.c_str()) != expected)
        return false;
    }
    return true;
  }

  TextBankDummy bank;
  std::vector<std::string> names;
  std::vector<std::string> patterns;
  std::vector<std::string> files;
};

SurfaceSet &Set() {
  static SurfaceSet *set = new SurfaceSet;
  return *set;
}

void BM_FindSurface(benchmark::State &state) {
  SurfaceSet &set = Set();
  if (!set.Agree())
    state.SkipWithError("the reference search finds other surfaces");
  for (auto _ : state)
    for (const std::string &name : set.names)
      benchmark::DoNotOptimize(set.bank.FindSurface(name.c_str()));
  state.SetItemsProcessed(state.iterations() * TextureNames);
}
BENCHMARK(BM_FindSurface);

void BM_FnmatchReference_FindSurface(benchmark::State &state) {
  SurfaceSet &set = Set();
  for (auto _ : state)
    for (const std::string &name : set.names)
      benchmark::DoNotOptimize(set.Reference(name.c_str()));
  state.SetItemsProcessed(state.iterations() * TextureNames);
}
BENCHMARK(BM_FnmatchReference_FindSurface);

} // namespace
