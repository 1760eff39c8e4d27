// How readers use the file server's requests: preloading, polling, waiting, taking the pieces
// and the blocking read with read-ahead.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "files/fileserver/file_server_st.h"

namespace {

// Milliseconds left of a positive time-out after `elapsed`; a time-out that has run out stays
// limited (1 ms) instead of turning into "no limit".
int32_t Remaining(int32_t timeoutMs, uint32_t elapsed) {
  if (timeoutMs <= 0)
    return timeoutMs;
  if (elapsed >= uint32_t(timeoutMs))
    return 1;
  return timeoutMs - int32_t(elapsed);
}

// Reads n bytes at pos (retrying interrupted and partial reads); false when fewer arrived.
bool ReadFully(int32_t fd, char *out, int32_t n, int64_t pos) {
  while (n > 0) {
    const ssize_t got = pread(fd, out, size_t(n), off_t(pos));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    pos += got;
    n -= int32_t(got);
  }
  return true;
}

// The block of a piece read past the cache. Its allocation may fail (the reader then takes the
// paged path).
class PastCacheBlock final : public QIStreamBuffer {
public:
  explicit PastCacheBlock(int32_t size) {
    _data = static_cast<char *>(MainAllocator->Allocate(size));
    _size = _data != nullptr ? size : 0;
  }
};

} // namespace

bool FileServerST::Preload(Ref<FileRequest> &holder, RequestableObject *target,
                           RequestContext *context, int32_t priority, ReadHandleInfo *handle,
                           int32_t start, int32_t size) {
  AssertRequestThread();
  FileRequest *request = holder;
  bool covers = request != nullptr && request->handle.GetRef() == handle &&
                uint32_t(start) >= uint32_t(request->readStart) &&
                uint64_t(uint32_t(start)) + uint32_t(size) <=
                    uint64_t(uint32_t(request->readStart)) + uint32_t(request->readSize);
  if (!covers) {
    holder = Request(target, context, priority, handle, start, size);
    return IsReady(holder);
  }
  if (priority < request->priority)
    ChangePriority(request, priority);
  bool known = false;
  for (int32_t i = 0; i < request->handlers.Size(); ++i) {
    const RequestHandler &entry = request->handlers[i];
    if (entry.context == context && entry.target.GetLink() == target) {
      known = true;
      break;
    }
  }
  if (target != nullptr && !known)
    AddHandler(request, target, context);
  else if (!known)
    delete context;
  return IsReady(request);
}

bool FileServerST::IsDataReady(FileRequest *request) {
  return request == nullptr || request->pending <= 0;
}

bool FileServerST::IsReady(FileRequest *request) {
  if (request == nullptr)
    return true;
  AssertRequestThread();
  if (request->queued) {
    ProcessQueue();
    if (request->queued)
      return false;
  }
  IOverlapped *operation = request->currentOperation;
  if (operation == nullptr || operation->IsDone()) {
    if (request->pending <= 0)
      return true;
    ProcessQueue();
    return false;
  }
  return false;
}

bool FileServerST::WaitOne(FileRequest *request, int32_t timeoutMs) {
  Ref<FileRequest> keep = request;
  ChangePriority(request, 0);
  for (int32_t i = 0; i < request->dependencies.Size(); ++i)
    ChangePriority(request->dependencies[i], 0);
  _worker.PromoteRequest(request);
  for (int32_t i = 0; i < request->dependencies.Size(); ++i)
    _worker.PromoteRequest(request->dependencies[i]);
  Submit(0, INT32_MAX, false);
  Ref<OverlappedReadScatter> operation = request->currentOperation;
  if (operation.IsNull())
    return true;
  // A caller without a time-out would only block until the worker reached the read: when the
  // read is next in line and the worker is between operations, the caller performs it.
  bool done = operation->IsDone() || (timeoutMs <= 0 && _worker.PerformIfNext(operation)) ||
              _worker.WaitForOperation(operation, timeoutMs);
  _worker.ProcessCompleted();
  return done;
}

bool FileServerST::Wait(FileRequest *request, int32_t timeoutMs) {
  if (request == nullptr)
    return true;
  AssertRequestThread();
  Ref<FileRequest> keep = request;
  uint32_t start = GlobalTickCount();
  int32_t timeout = timeoutMs;
  if (request->sourceSize != 0) {
    if (!WaitOne(request, timeout))
      return false;
    timeout = Remaining(timeoutMs, GlobalTickCount() - start);
  }
  for (int32_t i = 0;; ++i) {
    ProcessQueue();
    if (request->pending <= 0)
      return true;
    if (i >= request->dependencies.Size()) {
      // The blocks still loading belong to requests already collected or about to be.
      while (request->pending > 0) {
        ProcessQueue();
        if (request->pending <= 0)
          break;
        if (!_worker.WaitForProgress(10)) {
          if (_heap.Size() == 0)
            break; // nothing left that could bring them
          SleepMs(1);
        }
      }
      return true;
    }
    Ref<FileRequest> dependency = request->dependencies[i];
    if (!WaitOne(dependency, timeout))
      return false;
    timeout = Remaining(timeoutMs, GlobalTickCount() - start);
  }
}

void FileServerST::WaitForCurrent(int32_t timeoutMs) {
  ProcessQueue();
  Ref<FileRequest> current = _worker.CurrentRequest();
  Wait(current, timeoutMs);
}

BufferPiece FileServerST::LookupResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos,
                                       int32_t flag) {
  (void)flag;
  BufferPiece piece;
  if (request == nullptr || request->pending > 0 || request->handle.GetRef() != handle)
    return piece;
  uint32_t index = (uint32_t(pos) - request->start) / uint32_t(PageSize());
  if (int32_t(index) >= 0 && int32_t(index) < request->blocks.Size() &&
      request->blocks[int32_t(index)].NotNull())
    piece = request->blocks[int32_t(index)]->Piece();
  return piece;
}

BufferPiece FileServerST::GetResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos) {
  return LookupResult(request, handle, pos, 1);
}

FileRequestRange FileServerST::GetRequestRange(FileRequest *request) {
  FileRequestRange range;
  if (request != nullptr) {
    range.handle = request->handle;
    range.start = int32_t(request->start);
    range.size = int32_t(request->end - request->start);
  }
  return range;
}

BufferPiece FileServerST::Read(ReadHandleInfo *handle, int32_t start, int32_t size) {
  AssertRequestThread();
  int32_t page = PageSize();
  int32_t readAhead = ReadAheadSize > _readAlignment ? ReadAheadSize : _readAlignment;
  readAhead = (readAhead + _readAlignment - 1) / _readAlignment * _readAlignment;

  bool exists;
  {
    CacheLockHold hold(*this);
    FileInCache *block = FindBlock(handle, start, size);
    if (block != nullptr && block->IsLoaded()) {
      TouchBlock(block);
      return block->Piece();
    }
    exists = block != nullptr;
  }
  Ref<FileRequest> request;
  if (exists) {
    request = Request(nullptr, nullptr, 1, handle, start, size);
  } else {
    // A miss where the last read-ahead ended continues a sequential reader: its reads double, up
    // to a size the cache holds many times over.
    if (start == handle->sequentialEnd) {
      int32_t limit =
          _cacheLimit / 16 < MaxSequentialReadSize ? _cacheLimit / 16 : MaxSequentialReadSize;
      limit = limit / _readAlignment * _readAlignment;
      int32_t grown = handle->sequentialSize * 2;
      if (grown > limit)
        grown = limit;
      if (grown > readAhead)
        readAhead = grown;
    }
    int32_t asked = size > readAhead ? size : readAhead;
    request = Request(nullptr, nullptr, 1, handle, start, asked);
    // The read-ahead stays queued on its own.
    if (int64_t(start) + asked < GetFileSize(handle))
      Request(nullptr, nullptr, 2, handle, start + asked, readAhead);
    handle->sequentialEnd = int32_t(
        int64_t(start) + asked + readAhead < INT32_MAX ? int64_t(start) + asked + readAhead : -1);
    handle->sequentialSize = readAhead;
  }

  if (request.NotNull()) {
    Wait(request, 0);
    int64_t end = int64_t(start) + size;
    if (uint32_t(start) >= request->start && end <= int64_t(request->end)) {
      int32_t index = int32_t((uint32_t(start) - request->start) / uint32_t(page));
      if (index < request->blocks.Size() && request->blocks[index].NotNull()) {
        BufferPiece piece = request->blocks[index]->Piece();
        if (piece.size != 0)
          return piece;
      }
    }
    DebugLog("Result not found in the request %s", RequestText(request).Data());
    // The request's own pages, unless its read failed.
    if (!request->failed && start >= request->readStart &&
        end <= int64_t(request->readStart) + request->readSize) {
      int32_t index = (start - request->readStart) / page;
      if (index >= 0 && index < request->pages.Size()) {
        BufferPiece piece;
        piece.buffer = request->pages[index].GetRef();
        piece.start = start;
        piece.size = size;
        return piece;
      }
    }
    CacheLockHold hold(*this);
    FileInCache *block = FindBlock(handle, start, size);
    if (block != nullptr && block->IsLoaded())
      return block->Piece();
    DebugLog("%s", "Request not satisfied");
  }

  CacheLockHold hold(*this);
  FileInCache *block = FindBlock(handle, start, size);
  if (block != nullptr && block->IsLoaded()) {
    TouchBlock(block);
    return block->Piece();
  }
  DebugLog("%s", "Request failed, attempting New fallback");
  return BufferPiece();
}

int32_t FileServerST::ReadDirect(ReadHandleInfo *handle, int32_t start, int32_t size,
                                 void *destination) {
  AssertRequestThread();
  const int32_t fd = GetReadHandleFd(handle);
  const int32_t fileSize = GetFileSize(handle);
  if (fd < 0 || destination == nullptr || start < 0 || size <= 0 || start >= fileSize)
    return -1;
  if (size > fileSize - start)
    size = fileSize - start;
  const int32_t end = start + size;
  char *out = static_cast<char *>(destination);
  const int32_t page = PageSize();
  // The blocks of a run of pages are looked up under one hold of the cache lock; the file is
  // read outside it.
  constexpr int32_t LookupRun = 16;
  BufferPiece cached[LookupRun];
  // [gap, pos): pages not in the cache, read from the file in one piece.
  int32_t gap = start;
  for (int32_t pos = start; pos < end;) {
    int32_t count = 0;
    int32_t runEnd = pos;
    {
      CacheLockHold hold(*this);
      if (handle->cacheRefs == 0) {
        // No page of the file is cached.
        runEnd = end;
      }
      for (; runEnd < end && count < LookupRun; ++count) {
        const int32_t pageStart = runEnd / page * page;
        if (FileInCache *block = FindBlock(handle, pageStart, BlockLength(handle, pageStart))) {
          // A page being read stays with the paged path, which waits for it.
          if (!block->IsLoaded())
            return -1;
          TouchBlock(block);
          cached[count] = block->Piece();
        }
        runEnd = end - pageStart < page ? end : pageStart + page;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t pageStart = pos / page * page;
      const int32_t pageEnd = end - pageStart < page ? end : pageStart + page;
      if (cached[i].buffer.NotNull()) {
        if (gap < pos && !ReadFully(fd, out + (gap - start), pos - gap, gap))
          return -1;
        const int32_t available = cached[i].AvailableAt(pos);
        const int32_t n = pageEnd - pos;
        if (available < n)
          return -1;
        std::memcpy(out + (pos - start), cached[i].DataAt(pos), size_t(n));
        cached[i] = BufferPiece();
        gap = pageEnd;
      }
      pos = pageEnd;
    }
    pos = runEnd;
  }
  if (gap < end && !ReadFully(fd, out + (gap - start), end - gap, gap))
    return -1;
  return size;
}

BufferPiece FileServerST::ReadPastCache(ReadHandleInfo *handle, int32_t start, int32_t size,
                                        Ref<QIStreamBuffer> &block) {
  AssertRequestThread();
  const int32_t fd = GetReadHandleFd(handle);
  const int32_t fileSize = GetFileSize(handle);
  const int32_t page = PageSize();
  if (fd < 0 || start < 0 || size <= 0 || start >= fileSize || start % page != 0 ||
      fileSize <= _cacheLimit)
    return BufferPiece();
  int32_t end = size < fileSize - start ? start + size : fileSize;
  {
    CacheLockHold hold(*this);
    if (handle->cacheRefs > 0) {
      for (int32_t pos = start; pos < end; pos += page) {
        if (FindBlock(handle, pos, BlockLength(handle, pos)) != nullptr) {
          end = pos;
          break;
        }
      }
    }
  }
  if (end <= start)
    return BufferPiece();
  if (block.IsNull() || block->RefCounter() != 1 || block->Size() != size ||
      dynamic_cast<PastCacheBlock *>(block.GetRef()) == nullptr) {
    block = new PastCacheBlock(size);
    if (block->Size() == 0)
      return BufferPiece();
  }
  if (!ReadFully(fd, block->Data(), end - start, start))
    return BufferPiece();
  BufferPiece piece;
  piece.buffer = block;
  piece.start = start;
  piece.size = end - start;
  return piece;
}
