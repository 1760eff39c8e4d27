// CRC32Update against zlib's crc32 over datagram sizes and one large buffer.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include <zlib.h>

#include "core/platform/crc32.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t size) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 random(1);
  for (auto &b : bytes)
    b = static_cast<unsigned char>(random());
  return bytes;
}

void BM_CRC32Update_Buffer(benchmark::State &state) {
  auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(CRC32Update(0, bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32_Buffer(benchmark::State &state) {
  auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CRC32Update_Buffer)->Arg(64)->Arg(512)->Arg(1500)->Arg(64 << 20);
BENCHMARK(BM_ZlibCrc32_Buffer)->Arg(64)->Arg(512)->Arg(1500)->Arg(64 << 20);

} // namespace
