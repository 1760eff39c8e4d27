// The level-2 content hash of a 16 MiB bank of 64 entries (every slice of `IntegrityCheck`, read
// through the bank's file buffer in blocks) side by side with libgcrypt's SHA-1 of the same
// data. Both report the bytes hashed per second.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"
#include "network/client/client_integrity.h"

namespace {

constexpr int32_t Entries = 64;
constexpr size_t EntrySize = 256 * 1024;

// The bytes of a bank file, and the bank opened over them in memory (as a mapped file would
// be); made once.
struct BenchBank {
  BenchBank() {
    std::vector<banktest::File> files;
    for (int32_t i = 0; i < Entries; ++i)
      files.push_back({"data\\part" + std::to_string(i) + ".sqf",
                       banktest::RandomBytes(EntrySize, uint32_t(i + 1))});
    bytes = banktest::MakeBank(files) + std::string(21, '\0');
    Ref<FileBufferMemory> buffer = new FileBufferMemory(int32_t(bytes.size()));
    std::memcpy(buffer->GetWritableData(), bytes.data(), bytes.size());
    bank = new QFBank();
    if (!bank->OpenOverBuffer(buffer))
      bank = nullptr;
  }

  std::string bytes;
  Ref<QFBank> bank;
};

BenchBank &GetBenchBank() {
  static BenchBank bench;
  return bench;
}

void BM_IntegrityCheck_Step(benchmark::State &state) {
  QFBank *bank = GetBenchBank().bank.GetRef();
  if (bank == nullptr) {
    state.SkipWithError("the bank does not open");
    return;
  }
  ByteBlock digest;
  for (auto _ : state) {
    IntegrityCheck check;
    check.Start(bank, 0, 2, 2, IntegrityAnswerData);
    while (!check.Step()) {
    }
    check.GetContentDigest(digest);
    benchmark::DoNotOptimize(digest.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Entries) * int64_t(EntrySize));
}
BENCHMARK(BM_IntegrityCheck_Step)->Unit(benchmark::kMillisecond);

void BM_Libgcrypt_Sha1BankData(benchmark::State &state) {
  gcry_check_version(nullptr);
  const std::string &bytes = GetBenchBank().bytes;
  // The entries' data: everything after the header, before the trailer.
  const std::string data =
      bytes.substr(bytes.size() - 21 - size_t(Entries) * EntrySize, size_t(Entries) * EntrySize);
  uint8_t digest[20];
  for (auto _ : state) {
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, data.data(), data.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Libgcrypt_Sha1BankData)->Unit(benchmark::kMillisecond);

} // namespace
