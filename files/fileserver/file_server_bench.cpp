// Speed of reading through the file server beside the system calls it stands in for, measured in
// the same binary: sequential reading of a warm 512 MB file through `FileBufferLoading` against a
// pread loop of 64 KB (and of a file the cache holds, read past its cached pages), random 4 KB
// reads against pread, opening read handles of small files against open + fstat, and the CPU time a
// reader spends while blocked on a slow operation.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/threads/thread_base.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_st.h"
#include "files/streams/file_buffer.h"

namespace {

constexpr int64_t BigFileSize = int64_t(512) << 20;
constexpr int32_t SmallFiles = 10000;

// The core, the threads and the one file server, once; a scratch folder as working directory.
struct Environment {
  Environment() {
    InitCoreStatics();
    InitThreads();
    InitFileServer();
    const char *base = std::getenv("TMPDIR");
    folder = std::string(base && *base ? base : "/tmp") + "/fsbench.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0)
      std::abort();
  }
  ~Environment() {
    ExitFileServer();
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
      std::perror("rm");
  }
  std::string folder;
};

Environment &Env() {
  static Environment environment;
  return environment;
}

FileServerST &Server() {
  Env();
  return *static_cast<FileServerST *>(GFileServer);
}

// A file of the size (random bytes, written once) read once so that it is warm.
const char *WarmFile(const char *name, int64_t size) {
  Env();
  struct stat info;
  if (stat(name, &info) == 0 && info.st_size == size)
    return name;
  int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> block(1 << 20);
  std::mt19937 random(7);
  for (char &c : block)
    c = char(random());
  for (int64_t written = 0; written < size; written += int64_t(block.size())) {
    size_t n = size_t(std::min<int64_t>(int64_t(block.size()), size - written));
    if (write(descriptor, block.data(), n) != ssize_t(n))
      std::abort();
  }
  close(descriptor);
  descriptor = open(name, O_RDONLY);
  while (read(descriptor, block.data(), block.size()) > 0) {
  }
  close(descriptor);
  return name;
}

// One sequential pass over the file through `FileBufferLoading::ReadBuffer`; a checksum.
int64_t ReadThroughBuffers(FileServerST &server, const char *name) {
  Ref<IFileBuffer> file = new FileBufferLoading(name);
  Ref<QIStreamBuffer> current;
  int64_t sum = 0;
  int32_t pieces = 0;
  for (int32_t pos = 0; pos < file->GetSize();) {
    BufferPiece piece = file->ReadBuffer(nullptr, current, pos);
    if (piece.size <= 0)
      std::abort();
    sum += piece.buffer->Data()[0];
    pos = int32_t(piece.start + piece.size);
    current = piece.buffer;
    // The frame's update keeps the cache within its limit.
    if (++pieces % 256 == 0)
      server.Update();
  }
  return sum;
}

void BM_FileBufferLoading_ReadBuffer(benchmark::State &state) {
  const char *name = WarmFile("big.bin", BigFileSize);
  FileServerST &server = Server();
  // Measured warm like the pread loop, whose buffer is in use from its first pass: one pass
  // first fills the cache to its limit (the first pass through a fresh 128 MiB cache mostly
  // measures the kernel faulting the heap in).
  static bool warm = false;
  if (!warm) {
    benchmark::DoNotOptimize(ReadThroughBuffers(server, name));
    warm = true;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadThroughBuffers(server, name));
  server.Update();
  state.SetBytesProcessed(int64_t(state.iterations()) * BigFileSize);
}
// Both sequential readers run at least 2 s so that several passes are averaged, and are rated by
// the wall clock: the reading thread's CPU time leaves out the worker's share of the work.
BENCHMARK(BM_FileBufferLoading_ReadBuffer)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Pread_Sequential64K(benchmark::State &state) {
  const char *name = WarmFile("big.bin", BigFileSize);
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    int descriptor = open(name, O_RDONLY);
    int64_t sum = 0;
    for (int64_t pos = 0; pos < BigFileSize; pos += int64_t(buffer.size())) {
      if (pread(descriptor, buffer.data(), buffer.size(), pos) <= 0)
        std::abort();
      sum += buffer[0];
    }
    close(descriptor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BigFileSize);
}
BENCHMARK(BM_Pread_Sequential64K)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// A file the cache can hold, read from the start once its pages have left the cache: the paged
// path's misses, beside the same pread loop over the same file.
constexpr int64_t CachedFileSize = int64_t(64) << 20;

void BM_FileBufferLoading_ReadBufferUncachedPages(benchmark::State &state) {
  const char *name = WarmFile("cached.bin", CachedFileSize);
  FileServerST &server = Server();
  // One pass first, so that the heap the pages take is in use (as for the pread loop's buffer).
  static bool warm = false;
  if (!warm) {
    benchmark::DoNotOptimize(ReadThroughBuffers(server, name));
    warm = true;
  }
  for (auto _ : state) {
    state.PauseTiming();
    server.FlushReadHandle(name);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadThroughBuffers(server, name));
  }
  server.FlushReadHandle(name);
  state.SetBytesProcessed(int64_t(state.iterations()) * CachedFileSize);
}
BENCHMARK(BM_FileBufferLoading_ReadBufferUncachedPages)
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Pread_Sequential64KCachedSize(benchmark::State &state) {
  const char *name = WarmFile("cached.bin", CachedFileSize);
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    int descriptor = open(name, O_RDONLY);
    int64_t sum = 0;
    for (int64_t pos = 0; pos < CachedFileSize; pos += int64_t(buffer.size())) {
      if (pread(descriptor, buffer.data(), buffer.size(), pos) <= 0)
        std::abort();
      sum += buffer[0];
    }
    close(descriptor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CachedFileSize);
}
BENCHMARK(BM_Pread_Sequential64KCachedSize)
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr int64_t RandomFileSize = 64 << 20;

void BM_FileBufferLoading_ReadBytesRandom4K(benchmark::State &state) {
  const char *name = WarmFile("random.bin", RandomFileSize);
  Ref<IFileBuffer> file = new FileBufferLoading(name);
  std::mt19937 random(11);
  char buffer[4096];
  for (auto _ : state) {
    int32_t pos = int32_t(random() % uint32_t(RandomFileSize - sizeof(buffer)));
    benchmark::DoNotOptimize(file->ReadBytes(buffer, pos, int32_t(sizeof(buffer))));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(buffer)));
}
BENCHMARK(BM_FileBufferLoading_ReadBytesRandom4K);

void BM_Pread_Random4K(benchmark::State &state) {
  const char *name = WarmFile("random.bin", RandomFileSize);
  int descriptor = open(name, O_RDONLY);
  std::mt19937 random(11);
  char buffer[4096];
  for (auto _ : state) {
    off_t pos = off_t(random() % uint32_t(RandomFileSize - sizeof(buffer)));
    benchmark::DoNotOptimize(pread(descriptor, buffer, sizeof(buffer), pos));
  }
  close(descriptor);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(buffer)));
}
BENCHMARK(BM_Pread_Random4K);

const std::vector<std::string> &SmallFileNames() {
  static std::vector<std::string> names;
  if (!names.empty())
    return names;
  Env();
  if (mkdir("small", 0700) != 0 && errno != EEXIST)
    std::abort();
  for (int32_t i = 0; i < SmallFiles; ++i) {
    names.push_back("small/f" + std::to_string(i) + ".txt");
    int descriptor = open(names.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (write(descriptor, "content", 7) != 7)
      std::abort();
    close(descriptor);
  }
  return names;
}

void BM_FileServer_OpenReadHandle(benchmark::State &state) {
  const std::vector<std::string> &names = SmallFileNames();
  FileServerST &server = Server();
  for (auto _ : state) {
    for (const std::string &name : names) {
      ReadHandleInfo *handle = server.OpenReadHandle(name.c_str());
      benchmark::DoNotOptimize(server.GetFileSize(handle));
      server.CloseReadHandle(handle);
    }
    server.Update();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * SmallFiles);
}
BENCHMARK(BM_FileServer_OpenReadHandle)->Unit(benchmark::kMillisecond);

void BM_Posix_OpenFstat(benchmark::State &state) {
  const std::vector<std::string> &names = SmallFileNames();
  for (auto _ : state) {
    for (const std::string &name : names) {
      int descriptor = open(name.c_str(), O_RDONLY);
      struct stat info;
      fstat(descriptor, &info);
      benchmark::DoNotOptimize(info.st_size);
      close(descriptor);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * SmallFiles);
}
BENCHMARK(BM_Posix_OpenFstat)->Unit(benchmark::kMillisecond);

// An operation that keeps the worker busy until released.
class SlowOperation final : public IOverlapped {
public:
  int32_t GetFileDescriptor() const override { return 0; }
  const RefString *GetFileName() const override { return &_name; }
  RefString GetText() const override { return RefString("slow"); }
  bool Perform(FilePosition &lastPosition) override {
    (void)lastPosition;
    while (!released.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MarkDone();
    return true;
  }
  std::atomic<bool> released{false};

private:
  RefString _name;
};

int64_t CpuMicroseconds(int who) {
  rusage usage;
  getrusage(who, &usage);
  return int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

// A reader waiting a whole second for an operation that takes that long: the CPU time it uses
// meanwhile is reported as "cpu_ms" (the wait blocks; it does not spin).
void BM_FileServer_BlockedReaderCpu(benchmark::State &state) {
  FileServerST &server = Server();
  for (auto _ : state) {
    Ref<SlowOperation> slow = new SlowOperation();
    server.GetWorker().SubmitOperation(slow, false);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      slow->released = true;
    });
    int64_t cpu = CpuMicroseconds(RUSAGE_THREAD);
    server.GetWorker().WaitForOperation(slow, 0);
    state.counters["cpu_ms"] = double(CpuMicroseconds(RUSAGE_THREAD) - cpu) / 1000.0;
    release.join();
    server.Update();
  }
}
BENCHMARK(BM_FileServer_BlockedReaderCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// The worker's CPU time over half a second of idleness right after a run of small reads (the
// process's time while the main thread sleeps): "worker_cpu_ms", next to its spins for work
// that found some and that did not.
void BM_FileServerWorker_IdleCpu(benchmark::State &state) {
  const char *name = WarmFile("random.bin", RandomFileSize);
  FileServerST &server = Server();
  for (auto _ : state) {
    {
      Ref<IFileBuffer> file = new FileBufferLoading(name);
      char buffer[4096];
      for (int32_t pos = 0; pos < (4 << 20); pos += 65536)
        benchmark::DoNotOptimize(file->ReadBytes(buffer, pos, int32_t(sizeof(buffer))));
    }
    const int64_t cpu = CpuMicroseconds(RUSAGE_SELF);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["worker_cpu_ms"] = double(CpuMicroseconds(RUSAGE_SELF) - cpu) / 1000.0;
    server.Update();
  }
  state.counters["spin_hits"] = server.GetWorker().SpinHits();
  state.counters["spin_misses"] = server.GetWorker().SpinMisses();
}
BENCHMARK(BM_FileServerWorker_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
