// Speed of the stream coders and of file reading and writing, each beside an outside
// reference in the same binary: the LZO library's fast compressor and safe decompressor and
// memcpy for the coders; fread and fwrite for the streams.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/threads/thread_base.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzo_stream.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"
#include "testing/temp_dir.h"

namespace {

enum Corpus { Text, Binary, Random };
const char *const CorpusNames[] = {"text", "binary", "random"};
constexpr size_t CorpusSize = 4 << 20;

const std::string &Data(int corpus) {
  static std::string data[3];
  std::string &d = data[corpus];
  if (!d.empty())
    return d;
  std::mt19937 random(1234 + corpus);
  if (corpus == Text) {
    static const char *const words[] = {"class ",      "vehicle", " = ",      "{",
                                        "};\r\n",      "weapon",  "magazine", "\"",
                                        "0.5",         ", ",      "init",     "scope = 2;",
                                        "displayName", "model",   "\\data\\", "armor = 40;"};
    while (d.size() < CorpusSize)
      d += words[random() % 16];
  } else if (corpus == Binary) {
    // Records of a model-like file: small integers, nearby floats, repeated flags.
    float base = 0;
    while (d.size() < CorpusSize) {
      const int32_t record[4] = {static_cast<int32_t>(random() % 64), 0x00010000, -1,
                                 static_cast<int32_t>(d.size() / 16)};
      d.append(reinterpret_cast<const char *>(record), sizeof(record));
      base += static_cast<float>(random() % 100) / 100.0f;
      const float position[3] = {base, base * 0.5f, 1.0f};
      d.append(reinterpret_cast<const char *>(position), sizeof(position));
    }
  } else {
    d.resize(CorpusSize);
    for (char &c : d)
      c = static_cast<char>(random());
  }
  d.resize(CorpusSize);
  return d;
}

std::string LzssPacked(int corpus) {
  static std::string packed[3];
  if (packed[corpus].empty()) {
    auto work = std::make_unique<LzssEncodeWork>();
    QOStrStream out;
    LzssEncodeMemory(*work, out, Data(corpus).data(), static_cast<int32_t>(CorpusSize));
    packed[corpus].assign(out.GetData(), out.GetLength());
  }
  return packed[corpus];
}

const std::string &LzoPacked(int corpus) {
  static std::string packed[3];
  if (packed[corpus].empty()) {
    lzo_init();
    const std::string &d = Data(corpus);
    std::vector<unsigned char> out(d.size() + d.size() / 16 + 67);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint length = out.size();
    lzo1x_1_compress(reinterpret_cast<const unsigned char *>(d.data()), d.size(), out.data(),
                     &length, work.data());
    packed[corpus].assign(out.begin(), out.begin() + length);
  }
  return packed[corpus];
}

void Report(benchmark::State &state, int corpus, size_t bytesPerIteration, size_t packedSize) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytesPerIteration));
  state.SetLabel(CorpusNames[corpus]);
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(CorpusSize);
}

void BM_Lzss_Encode(benchmark::State &state) {
  const int corpus = static_cast<int>(state.range(0));
  const std::string &d = Data(corpus);
  auto work = std::make_unique<LzssEncodeWork>();
  size_t packed = 0;
  for (auto _ : state) {
    QOStrStream out;
    LzssEncodeMemory(*work, out, d.data(), static_cast<int32_t>(d.size()));
    packed = out.GetLength();
    benchmark::DoNotOptimize(out.GetData());
  }
  Report(state, corpus, d.size(), packed);
}

void BM_Lzss_Decode(benchmark::State &state) {
  const int corpus = static_cast<int>(state.range(0));
  const std::string packed = LzssPacked(corpus);
  std::vector<uint8_t> out(CorpusSize);
  uint8_t ring[LzssRingSize];
  for (auto _ : state) {
    QIStrStream in(packed.data(), static_cast<int>(packed.size()));
    if (!LzssDecodeToMemory(ring, out.data(), static_cast<int32_t>(CorpusSize), in))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, corpus, CorpusSize, packed.size());
}

void BM_LzoLibrary_Compress1(benchmark::State &state) {
  const int corpus = static_cast<int>(state.range(0));
  const std::string &d = Data(corpus);
  lzo_init();
  std::vector<unsigned char> out(d.size() + d.size() / 16 + 67);
  std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint length = 0;
  for (auto _ : state) {
    length = out.size();
    lzo1x_1_compress(reinterpret_cast<const unsigned char *>(d.data()), d.size(), out.data(),
                     &length, work.data());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, corpus, d.size(), length);
}

void BM_LzoLibrary_DecompressSafe(benchmark::State &state) {
  const int corpus = static_cast<int>(state.range(0));
  const std::string &packed = LzoPacked(corpus);
  std::vector<unsigned char> out(CorpusSize);
  for (auto _ : state) {
    lzo_uint length = out.size();
    if (lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(packed.data()), packed.size(),
                              out.data(), &length, nullptr) != LZO_E_OK)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, corpus, CorpusSize, packed.size());
}

void BM_LzoDecodeStream_Decode(benchmark::State &state) {
  const int corpus = static_cast<int>(state.range(0));
  const std::string &packed = LzoPacked(corpus);
  std::vector<unsigned char> out(CorpusSize);
  for (auto _ : state) {
    QIStrStream in(packed.data(), static_cast<int>(packed.size()));
    int32_t size = static_cast<int32_t>(CorpusSize);
    if (LzoDecodeStream(in, out.data(), size) != LzoOk)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, corpus, CorpusSize, packed.size());
}

void BM_Memcpy_Copy(benchmark::State &state) {
  const std::string &d = Data(Random);
  std::vector<char> out(CorpusSize);
  for (auto _ : state) {
    memcpy(out.data(), d.data(), CorpusSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CorpusSize);
}

BENCHMARK(BM_Lzss_Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoLibrary_Compress1)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzss_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoLibrary_DecompressSafe)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoDecodeStream_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_Copy)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Files: 512 MB through the streams against the C library's buffered files, in 64 KB pieces.

constexpr int64_t FileSize = 512LL << 20;
constexpr int Piece = 64 << 10;
const char *const ReadName = "bench_read.bin";

// The core and the file server once, in a private working directory.
void EnsureFileServer() {
  static bool ready = false;
  if (ready)
    return;
  ready = true;
  InitCoreStatics();
  InitThreads();
  InitFileServer();
  // A private working folder, removed with the files in it when the program ends.
  static testkit::ScopedWorkingDir folder;
  std::vector<char> piece(Piece);
  std::mt19937 random(5);
  for (char &c : piece)
    c = static_cast<char>(random());
  FILE *file = fopen(ReadName, "wb");
  for (int64_t done = 0; done < FileSize; done += Piece)
    fwrite(piece.data(), 1, Piece, file);
  fclose(file);
  // Warm: the page cache holds the whole file.
  file = fopen(ReadName, "rb");
  while (fread(piece.data(), 1, Piece, file) == static_cast<size_t>(Piece)) {
  }
  fclose(file);
}

void BM_QIStream_Read(benchmark::State &state) {
  EnsureFileServer();
  std::vector<char> piece(Piece);
  for (auto _ : state) {
    QIFStream in;
    in.Open(ReadName);
    int64_t total = 0;
    while (!in.eof())
      total += in.Read(piece.data(), Piece);
    if (total != FileSize || in.GetError() != 0)
      state.SkipWithError("short read");
    GFileServer->Clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}

void BM_Fread_Read(benchmark::State &state) {
  EnsureFileServer();
  std::vector<char> piece(Piece);
  for (auto _ : state) {
    FILE *file = fopen(ReadName, "rb");
    int64_t total = 0;
    size_t n;
    while ((n = fread(piece.data(), 1, Piece, file)) > 0)
      total += static_cast<int64_t>(n);
    fclose(file);
    if (total != FileSize)
      state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}

void BM_QOFStream_Write(benchmark::State &state) {
  EnsureFileServer();
  std::vector<char> piece(Piece, 'w');
  for (auto _ : state) {
    QOFStream out("bench_write.bin");
    for (int64_t done = 0; done < FileSize; done += Piece)
      out.Write(piece.data(), Piece);
    out.Close();
    if (out.GetError() != 0)
      state.SkipWithError("write failed");
  }
  unlink("bench_write.bin");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}

void BM_Fwrite_Write(benchmark::State &state) {
  EnsureFileServer();
  std::vector<char> piece(Piece, 'w');
  for (auto _ : state) {
    FILE *file = fopen("bench_fwrite.bin", "wb");
    for (int64_t done = 0; done < FileSize; done += Piece)
      fwrite(piece.data(), 1, Piece, file);
    if (fclose(file) != 0)
      state.SkipWithError("write failed");
  }
  unlink("bench_fwrite.bin");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}

BENCHMARK(BM_QIStream_Read)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Fread_Read)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QOFStream_Write)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Fwrite_Write)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
