// Bank header loading against a std::unordered_map built from the same bytes, bank resolution
// over 300 prefixes, and packing a 100 MB folder (stored and compressed; reported, no reference).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/core_statics.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_writer.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server.h"
#include "files/streams/file_buffer.h"
#include "testing/temp_dir.h"

namespace {

void Setup() {
  static bool done = [] {
    InitCoreStatics();
    InitFileServer();
    InitBanks();
    return true;
  }();
  (void)done;
}

std::string Word(uint32_t word) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = char((word >> (8 * i)) & 0xFF);
  return bytes;
}

// A header of `count` entries with names like "data\models\model1234.p3d" and no data.
std::string Header(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "data\\models\\vehicles\\model" + std::to_string(i * 7919 % 100003) + ".p3d";
    bytes += std::string(1, '\0') + Word(0) + Word(0) + Word(0) + Word(1000000 + i) + Word(0);
  }
  return bytes + std::string(21, '\0');
}

void BM_QFBank_LoadHeader(benchmark::State &state) {
  Setup();
  const std::string bytes = Header(int(state.range(0)));
  Ref<FileBufferMemory> memory = new FileBufferMemory(int32_t(bytes.size()));
  memcpy(memory->GetWritableData(), bytes.data(), bytes.size());
  for (auto _ : state) {
    Ref<QFBank> bank = new QFBank();
    bank->OpenOverBuffer(memory);
    bank->Load();
    benchmark::DoNotOptimize(bank->GetTable().ItemCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QFBank_LoadHeader)->Arg(10000);

struct PlainEntry {
  uint32_t method, unpacked, offset, time, size;
};

void BM_UnorderedMap_LoadHeader(benchmark::State &state) {
  const std::string bytes = Header(int(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, PlainEntry> table;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    uint32_t offset = 0;
    while (p < end) {
      size_t length = strnlen(p, size_t(end - p));
      std::string name(p, length);
      p += length + 1;
      PlainEntry entry;
      memcpy(&entry, p, sizeof(entry));
      p += sizeof(entry);
      if (name.empty())
        break;
      for (char &c : name)
        if (c >= 'A' && c <= 'Z')
          c = char(c - 'A' + 'a');
      entry.offset = offset;
      offset += entry.size;
      table[name] = entry;
    }
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMap_LoadHeader)->Arg(10000);

std::vector<std::string> Prefixes(std::vector<std::string> &names) {
  std::mt19937 random(7);
  std::vector<std::string> prefixes;
  for (int i = 0; i < 300; ++i) {
    std::string prefix = "addons\\pack" + std::to_string(random() % 1000) + "\\";
    if (i % 3 == 0)
      prefix += "sub" + std::to_string(i) + "\\";
    prefixes.push_back(prefix);
  }
  for (int i = 0; i < 1000; ++i)
    names.push_back(prefixes[random() % 300] + "file" + std::to_string(i) + ".sqf");
  return prefixes;
}

template <bool Sorted> void FindBanks(benchmark::State &state) {
  Setup();
  ReleaseAllBanks();
  std::vector<std::string> names;
  for (const std::string &prefix : Prefixes(names)) {
    Ref<QFBank> bank = new QFBank();
    bank->SetPrefix(RefString(prefix.c_str()));
    AddBank(bank);
  }
  for (auto _ : state)
    for (const std::string &name : names)
      benchmark::DoNotOptimize(Sorted ? FindBankSorted(name.c_str()) : FindBank(name.c_str()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
  ReleaseAllBanks();
}

void BM_BankList_FindBank(benchmark::State &state) { FindBanks<false>(state); }
void BM_BankList_FindBankSorted(benchmark::State &state) { FindBanks<true>(state); }
BENCHMARK(BM_BankList_FindBank);
BENCHMARK(BM_BankList_FindBankSorted);

// 100 files of 1 MB of text-like bytes in a fresh working folder.
void MakeFolder() {
  static bool made = [] {
    // A private working folder, removed with the files in it when the program ends.
    static testkit::ScopedWorkingDir folder;
    mkdir("src", 0755);
    std::mt19937 random(3);
    const char *const words[] = {"class ", "vehicle", " = ", "{", "};\n", "model", "0.5"};
    std::string text;
    while (text.size() < (1u << 20))
      text += words[random() % 7];
    text.resize(1u << 20);
    for (int i = 0; i < 100; ++i) {
      FILE *file = fopen(("src/f" + std::to_string(i) + ".sqf").c_str(), "wb");
      fwrite(text.data(), 1, text.size(), file);
      fclose(file);
    }
    return true;
  }();
  (void)made;
}

void Pack(benchmark::State &state, bool compress) {
  Setup();
  MakeFolder();
  for (auto _ : state) {
    unlink("out.pbo");
    benchmark::DoNotOptimize(PackFolder("out.pbo", "src", compress, nullptr,
                                        DefaultStoredExtensions, nullptr, 0, nullptr, 0, false));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (100 << 20));
}

void BM_BankFileList_PackStored(benchmark::State &state) { Pack(state, false); }
void BM_BankFileList_PackCompressed(benchmark::State &state) { Pack(state, true); }
BENCHMARK(BM_BankFileList_PackStored)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankFileList_PackCompressed)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
