// A read request of the file server: a page-aligned range of one file, the cache blocks it
// delivers, the page buffers its read fills and the objects to tell when it completes. Made,
// scheduled, completed and released on the thread that started the server; the worker reads
// only the fields fixed before its read was submitted (position, size, page buffers).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "core/containers/ref_count.h"
#include "files/fileserver/requestable_object.h"
#include "files/streams/stream_buffer.h"

class FileInCache;
class FileServerST;
class OverlappedReadScatter;
class ReadHandleInfo;

// One object to tell when a request completes, with its context (owned; deleted with the
// entry).
struct RequestHandler {
  LLink<RequestableObject> target;
  RequestContext *context = nullptr;

  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RequestHandler() = default;
  RequestHandler(RequestableObject *object, RequestContext *ownedContext)
      : target(object), context(ownedContext) {}
  RequestHandler(RequestHandler &&other) noexcept : target(other.target), context(other.context) {
    other.context = nullptr;
  }
  RequestHandler &operator=(RequestHandler &&other) noexcept {
    if (this != &other) {
      delete context;
      target = other.target;
      context = other.context;
      other.context = nullptr;
    }
    return *this;
  }
  RequestHandler(const RequestHandler &) = delete;
  RequestHandler &operator=(const RequestHandler &) = delete;
  ~RequestHandler() { delete context; }
};

class FileRequest : public RefCount {
public:
  explicit FileRequest(FileServerST *owner);
  // Unlocks its blocks and gives back its use of the handle.
  ~FileRequest() override;

  // The position and count of bytes the read starts at and fills (0 when nothing is read).
  int32_t sourcePos = 0;
  int32_t sourceSize = 0;
  // The handle whose data the request delivers and reads (holding one user use of it).
  Ref<ReadHandleInfo> handle;
  // The data range the read fills (equal to the source range).
  int32_t readStart = 0;
  int32_t readSize = 0;
  // Block locks: how often the request locked its blocks (0 or 1) and how many it holds.
  int32_t lockHolds = 0;
  int32_t lockedBlocks = 0;
  // Requests that were already waiting for blocks this one waits for, each once.
  AutoArray<Ref<FileRequest>> dependencies;
  // The page-aligned range [start, end) covered.
  uint32_t start = 0;
  uint32_t end = 0;
  // Smaller is more urgent; changed only through FileServerST (the worker reads it).
  int32_t priority = 0;
  // Milliseconds (32-bit wall clock) when made and when queued.
  int32_t requestTime = 0;
  AutoArray<RequestHandler> handlers;
  FileServerST *server;
  // One page buffer per page of the read, filled by the worker (the pages of a read of several
  // pages are windows of one block, filled by one read).
  AutoArray<Ref<QIStreamBuffer>> pages;
  // Blocks of the request still being loaded (by this or another request).
  int32_t pending = 0;
  // One slot per page of [start, end).
  AutoArray<Ref<FileInCache>> blocks;
  // In the waiting heap.
  bool queued = false;
  // Its read has completed.
  bool done = false;
  // Some of its data could not be read (its own read failed or a block it waited for).
  bool failed = false;
  // Place in the waiting heap while queued.
  int32_t heapIndex = -1;
  // The read submitted for the request, until its completion has run.
  Ref<OverlappedReadScatter> currentOperation;

  // The priority as the worker thread may read it while the request's read is queued.
  int32_t GetPriority() const { return __atomic_load_n(&priority, __ATOMIC_RELAXED); }
  void SetPriority(int32_t value) { __atomic_store_n(&priority, value, __ATOMIC_RELAXED); }
};
