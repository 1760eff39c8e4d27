// Loading the benchmark world (version 24, 256 x 256 squares, a 1024 x 1024 terrain, 100,000
// objects) against the least any loader does: the same file read through a stream in 64 KiB
// reads with its compressed blocks decoded. The file server's cache is made anew before each
// iteration; the file stays in the page cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/core_statics.h"
#include "engine/engine.h"
#include "files/banks/bank_pointer.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/grid/quad_tree_grid.h"
#include "landscape/landscape.h"
#include "landscape/world_load_test_support.h"

#ifndef BENCH_WORLD_FILE
#define BENCH_WORLD_FILE "bench_1024.wrp"
#endif

namespace {

worldload::Environment &Env() {
  static bool statics = (InitCoreStatics(), true);
  (void)statics;
  static worldload::Environment environment;
  return environment;
}

// The file's sections in order, every compressed block decoded into memory and dropped.
void ReadFloor(const char *name) {
  QIFStreamB in;
  in.Open(name);
  SerializeBinStream s(&in);
  s.SetUseLZO(true);
  const int32_t magic = s.LoadInt(), version = s.LoadInt();
  const int32_t lx = s.LoadInt(), lz = s.LoadInt(), tx = s.LoadInt(), tz = s.LoadInt();
  float grid = 0;
  s.TransferValue(grid);
  benchmark::DoNotOptimize(magic + version + lz + tz);
  QuadTreeGrid<uint16_t, QuadPacking::Pair> words(lx, lx, 0), textures(lx, lx, 0);
  QuadTreeGrid<uint8_t, QuadPacking::Quad> layers(lx, lx, 0);
  words.SerializeBin(s);
  layers.SerializeBin(s);
  const int32_t mounts = s.LoadInt();
  in.Skip(mounts * 12);
  textures.SerializeBin(s);
  std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(tx) * size_t(tx) * 4]);
  s.TransferBinary(block.get(), tx * tx, true);
  s.TransferBinary(block.get(), tx * tx, true);
  s.TransferBinary(block.get(), tx * tx * 4, true);
  benchmark::DoNotOptimize(block[0]);
  // The rest in 64 KiB reads.
  std::unique_ptr<char[]> buffer(new char[65536]);
  while (in.Read(buffer.get(), 65536) == 65536) {
  }
  benchmark::DoNotOptimize(buffer[0]);
}

void BM_Landscape_LoadWorld(benchmark::State &state) {
  Env();
  Landscape landscape(GEngine, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    {
      FileServerST server;
      InstalledTestServer installed(server);
      state.ResumeTiming();
      const int32_t code = landscape.LoadWorld(BENCH_WORLD_FILE, Env().Tiny());
      if (code != 0)
        state.SkipWithError("the benchmark world did not load");
      state.PauseTiming();
      // The world file is closed before its server goes.
      landscape.LoadWorld("", Env().Tiny());
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Landscape_LoadWorld)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WorldFileFloor(benchmark::State &state) {
  Env();
  for (auto _ : state) {
    state.PauseTiming();
    {
      FileServerST server;
      InstalledTestServer installed(server);
      state.ResumeTiming();
      ReadFloor(BENCH_WORLD_FILE);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorldFileFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
