// Speed of the texture level decoder and of the header lookup by name, each beside its
// reference in the same binary: the bank format's decoder of the same items, and a standard
// hash map with the same lower-casing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/core_statics.h"
#include "engine/texture/lzw_decode.h"
#include "engine/texture/texture_headers.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"

namespace {

constexpr int32_t Width = 256;
constexpr int32_t Height = 512;
constexpr int32_t PixelBytes = Width * Height * 2; // 256 KiB of 16-bit pixels

void EnsureCore() {
  static bool ready = false;
  if (!ready) {
    InitCoreStatics();
    ready = true;
  }
}

// Smooth 16-bit pixels with some noise, as a texture level holds.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> pixels(PixelBytes);
  std::mt19937 random(68);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      const uint16_t value =
          uint16_t(((x / 8) << 10) | ((y / 16) << 5) | ((random() % 4 == 0) ? random() % 32 : 7));
      pixels[size_t(y * Width + x) * 2] = uint8_t(value);
      pixels[size_t(y * Width + x) * 2 + 1] = uint8_t(value >> 8);
    }
  return pixels;
}

// The packed items; with signed, the trailing sum is rewritten as the texture variant's.
std::string Packed(bool signedSum) {
  EnsureCore();
  const std::vector<uint8_t> pixels = Pixels();
  auto work = std::make_unique<LzssEncodeWork>();
  QOStrStream out;
  LzssEncodeMemory(*work, out, pixels.data(), int32_t(pixels.size()));
  std::string packed(out.GetData(), size_t(out.GetLength()));
  if (signedSum) {
    uint32_t sum = 0;
    for (uint8_t c : pixels)
      sum += uint32_t(int32_t(int8_t(c)));
    for (int k = 0; k < 4; ++k)
      packed[packed.size() - 4 + size_t(k)] = char(sum >> (8 * k));
  }
  return packed;
}

void BM_DecodeLzw(benchmark::State &state) {
  const std::string packed = Packed(true);
  std::vector<uint8_t> out(PixelBytes);
  for (auto _ : state) {
    QIStrStream in(packed.data(), int(packed.size()));
    if (DecodeLzw(in, out.data(), PixelBytes, Width * 2, Width * 2, nullptr) != 0)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes);
}

void BM_LzssDecodeToMemory_Reference(benchmark::State &state) {
  const std::string packed = Packed(false);
  std::vector<uint8_t> out(PixelBytes);
  uint8_t ring[LzssRingSize];
  for (auto _ : state) {
    QIStrStream in(packed.data(), int(packed.size()));
    if (!LzssDecodeToMemory(ring, out.data(), PixelBytes, in))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes);
}

constexpr int32_t HeaderCount = 20000;
constexpr int32_t LookupCount = 1024;

std::string HeaderName(int32_t i) {
  char name[64];
  snprintf(name, sizeof(name), "data\\vehicles\\tex_%05d_co.paa", int(i));
  return name;
}

// Names as scripts and configurations write them: mixed case.
std::vector<std::string> MixedCaseLookups() {
  std::vector<std::string> names;
  std::mt19937 random(20000);
  for (int32_t i = 0; i < LookupCount; ++i) {
    std::string name = HeaderName(int32_t(random() % HeaderCount));
    for (char &c : name)
      if (c >= 'a' && c <= 'z' && random() % 3 == 0)
        c = char(c - 'a' + 'A');
    names.push_back(name);
  }
  return names;
}

void BM_TextureHeaderFindNormalized(benchmark::State &state) {
  EnsureCore();
  TextureHeaderManager manager;
  for (int32_t i = 0; i < HeaderCount; ++i) {
    TextureHeader header;
    header.state.name = RefString(HeaderName(i).c_str());
    header.valid = true;
    manager.Insert(header);
  }
  const std::vector<std::string> names = MixedCaseLookups();
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string &name : names)
      found += manager.FindNormalized(name.c_str()) != nullptr;
  if (found != int64_t(state.iterations()) * LookupCount)
    state.SkipWithError("lookup missed");
  state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}

void BM_UnorderedMapLowerCase_Reference(benchmark::State &state) {
  std::unordered_map<std::string, int> table;
  for (int32_t i = 0; i < HeaderCount; ++i)
    table.emplace(HeaderName(i), i);
  const std::vector<std::string> names = MixedCaseLookups();
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string &name : names) {
      std::string lower(name);
      for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
          c = char(c - 'A' + 'a');
      found += table.find(lower) != table.end();
    }
  if (found != int64_t(state.iterations()) * LookupCount)
    state.SkipWithError("lookup missed");
  state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}

} // namespace

BENCHMARK(BM_DecodeLzw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzssDecodeToMemory_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureHeaderFindNormalized)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLowerCase_Reference)->Unit(benchmark::kMicrosecond);
