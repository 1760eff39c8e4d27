// Check-sum throughput of the configuration CRC (CRC-32/BZIP2, one table lookup per byte)
// against Boost.CRC's table-driven crc_optimal with the same parameters; both results are
// compared before timing.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include "config/sum_calculator.h"

namespace {

using BoostBzip2 = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, false>;

std::vector<uint8_t> Data(int64_t size) {
  std::mt19937 random(5);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  for (uint8_t &byte : data)
    byte = uint8_t(random());
  return data;
}

void BM_CRCSumCalculator_Add(benchmark::State &state) {
  const std::vector<uint8_t> data = Data(state.range(0));
  CRCSumCalculator crc;
  BoostBzip2 reference;
  reference.process_bytes(data.data(), data.size());
  crc.Reset();
  crc.Add(data.data(), int32_t(data.size()));
  if (uint32_t(crc.GetResult()) != reference.checksum()) {
    state.SkipWithError("results differ from Boost.CRC");
    return;
  }
  for (auto _ : state) {
    crc.Reset();
    crc.Add(data.data(), int32_t(data.size()));
    benchmark::DoNotOptimize(crc.GetResult());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BoostCrcOptimal_ProcessBytes(benchmark::State &state) {
  const std::vector<uint8_t> data = Data(state.range(0));
  for (auto _ : state) {
    BoostBzip2 crc;
    crc.process_bytes(data.data(), data.size());
    benchmark::DoNotOptimize(crc.checksum());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CRCSumCalculator_Add)->Range(64, 1 << 16);
BENCHMARK(BM_BoostCrcOptimal_ProcessBytes)->Range(64, 1 << 16);

} // namespace
