// The level-2 content hash of a bank (every slice of `IntegrityCheck`, the bank file read through
// the file server) side by side with libgcrypt's SHA-1 of the same file's bytes in memory. Both
// report the bytes hashed per second. A 16 MiB bank of 64 entries is made in a temporary folder.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/signatures/byte_block.h"
#include "network/client/client_integrity.h"
#include "testing/temp_dir.h"

namespace {

constexpr int32_t Entries = 64;
constexpr size_t EntrySize = 256 * 1024;

// The bank file "bench.pbo" in the current folder; its bytes.
std::string WriteBank(const testkit::ScopedWorkingDir &work) {
  std::vector<banktest::File> files;
  for (int32_t i = 0; i < Entries; ++i)
    files.push_back({"data\\part" + std::to_string(i) + ".sqf",
                     banktest::RandomBytes(EntrySize, uint32_t(i + 1))});
  const std::string bytes = banktest::MakeBank(files) + std::string(21, '\0');
  work.Dir().Write("bench.pbo", bytes);
  return bytes;
}

void BM_IntegrityCheck_Step(benchmark::State &state) {
  testkit::ScopedWorkingDir work;
  const bool madeServer = GFileServer == nullptr;
  if (madeServer)
    InitFileServer();
  WriteBank(work);
  {
    Ref<QFBank> bank = new QFBank();
    if (!bank->Open("bench")) {
      state.SkipWithError("the bank does not open");
    } else {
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
  }
  if (madeServer)
    ExitFileServer();
}
BENCHMARK(BM_IntegrityCheck_Step)->Unit(benchmark::kMillisecond);

void BM_Libgcrypt_Sha1BankData(benchmark::State &state) {
  gcry_check_version(nullptr);
  testkit::ScopedWorkingDir work;
  const std::string bytes = WriteBank(work);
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
