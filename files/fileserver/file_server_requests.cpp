// Requests of the file server: making and merging them, the waiting heap, starting reads
// within the in-flight limits, completion and notices.
#include <cassert>
#include <cstdlib>
#include <utility>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/mem_functions.h"
#include "files/fileserver/bank_seams.h"
#include "files/fileserver/file_server_st.h"

namespace {

// The block the pages of one read share. Its allocation may fail (empty block).
class ReadBlock final : public QIStreamBuffer {
public:
  explicit ReadBlock(int32_t size) {
    _data = static_cast<char *>(MainAllocator->Allocate(size));
    _size = _data != nullptr ? size : 0;
  }
};

// One page of a shared block, which lives as long as any of its pages.
class PageOfBlock final : public QIStreamBuffer {
public:
  PageOfBlock(QIStreamBuffer *whole, int32_t offset, int32_t size) : _whole(whole) {
    _data = whole->Data() + offset;
    _size = size;
  }
  ~PageOfBlock() override {
    // The bytes belong to the shared block.
    _data = nullptr;
    _size = 0;
  }

private:
  Ref<QIStreamBuffer> _whole;
};

} // namespace

FileRequest::FileRequest(FileServerST *owner) : server(owner) {}

FileRequest::~FileRequest() {
  if (server != nullptr)
    server->ReleaseRequest(this);
}

void FileServerST::ReleaseRequest(FileRequest *request) {
  UnlockBlocks(request);
  if (request->handle.NotNull())
    ReleaseHandleUse(request->handle, false);
  --_liveRequests;
}

void FileServerST::AssertRequestThread() const {
  [[maybe_unused]] pthread_t owner = _mainThreadId.load(std::memory_order_relaxed);
  assert(owner == 0 || pthread_equal(owner, pthread_self()));
}

bool FileServerST::OnMainThread() const {
  return FileServerThreadQuery(uint64_t(_mainThreadId.load(std::memory_order_relaxed)));
}

int32_t FileServerST::NowMs() const { return int32_t(uint64_t(TimeMicroseconds() / 1000)); }

int32_t FileServerST::BlockLength(ReadHandleInfo *handle, int32_t pageStart) const {
  int32_t rest = handle->fileSize - pageStart;
  return rest < PageSize() ? rest : PageSize();
}

// The waiting heap

bool FileServerST::Precedes(const FileRequest *a, const FileRequest *b) {
  if (a->priority != b->priority)
    return a->priority < b->priority;
  if (a->handle.GetRef() != b->handle.GetRef())
    return a->handle.GetRef() < b->handle.GetRef();
  return uint32_t(a->sourcePos) < uint32_t(b->sourcePos);
}

void FileServerST::HeapSwap(int32_t a, int32_t b) {
  std::swap(_heap[a], _heap[b]);
  _heap[a]->heapIndex = a;
  _heap[b]->heapIndex = b;
}

void FileServerST::HeapFix(int32_t index) {
  while (index > 0) {
    int32_t parent = (index - 1) / 2;
    if (!Precedes(_heap[index], _heap[parent]))
      break;
    HeapSwap(index, parent);
    index = parent;
  }
  for (;;) {
    int32_t best = index;
    int32_t left = 2 * index + 1;
    int32_t right = left + 1;
    if (left < _heap.Size() && Precedes(_heap[left], _heap[best]))
      best = left;
    if (right < _heap.Size() && Precedes(_heap[right], _heap[best]))
      best = right;
    if (best == index)
      break;
    HeapSwap(index, best);
    index = best;
  }
}

void FileServerST::HeapPush(FileRequest *request) {
  request->heapIndex = _heap.Add(request);
  HeapFix(request->heapIndex);
}

void FileServerST::HeapRemove(FileRequest *request) {
  int32_t index = request->heapIndex;
  if (index < 0 || index >= _heap.Size() || _heap[index].GetRef() != request)
    return;
  Ref<FileRequest> keep = request;
  int32_t last = _heap.Size() - 1;
  if (index != last)
    HeapSwap(index, last);
  _heap.Delete(last);
  request->heapIndex = -1;
  if (index < _heap.Size())
    HeapFix(index);
}

Ref<FileRequest> FileServerST::HeapPop() {
  if (_heap.Size() == 0)
    return nullptr;
  Ref<FileRequest> top = _heap[0];
  HeapRemove(top);
  return top;
}

void FileServerST::HeapRebuild() {
  for (int32_t i = 0; i < _heap.Size(); ++i)
    _heap[i]->heapIndex = i;
  for (int32_t i = _heap.Size() / 2 - 1; i >= 0; --i)
    HeapFix(i);
}

void FileServerST::ChangePriority(FileRequest *request, int32_t priority) {
  CacheLockHold hold(*this);
  request->SetPriority(priority);
  if (request->queued && request->heapIndex >= 0)
    HeapFix(request->heapIndex);
}

// Making requests

Ref<FileRequest> FileServerST::Request(RequestableObject *target, RequestContext *context,
                                       int32_t priority, ReadHandleInfo *handle, int32_t start,
                                       int32_t size) {
  AssertRequestThread();
  int32_t fileSize = GetFileSize(handle);
  if (size <= 0 || uint32_t(start) >= uint32_t(fileSize)) {
    Deliver(true, context, target, true);
    return nullptr;
  }
  int32_t page = PageSize();
  int32_t alignedStart = start & ~(page - 1);
  int64_t alignedSize = (int64_t(start - alignedStart) + size + page - 1) / page * page;
  if (alignedSize > fileSize - alignedStart)
    alignedSize = fileSize - alignedStart;
  int32_t pages = int32_t((alignedSize + page - 1) / page);

  Ref<FileRequest> request = new FileRequest(this);
  ++_liveRequests;
  request->handle = handle;
  AddHandleUse(handle, false);
  request->start = uint32_t(alignedStart);
  request->end = uint32_t(alignedStart + alignedSize);
  request->readStart = alignedStart;
  request->readSize = 0;
  request->priority = priority;
  request->requestTime = NowMs();
  request->blocks.Resize(pages);

  // Pages taken from the cache are locked for the duration of this call.
  AutoArray<bool> held;
  held.Resize(pages);
  for (int32_t i = 0; i < pages; ++i)
    held[i] = false;
  auto take = [&](int32_t i, FileInCache *block) {
    held[i] = true;
    ++block->lockCount;
    request->blocks[i] = block;
    TouchBlock(block);
  };
  auto dropTaken = [&]() {
    CacheLockHold hold(*this);
    for (int32_t i = 0; i < pages; ++i) {
      if (held[i]) {
        held[i] = false;
        --request->blocks[i]->lockCount;
      }
    }
  };
  auto loadedAt = [&](int32_t i) -> FileInCache * {
    int32_t pos = alignedStart + i * page;
    FileInCache *block = FindBlock(handle, pos, BlockLength(handle, pos));
    return block != nullptr && block->IsLoaded() ? block : nullptr;
  };

  LockCache();
  int32_t front = 0;
  while (front < pages) {
    FileInCache *block = loadedAt(front);
    if (block == nullptr)
      break;
    take(front, block);
    ++front;
  }
  if (front == pages) {
    UnlockCache();
    LockBlocks(request);
    Deliver(true, context, target, true);
    dropTaken();
    if (OnMainThread())
      return nullptr;
    return request;
  }
  int32_t back = pages;
  while (back > front) {
    FileInCache *block = loadedAt(back - 1);
    if (block == nullptr)
      break;
    take(back - 1, block);
    --back;
  }
  UnlockCache();

  int32_t middleStart = alignedStart + front * page;
  int64_t middleEnd = int64_t(alignedStart) + int64_t(back) * page;
  if (middleEnd > alignedStart + alignedSize)
    middleEnd = alignedStart + alignedSize;
  Ref<FileRequest> result = AddRequest(request, handle, priority, middleStart,
                                       int32_t(middleEnd - middleStart), target, context);
  dropTaken();
  return result;
}

Ref<FileRequest> FileServerST::AddRequest(FileRequest *request, ReadHandleInfo *handle,
                                          int32_t priority, int32_t start, int32_t size,
                                          RequestableObject *target, RequestContext *context) {
  int32_t page = PageSize();
  int32_t asked = start;
  int32_t askedSize = size;

  LockCache();
  while (size > 0) {
    int32_t length = BlockLength(handle, start);
    if (FindBlock(handle, start, length) == nullptr)
      break;
    start += length;
    size -= length;
  }
  if (size <= 0) {
    // Every block exists: join a request already loading them when it covers the range.
    for (int64_t pos = asked; pos < int64_t(asked) + askedSize; pos += page) {
      FileInCache *block = FindBlock(handle, int32_t(pos), BlockLength(handle, int32_t(pos)));
      if (block == nullptr)
        continue;
      for (int32_t i = 0; i < block->waiters.Size(); ++i) {
        FileRequest *waiting = block->waiters[i];
        if (waiting->start <= request->start && waiting->end >= request->end &&
            waiting->handle.GetRef() == handle && waiting->readStart <= asked &&
            int64_t(waiting->readStart) + waiting->readSize >= int64_t(asked) + askedSize) {
          Ref<FileRequest> reused = waiting;
          UnlockCache();
          if (priority < reused->priority)
            ChangePriority(reused, priority);
          AddHandler(reused, target, context);
          return reused;
        }
      }
    }
    LinkExistingBlocks(request, handle, asked, askedSize);
    UnlockCache();
    LockBlocks(request);
    AddHandler(request, target, context);
    return request;
  }

  LinkExistingBlocks(request, handle, asked, askedSize);
  while (size > 0) {
    int32_t lastPos = start + (size - 1) / page * page;
    FileInCache *block = FindBlock(handle, lastPos, BlockLength(handle, lastPos));
    if (block == nullptr)
      break;
    size = lastPos - start;
    if (!block->IsLoaded())
      AddWaiter(block, request);
    int64_t index = (int64_t(lastPos) - int64_t(request->start)) / page;
    if (index >= 0 && index < request->blocks.Size())
      request->blocks[int32_t(index)] = block;
  }
  UnlockCache();

  request->sourcePos = start;
  request->readStart = start;
  request->sourceSize = size;
  request->readSize = size;
  request->priority = priority;
  request->requestTime = NowMs();
  request->queued = true;
  handle->OnRequestQueued(request);
  LockCache();
  for (int64_t pos = start; pos < int64_t(start) + size; pos += page) {
    FileInCache *block = GetOrCreateBlock(handle, int32_t(pos), BlockLength(handle, int32_t(pos)));
    int64_t index = (pos - int64_t(request->start)) / page;
    if (index >= 0 && index < request->blocks.Size())
      request->blocks[int32_t(index)] = block;
    if (!block->IsLoaded())
      AddWaiter(block, request);
  }
  UnlockCache();

  LockBlocks(request);
  AddHandler(request, target, context);
  HeapPush(request);
  _bytesQueued += size;
  if (_heap.Size() > HeapSubmitThreshold || priority < 1)
    Submit(500, INT32_MAX, false);
  return request;
}

void FileServerST::LockBlocks(FileRequest *request) {
  CacheLockHold hold(*this);
  for (int32_t i = 0; i < request->blocks.Size(); ++i) {
    if (FileInCache *block = request->blocks[i]) {
      ++block->lockCount;
      ++request->lockedBlocks;
    }
  }
  ++request->lockHolds;
}

void FileServerST::UnlockBlocks(FileRequest *request) {
  if (request->lockHolds < 1)
    return;
  CacheLockHold hold(*this);
  for (int32_t i = 0; i < request->blocks.Size(); ++i) {
    if (FileInCache *block = request->blocks[i]) {
      --block->lockCount;
      --request->lockedBlocks;
    }
  }
  --request->lockHolds;
}

// Starting and completing reads

void FileServerST::Submit(int32_t maxPriority, int32_t budget, bool ignoreDelay) {
  int32_t limit = OnMainThread() ? MaxRequestsInFlight : MaxRequestsInFlightOther;
  for (;;) {
    if ((_requestsInFlight > limit || _bytesInFlight > MaxBytesInFlight) && maxPriority != 0)
      break;
    if (--budget < 0)
      break;
    if (_heap.Size() == 0)
      break;
    FileRequest *head = _heap[0];
    if (head->priority > maxPriority)
      break;
    if (!ignoreDelay && head->priority > BackgroundPriority &&
        int32_t(uint32_t(NowMs()) - uint32_t(head->requestTime)) < BackgroundDelayMs)
      break;
    Ref<FileRequest> request = HeapPop();
    _bytesQueued -= request->sourceSize;
    BeginRead(request, request->priority == 0);
  }
}

void FileServerST::OutOfReadMemory(int32_t bytes) {
  if (FreeLowLevelMemory(2 * int64_t(bytes)) == 0 && ReleaseOne() == 0) {
    FatalErrorMessage("Fatal error: Out of memory in the file operation");
    std::abort();
  }
}

void FileServerST::BeginRead(FileRequest *request, bool urgent) {
  request->queued = false;
  if (request->sourceSize == 0)
    return;
  int32_t page = PageSize();
  int32_t count = int32_t((int64_t(request->sourceSize) + page - 1) / page);
  request->pages.Realloc(count);
  if (count == 1) {
    Ref<QIStreamBufferPage> buffer = new QIStreamBufferPage();
    while (buffer->Size() == 0) {
      OutOfReadMemory(page);
      buffer = new QIStreamBufferPage();
    }
    request->pages.Add(buffer.GetRef());
  } else {
    // The pages of the read share one block, so that they are filled by one read.
    const int32_t bytes = count * page;
    Ref<ReadBlock> whole = new ReadBlock(bytes);
    while (whole->Size() == 0) {
      OutOfReadMemory(bytes);
      whole = new ReadBlock(bytes);
    }
    for (int32_t i = 0; i < count; ++i)
      request->pages.Add(new PageOfBlock(whole, i * page, page));
  }
  request->handle->OnReadStart(request);
  ++_requestsInFlight;
  _bytesInFlight += request->sourceSize;
  if (request->handle->StartRead(request, urgent))
    CompleteRequest(request, request->sourceSize, false);
}

void FileServerST::ReadDone(FileRequest *request, int32_t bytesRead, int32_t error,
                            IOverlapped *operation) {
  (void)error;
  Ref<FileRequest> keep = request;
  // A short or failed read completes with the bytes really read: the request fails.
  CompleteRequest(request, bytesRead, false);
  if (request->currentOperation.GetRef() == operation)
    request->currentOperation.Release();
}

void FileServerST::CompleteRequest(FileRequest *request, int32_t bytes, bool callNow) {
  Ref<FileRequest> keep = request;
  bool wasQueued = request->queued;
  if (!wasQueued) {
    --_requestsInFlight;
    _bytesInFlight -= request->sourceSize;
    request->done = true;
  } else {
    _bytesQueued -= request->sourceSize;
    HeapRemove(request);
    request->queued = false;
  }
  bool ok = bytes == request->sourceSize && !wasQueued;
  if (!ok)
    request->failed = true;
  int32_t page = PageSize();
  for (int32_t i = 0; int64_t(i) * page < request->readSize; ++i) {
    int32_t pos = request->readStart + i * page;
    int32_t length = request->readSize - i * page < page ? request->readSize - i * page : page;
    QIStreamBuffer *data =
        !wasQueued && i < request->pages.Size() ? request->pages[i].GetRef() : nullptr;
    StoreBlock(data, request->handle, pos, length, callNow, ok, false, request);
  }
  // A failed read hands out none of its bytes.
  if (!ok)
    request->pages.Clear();
  if (request->pending <= 0 && request->handlers.Size() > 0)
    NotifyHandlers(request, callNow, ok);
}

void FileServerST::BlockArrived(FileRequest *request, bool callNow, bool ok) {
  if (!ok)
    request->failed = true;
  assert(request->pending > 0);
  if (--request->pending == 0)
    NotifyHandlers(request, callNow, !request->failed);
}

void FileServerST::DropQueuedRequests() {
  while (_heap.Size() > 0) {
    Ref<FileRequest> request = HeapPop();
    // Dropped without notice; whoever waits for its blocks is released (as failed).
    request->handlers.Clear();
    CompleteRequest(request, 0, false);
  }
  _bytesQueued = 0;
}

// Notices

void FileServerST::AddHandler(FileRequest *request, RequestableObject *target,
                              RequestContext *context) {
  request->handlers.Add(RequestHandler(target, context));
}

void FileServerST::AttachHandler(FileRequest *request, RequestableObject *target,
                                 RequestContext *context) {
  AssertRequestThread();
  if (request == nullptr) {
    DebugLog("%s", "No handler can be attached to a NULL request");
    delete context;
    return;
  }
  AddHandler(request, target, context);
}

void FileServerST::NotifyHandlers(FileRequest *request, bool callNow, bool ok) {
  AutoArray<RequestHandler> handlers;
  handlers.Move(request->handlers);
  for (int32_t i = 0; i < handlers.Size(); ++i) {
    RequestableObject *target = handlers[i].target.GetLink();
    if (target == nullptr)
      continue;
    RequestContext *context = handlers[i].context;
    handlers[i].context = nullptr;
    Deliver(callNow, context, target, ok);
  }
}

void FileServerST::Deliver(bool callNow, RequestContext *context, RequestableObject *target,
                           bool ok) {
  if (target == nullptr) {
    delete context;
    return;
  }
  int32_t index = target->RequestThread();
  bool now = (callNow && (index == -1 || (index == 0 && OnMainThread()))) ||
             target->DeliverAtOnce() || index < -1 || index > 6;
  if (now) {
    target->RequestDone(context, !ok);
    delete context;
    return;
  }
  QueuedNotice *notice = new QueuedNotice;
  notice->target = target;
  notice->context = context;
  notice->failed = !ok;
  notice->next = _notices[index + 1];
  _notices[index + 1] = notice;
}

void FileServerST::RunHandlers(int32_t threadIndex) {
  if (threadIndex < -1 || threadIndex > 6)
    return;
  QueuedNotice *list = _notices[threadIndex + 1];
  _notices[threadIndex + 1] = nullptr;
  // Pushed at the head: reversed, they run in the order they were queued.
  QueuedNotice *ordered = nullptr;
  while (list != nullptr) {
    QueuedNotice *next = list->next;
    list->next = ordered;
    ordered = list;
    list = next;
  }
  while (ordered != nullptr) {
    QueuedNotice *notice = ordered;
    ordered = notice->next;
    if (RequestableObject *target = notice->target.GetLink())
      target->RequestDone(notice->context, notice->failed);
    delete notice->context;
    delete notice;
  }
}

// Queue control

void FileServerST::ProcessQueue(int32_t budget, bool ignoreDelay) {
  AssertRequestThread();
  _worker.ProcessCompleted();
  Submit(INT32_MAX, budget, ignoreDelay);
}

void FileServerST::ResetPriorities() {
  AssertRequestThread();
  {
    CacheLockHold hold(*this);
    for (int32_t i = 0; i < _heap.Size(); ++i)
      _heap[i]->SetPriority(100);
    HeapRebuild();
  }
  if (OnMainThread())
    ProcessQueue(INT32_MAX, true);
}

RefString FileServerST::RequestText(FileRequest *request) {
  ReadHandleInfo *handle = request->handle;
  RefString bank =
      DescribeBankRange(handle, request->readStart, request->readStart + request->readSize);
  return FormatString("(P%d) %x:%x:%s/%s", request->priority, unsigned(request->readStart),
                      unsigned(request->readSize), handle != nullptr ? handle->fileName.Data() : "",
                      bank.Data());
}

// Whole files and handles

Ref<FileRequest> FileServerST::RequestFile(int32_t priority, const char *name, int32_t start,
                                           int32_t size) {
  ReadHandleInfo *handle = OpenReadHandle(name);
  if (!CheckReadHandle(handle))
    return nullptr;
  int32_t fileSize = GetFileSize(handle);
  if (uint32_t(start) > uint32_t(fileSize))
    start = fileSize;
  if (uint32_t(size) > uint32_t(fileSize - start))
    size = fileSize - start;
  Ref<FileRequest> request = Request(nullptr, nullptr, priority, handle, start, size);
  CloseReadHandle(handle);
  return request;
}

bool FileServerST::PreloadFile(int32_t priority, const char *name, int32_t start, int32_t size) {
  Ref<FileRequest> request = RequestFile(priority, name, start, size);
  return IsReady(request);
}

bool FileServerST::PreloadHandle(int32_t priority, ReadHandleInfo *handle, int32_t start,
                                 int32_t size) {
  Ref<FileRequest> request = Request(nullptr, nullptr, priority, handle, start, size);
  return IsReady(request);
}
