// The file server as a whole: construction and destruction, starting and suspending, the
// per-frame update, clearing and shutting down, status queries, opening files for the worker
// and for writing, and the program's one server.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/mem_functions.h"
#include "core/platform/file_system.h"
#include "core/platform/keep_alive.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/internal/open_call.h"

namespace {

int SystemOpen(const char *path, int flags, int mode) { return open(path, flags, mode_t(mode)); }

// The one server of the program and the thread object of the thread that made it.
FileServerST *TheFileServer = nullptr;
MultiThread::RunningThread *FileServerMainThread = nullptr;

// Keeps the file server moving during long loads.
void FileServerUpdateCallback() {
  if (GFileServer != nullptr)
    GFileServer->Update();
}

} // namespace

int (*GFileOpenCall)(const char *path, int flags, int mode) = SystemOpen;

FileServer *GFileServer = nullptr;
QIFileServerFunctions *GFileServerFunctions = nullptr;
QIFileWriteFunctions *GFileServerWriteFunctions = nullptr;

FileServerST::FileServerST()
    : _worker(this), _pageSize(MainAllocator->PageSize()), _frameNumber(FreeOnDemandFrameID) {
  _handleList.MakeHead();
  for (TLinkBidir<2> &generation : _generations)
    generation.MakeHead();
  _blockIndex.Reset(BlockIndex::DefaultBucketCount);
}

FileServerST::~FileServerST() {
  Shutdown();
  _heap.Clear();
  _blockIndex.Clear(true);
  // Blocks still in the generation lists lose the lists' references; what waits for them is let
  // go of so nothing keeps the other alive.
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    AutoArray<Ref<FileRequest>> waiters;
    waiters.Move(blocks[i]->waiters);
    RemoveFromStore(blocks[i]);
    blocks[i]->RefCount::Release();
  }
  blocks.Clear();
  _worker.StopWorker();
  for (int32_t i = 0; i < 8; ++i) {
    while (QueuedNotice *notice = _notices[i]) {
      _notices[i] = notice->next;
      delete notice->context;
      delete notice;
    }
  }
  CloseAllHandles();
}

void FileServerST::StartWorker() { _worker.StartWorker(); }

int32_t FileServerST::GetPageSize() { return MainAllocator->PageSize(); }

void FileServerST::Start() {
  if (_started)
    return;
  _started = true;
  if (_mainThreadId.load(std::memory_order_relaxed) == 0)
    _mainThreadId.store(pthread_self(), std::memory_order_release);
  if (FileServerStartQuery())
    RegisterGlobalAliveCallback(FileServerUpdateCallback);
}

void FileServerST::Update() {
  AssertRequestThread();
  ForgetPostedFiles();
  ProcessQueue();
  RunHandlers(-1);
  if (OnMainThread())
    RunHandlers(0);
  TrimCache();
}

void FileServerST::WaitForQueue() {
  if (_worker.QueueLength() > 0)
    _worker.WaitForProgress(10);
  else if (_heap.Size() > 0)
    SleepMs(1); // background requests waiting for their delay
}

void FileServerST::WaitForAll() {
  AssertRequestThread();
  while (_worker.QueueLength() > 0 || _heap.Size() > 0) {
    Update();
    WaitForQueue();
  }
}

void FileServerST::Suspend() {
  AssertRequestThread();
  while (_worker.QueueLength() > 0 || _heap.Size() > 0) {
    ProcessQueue();
    WaitForQueue();
  }
  ReleaseUnusedBlocks();
  ReleaseIdleHandles();
  if (OnMainThread())
    UnregisterGlobalAliveCallback(FileServerUpdateCallback);
  _started = false;
}

void FileServerST::Clear() {
  AssertRequestThread();
  DropQueuedRequests();
  _bytesQueued = 0;
  for (;;) {
    _worker.ProcessCompleted();
    if (_worker.QueueLength() == 0)
      break;
    _worker.WaitForProgress(10);
  }
  ReleaseAllBlocks();
  CloseAllHandles();
}

void FileServerST::Shutdown() {
  if (_shutDown)
    return;
  for (;;) {
    _worker.ProcessCompleted();
    if (_worker.QueueLength() == 0)
      break;
    _worker.WaitForProgress(10);
  }
  _worker.StopWorker();
  DropQueuedRequests();
  RunHandlers(-1);
  _shutDown = true;
}

float FileServerST::GetLoad() {
  int32_t operations = _worker.QueueLength() + _heap.Size();
  if (operations >= 20)
    return 1.0f;
  int64_t bytes = int64_t(_bytesInFlight) + _bytesQueued;
  if (bytes >= 8388608)
    return 1.0f;
  float byBytes = float(bytes) / 8388608.0f;
  float byOperations = float(operations) / 20.0f;
  return byBytes > byOperations ? byBytes : byOperations;
}

int32_t FileServerST::GetQueueSize(int32_t *bytes) {
  if (bytes != nullptr) {
    int64_t total = int64_t(_bytesInFlight) + _bytesQueued;
    *bytes = total > INT32_MAX ? INT32_MAX : int32_t(total);
  }
  return _worker.QueueLength() + _heap.Size();
}

bool FileServerST::CheckIntegrity() { return _worker.CheckIntegrity(); }

Ref<FileTimeRequest> FileServerST::RequestFileTime(const char *name) {
  Ref<FileTimeRequest> record = new FileTimeRequest();
  Ref<OverlappedGetFileTime> operation = new OverlappedGetFileTime(this, RefString(name), record);
  _worker.SubmitOperation(operation, false);
  return record;
}

int32_t FileServerST::OpenFile(const char *path, int32_t flags, int32_t mode) {
  size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length > size_t(MaxPathLength)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // The whole path (working directory, "/" and the name) must fit: a longer one is refused.
  char full[PATH_MAX];
  size_t prefix = 0;
  bool absolute = length > 0 && (path[0] == '/' || path[0] == '\\' || path[0] == '~');
  if (!absolute) {
    if (getcwd(full, sizeof(full)) == nullptr)
      return -1;
    prefix = std::strlen(full);
    if (prefix == 0 || full[prefix - 1] != '/') {
      if (prefix + 1 >= sizeof(full)) {
        errno = ENAMETOOLONG;
        return -1;
      }
      full[prefix++] = '/';
    }
  }
  if (prefix + length + 1 > sizeof(full)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(full + prefix, path != nullptr ? path : "", length + 1);
  ConvertToUnixPath(full + prefix);
  return GFileOpenCall(full, flags | O_CLOEXEC, mode);
}

// New files get 0666 less the process's umask, as with any other program; a file that exists
// keeps its bits.
int FileServerST::OpenForWrite(const char *name) {
  return OpenFile(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

int FileServerST::OpenForAppend(const char *name) {
  return OpenFile(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
}

void CreatePath(const char *path) {
  if (path == nullptr)
    return;
  size_t length = std::strlen(path);
  if (length > size_t(MaxPathLength))
    return;
  char text[MaxPathLength + 1];
  std::memcpy(text, path, length + 1);
  char *rest = text;
  if (char *colon = std::strchr(text, ':'))
    rest = colon + 1;
  // An operator's path may use either separator.
  while (*rest == '\\' || *rest == '/')
    ++rest;
  for (char *separator = std::strpbrk(rest, "\\/"); separator != nullptr;
       separator = std::strpbrk(separator + 1, "\\/")) {
    const char kept = *separator;
    *separator = 0;
    MakeDirectory(text);
    *separator = kept;
  }
}

void InitFileServer() {
  if (TheFileServer != nullptr)
    return;
  // The calling thread becomes a thread object, so it can wait on blockers.
  FileServerMainThread = new MultiThread::RunningThread();
  TheFileServer = new FileServerST();
  RegisterFreeOnDemandLowLevelMemory(TheFileServer);
  TheFileServer->StartWorker();
  GFileServer = TheFileServer;
  GFileServerFunctions = TheFileServer;
  GFileServerWriteFunctions = TheFileServer;
}

void ExitFileServer() {
  if (TheFileServer == nullptr)
    return;
  GFileServer = nullptr;
  GFileServerFunctions = nullptr;
  GFileServerWriteFunctions = nullptr;
  delete TheFileServer;
  TheFileServer = nullptr;
  delete FileServerMainThread;
  FileServerMainThread = nullptr;
}
