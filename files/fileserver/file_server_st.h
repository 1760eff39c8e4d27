// The file server's one implementation: the request queue and its scheduling, the block cache
// in three frame generations (a low-level free-on-demand cache), the read-handle cache and the
// worker. Everything but the worker's operations runs on the thread that started the server (the
// main thread; debug builds assert it), except that any thread may post the names of files it
// replaced (`ForgetFile`, under their own lock); the cache lock guards the blocks against the
// free-on-demand calls and keeps the lock order (allocator lock first).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/link_bidir.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/memory/free_on_demand.h"
#include "core/threads/critical_section.h"
#include "files/fileserver/file_request.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/file_server_worker.h"
#include "files/fileserver/read_handle.h"
#include "files/streams/stream_buffer.h"

// What a cache block is found by: the handle's address, the file position and the length (at
// most one page).
struct FileBlockKey {
  const ReadHandleInfo *handle = nullptr;
  int32_t start = 0;
  int32_t size = 0;
};

// One page-sized block of a file in the cache: a placeholder (no data) while it is being read,
// then loaded. In use (never evicted) while locked or awaited. Holds one cache use of its handle
// while it is in the cache.
class FileInCache final : public RefCount, public TLinkBidir<2> {
public:
  // Bytes a block is accounted for besides its data page.
  static constexpr int32_t BaseMemorySize = 56;
  static constexpr int32_t NotInStore = int32_t(0x80000000u);

  FileInCache(ReadHandleInfo *handle, int32_t start, int32_t size);
  ~FileInCache() override;

  bool IsLoaded() const { return data.NotNull(); }
  ReadHandleInfo *Handle() const { return _handle; }
  // {data, start, size}; a block without data gives a piece without bytes (size 0).
  BufferPiece Piece() const;

  int32_t memorySize = 0;
  int32_t frameStamp = NotInStore;
  FileBlockKey key;
  Ref<QIStreamBuffer> data;
  AutoArray<Ref<FileRequest>> waiters;
  int32_t lockCount = 0;

private:
  // Keeps the handle of the key alive as long as the block.
  Ref<ReadHandleInfo> _handle;
};

// The block index: keys are passed to the table as pointers to `FileBlockKey`.
struct FileBlockIndexTraits {
  static const char *GetKey(const Ref<FileInCache> &block) {
    return reinterpret_cast<const char *>(&block->key);
  }
  // ((start >> 12) + the handle's address), unsigned.
  static uint32_t HashKey(const char *key);
  static int CmpKey(const char *a, const char *b);
  // Every page read looks a block up: short chains.
  static constexpr int32_t ItemsPerBucket = 2;
};

class FileServerST final : public FileServer,
                           public QIFileServerFunctions,
                           public QIFileWriteFunctions,
                           public MemoryFreeOnDemandHelper {
public:
  // Requests of priority above this wait `BackgroundDelayMs` after they were made.
  static constexpr int32_t BackgroundPriority = 10000;
  static constexpr int32_t BackgroundDelayMs = 1000;
  // Start limits: requests (2 off the main thread) and bytes in flight.
  static constexpr int32_t MaxRequestsInFlight = 64;
  static constexpr int32_t MaxRequestsInFlightOther = 2;
  static constexpr int32_t MaxBytesInFlight = 0x80000;
  // Queued requests beyond which a new one starts the queue.
  static constexpr int32_t HeapSubmitThreshold = 50;
  static constexpr int32_t DefaultCacheLimit = 0x8000000;
  static constexpr int32_t MaxIdleHandles = 64;
  static constexpr int32_t MinHandleLimit = 512;
  static constexpr int32_t ReadAheadSize = 32768;
  // The largest read (and read-ahead) a sequential reader's misses grow to.
  static constexpr int32_t MaxSequentialReadSize = 131072;

  // An empty server, not started; no thread runs until `StartWorker`.
  FileServerST();
  // The steps of `Shutdown`, then everything is dropped.
  ~FileServerST() override;

  // Starts the worker thread (without it, operations are performed by whoever waits).
  void StartWorker();

  // FileServer
  bool PreloadFile(int32_t priority, const char *name, int32_t start, int32_t size) override;
  bool PreloadHandle(int32_t priority, ReadHandleInfo *handle, int32_t start,
                     int32_t size) override;
  Ref<FileRequest> RequestFile(int32_t priority, const char *name, int32_t start,
                               int32_t size) override;
  Ref<FileRequest> Request(RequestableObject *target, RequestContext *context, int32_t priority,
                           ReadHandleInfo *handle, int32_t start, int32_t size) override;
  bool Wait(FileRequest *request, int32_t timeoutMs) override;
  bool IsReady(FileRequest *request) override;
  bool IsDataReady(FileRequest *request) override;
  void WaitForCurrent(int32_t timeoutMs) override;
  void ResetPriorities() override;
  void AttachHandler(FileRequest *request, RequestableObject *target,
                     RequestContext *context) override;
  void Start() override;
  void WaitForAll() override;
  void Restart() override { Start(); }
  void Suspend() override;
  void Update() override;
  void RunHandlers(int32_t threadIndex) override;
  float GetLoad() override;
  int32_t GetQueueSize(int32_t *bytes) override;
  void SetMaxCacheSize(int32_t bytes) override;
  void Clear() override;
  void Shutdown() override;
  // Through the bank layer's `QFBank::UsesHandle` (bank_seams.h).
  void FlushBank(QFBank *bank) override;
  bool CheckIntegrity() override;
  Ref<FileTimeRequest> RequestFileTime(const char *name) override;
  int32_t OpenFile(const char *path, int32_t flags, int32_t mode) override;

  // QIFileServerFunctions
  bool FlushReadHandle(const char *name) override;
  bool Preload(Ref<FileRequest> &request, RequestableObject *target, RequestContext *context,
               int32_t priority, ReadHandleInfo *handle, int32_t start, int32_t size) override;
  BufferPiece Read(ReadHandleInfo *handle, int32_t start, int32_t size) override;
  BufferPiece GetResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos) override;
  int32_t ReadDirect(ReadHandleInfo *handle, int32_t start, int32_t size,
                     void *destination) override;
  BufferPiece ReadPastCache(ReadHandleInfo *handle, int32_t start, int32_t size,
                            Ref<QIStreamBuffer> &block) override;
  FileRequestRange GetRequestRange(FileRequest *request) override;
  ReadHandleInfo *OpenReadHandle(const char *name) override;
  ReadHandleInfo *MakeReadHandlePermanent(ReadHandleInfo *handle) override;
  RefString GetReadHandleName(ReadHandleInfo *handle) override;
  void CloseReadHandle(ReadHandleInfo *handle) override;
  bool CheckReadHandle(ReadHandleInfo *handle) override;
  int32_t GetPageSize() override;
  int32_t GetFileTime(ReadHandleInfo *handle) override;
  int32_t GetFileSize(ReadHandleInfo *handle) override;
  void RetireReadHandle(ReadHandleInfo *handle) override;
  void ForgetFile(const char *name) override;
  bool IsServerThread() override;

  // QIFileWriteFunctions
  int OpenForWrite(const char *name) override;
  int OpenForAppend(const char *name) override;

  // The block cache as a low-level free-on-demand member ("File cache", weight 0.92).
  uint32_t ReleaseOne() override;
  float Weight() const override { return 0.92f; }
  RefString Label() const override;
  // Bytes of every block, and of the blocks used in this or the previous frame.
  uint32_t BytesHeld() const override;
  uint32_t BytesRecentlyUsed() const override;
  // Ages the generations by one frame.
  void OnFrame() override;

  // The descriptor of a valid handle, else -1.
  int32_t GetReadHandleFd(ReadHandleInfo *handle);
  // The piece of the request's block at `pos` once no block of it is loading; empty otherwise
  // and for a request of another handle.
  BufferPiece LookupResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos, int32_t flag);
  // Drops every block of a handle (a bank's file), releasing first the requests that wait for
  // them (as failed).
  void FlushBankHandle(ReadHandleInfo *handle);
  // Collects finished operations, then starts queued requests (delay honoured unless asked).
  void ProcessQueue(int32_t budget = INT32_MAX, bool ignoreDelay = false);
  // One step of waiting: the request and its dependencies become urgent and its read is waited
  // for; false when the positive time-out ran out.
  bool WaitOne(FileRequest *request, int32_t timeoutMs);
  // "(P%d) %x:%x:%s/%s": priority, read start and size, file name, bank range text.
  RefString RequestText(FileRequest *request);
  // Drops the blocks the cache may give up until it fits its limit.
  void TrimCache();

  // Completion of a read (the read operation's `OnDone`).
  void ReadDone(FileRequest *request, int32_t bytesRead, int32_t error, IOverlapped *operation);
  FileServerWorkerThread &GetWorker() { return _worker; }
  int32_t GetReadAlignment() const { return _readAlignment; }

private:
  friend class FileRequest;
  friend class FileServerTestPeer;

  // A notice waiting for its thread's `RunHandlers`.
  struct QueuedNotice {
    QueuedNotice *next = nullptr;
    LLink<RequestableObject> target;
    RequestContext *context = nullptr;
    bool failed = false;
  };
  // Holds the cache lock (taken after the allocator's lock) for one scope.
  class CacheLockHold {
  public:
    explicit CacheLockHold(const FileServerST &server) : _server(server) { _server.LockCache(); }
    ~CacheLockHold() { _server.UnlockCache(); }
    CacheLockHold(const CacheLockHold &) = delete;
    CacheLockHold &operator=(const CacheLockHold &) = delete;

  private:
    const FileServerST &_server;
  };
  using BlockIndex =
      MapStringToClass<Ref<FileInCache>, AutoArray<Ref<FileInCache>>, FileBlockIndexTraits>;

  void AssertRequestThread() const;
  // Blocks until the worker has moved on (or, with only delayed requests queued, 1 ms).
  void WaitForQueue();
  bool OnMainThread() const;
  int32_t NowMs() const;
  int32_t PageSize() const { return _pageSize; }
  // Length of the block at a page start of the handle's file.
  int32_t BlockLength(ReadHandleInfo *handle, int32_t pageStart) const;

  // Requests (file_server_requests.cpp)
  Ref<FileRequest> AddRequest(FileRequest *request, ReadHandleInfo *handle, int32_t priority,
                              int32_t start, int32_t size, RequestableObject *target,
                              RequestContext *context);
  void LockBlocks(FileRequest *request);
  void UnlockBlocks(FileRequest *request);
  void Submit(int32_t maxPriority, int32_t budget, bool ignoreDelay);
  void BeginRead(FileRequest *request, bool urgent);
  // Frees memory for a read's buffers after their allocation failed; ends the program when
  // nothing can be freed.
  void OutOfReadMemory(int32_t bytes);
  void CompleteRequest(FileRequest *request, int32_t bytes, bool callNow);
  void BlockArrived(FileRequest *request, bool callNow, bool ok);
  void NotifyHandlers(FileRequest *request, bool callNow, bool ok);
  void Deliver(bool callNow, RequestContext *context, RequestableObject *target, bool ok);
  void AddHandler(FileRequest *request, RequestableObject *target, RequestContext *context);
  void ChangePriority(FileRequest *request, int32_t priority);
  // Drops the queued requests: their placeholders go and the requests waiting for them are
  // released as failed; the dropped requests' own handlers are not told.
  void DropQueuedRequests();
  void ReleaseRequest(FileRequest *request);

  // The waiting heap (smaller priority, then lower handle address, then position first).
  static bool Precedes(const FileRequest *a, const FileRequest *b);
  void HeapPush(FileRequest *request);
  Ref<FileRequest> HeapPop();
  void HeapRemove(FileRequest *request);
  void HeapFix(int32_t index);
  void HeapSwap(int32_t a, int32_t b);
  void HeapRebuild();

  // Block cache (file_server_cache.cpp); callers hold the cache lock.
  void LockCache() const;
  void UnlockCache() const;
  FileInCache *FindBlock(ReadHandleInfo *handle, int32_t start, int32_t size) const;
  FileInCache *GetOrCreateBlock(ReadHandleInfo *handle, int32_t start, int32_t size);
  void TouchBlock(FileInCache *block);
  void AddWaiter(FileInCache *block, FileRequest *request);
  void LinkExistingBlocks(FileRequest *request, ReadHandleInfo *handle, int32_t start,
                          int32_t size);
  bool StoreBlock(QIStreamBuffer *data, ReadHandleInfo *handle, int32_t start, int32_t size,
                  bool callNow, bool store, bool old, FileRequest *completing);
  void ReleaseBlock(FileInCache *block);
  // Releases the requests waiting for a block as failed (the block is going away).
  void ReleaseWaiters(FileInCache *block, FileRequest *completing);
  void ReleaseUnusedBlocks();
  void ReleaseAllBlocks();
  int32_t Generation(const FileInCache *block) const;
  void InsertNewest(FileInCache *block, int32_t memorySize);
  void InsertOldest(FileInCache *block, int32_t memorySize);
  void RemoveFromStore(FileInCache *block);
  // Every block of the store, oldest generation first.
  void CollectBlocks(AutoArray<Ref<FileInCache>> &out) const;

  // Handle cache (file_server_handles.cpp)
  void AddHandleUse(ReadHandleInfo *handle, bool cache);
  bool ReleaseHandleUse(ReadHandleInfo *handle, bool cache);
  void TrimIdleHandles();
  ReadHandleInfo *FindOrOpenHandle(const char *name, bool findOnly);
  bool CloseIfIdle(ReadHandleInfo *handle);
  void RemoveHandle(ReadHandleInfo *handle);
  // Drops the blocks of a retired handle nobody but the cache uses any more.
  void DropRetiredBlocks(ReadHandleInfo *handle);
  // Flushes or retires every handle of the name (letter case and separators aside).
  void ForgetFileNow(const char *name);
  // Forgets the names other threads posted.
  void ForgetPostedFiles();
  void ReleaseIdleHandles();
  void CloseAllHandles();

  // Handle cache
  int32_t _handleCount = 0;
  int32_t _idleHandles = 0;
  int32_t _userOpenHandles = 0;
  TLinkBidir<1> _handleList;

  mutable CriticalSection _cacheLock;
  int32_t _requestsInFlight = 0;
  int32_t _bytesInFlight = 0;
  FileServerWorkerThread _worker;
  bool _shutDown = false;
  // Notices for thread indexes -1 to 6.
  QueuedNotice *_notices[8] = {};
  bool _started = false;
  // Set by the first `Start`; read by any thread (`IsServerThread`).
  std::atomic<pthread_t> _mainThreadId{0};
  int32_t _readAlignment = 4096;
  int32_t _pageSize;

  // Block cache
  int32_t _cacheLimit = DefaultCacheLimit;
  TLinkBidir<2> _generations[3];
  // Cumulative: index g covers generations 0 to g.
  int32_t _frameCounts[3] = {};
  int32_t _frameSizes[3] = {};
  int32_t _frameNumber;
  BlockIndex _blockIndex;

  AutoArray<Ref<FileRequest>> _heap;
  int32_t _bytesQueued = 0;
  // Requests alive (diagnostics).
  int32_t _liveRequests = 0;

  // Names of files replaced or removed on other threads, waiting for the server's thread.
  CriticalSection _postedLock;
  AutoArray<RefString> _postedNames;
  // Something was posted (spares the lock when nothing was).
  std::atomic<bool> _namesPosted{false};
};
