// SHA-1 throughput against libgcrypt's SHA-1 over the same buffers.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdint>
#include <vector>

#include "files/signatures/sha1.h"

namespace {

std::vector<uint8_t> Buffer(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (uint8_t &b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  return bytes;
}

void BM_sha1wrapper_Input(benchmark::State &state) {
  const std::vector<uint8_t> bytes = Buffer(size_t(state.range(0)));
  Ref<sha1wrapper> hash = new sha1wrapper();
  uint8_t digest[Sha1DigestSize];
  for (auto _ : state) {
    hash->Reset();
    hash->Input(bytes.data(), int32_t(bytes.size()));
    hash->Result(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_sha1wrapper_Input)->Range(64, 1 << 20);

void BM_Libgcrypt_Sha1(benchmark::State &state) {
  gcry_check_version(nullptr);
  const std::vector<uint8_t> bytes = Buffer(size_t(state.range(0)));
  uint8_t digest[20];
  for (auto _ : state) {
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Libgcrypt_Sha1)->Range(64, 1 << 20);

} // namespace
