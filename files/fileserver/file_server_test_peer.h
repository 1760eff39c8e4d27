// Test-only inspection of the file server's internals (its queue, cache, handle cache and
// worker), for the tests of this module and of the modules that read through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/fileserver/file_server_st.h"

class FileServerTestPeer {
public:
  explicit FileServerTestPeer(FileServerST &server) : _s(server) {}

  // Requests
  int32_t HeapSize() const { return _s._heap.Size(); }
  FileRequest *HeapAt(int32_t i) const { return _s._heap[i]; }
  std::vector<FileRequest *> Heap() const {
    std::vector<FileRequest *> out;
    for (int32_t i = 0; i < _s._heap.Size(); ++i)
      out.push_back(_s._heap[i]);
    return out;
  }
  int32_t RequestsInFlight() const { return _s._requestsInFlight; }
  int32_t BytesInFlight() const { return _s._bytesInFlight; }
  int32_t BytesQueued() const { return _s._bytesQueued; }
  int32_t LiveRequests() const { return _s._liveRequests; }
  void Submit(int32_t maxPriority, int32_t budget, bool ignoreDelay) {
    _s.Submit(maxPriority, budget, ignoreDelay);
  }
  void CompleteRequest(FileRequest *request, int32_t bytes, bool callNow) {
    _s.CompleteRequest(request, bytes, callNow);
  }

  // Block cache
  FileInCache *FindBlock(ReadHandleInfo *handle, int32_t start, int32_t size) const {
    return _s.FindBlock(handle, start, size);
  }
  FileInCache *GetOrCreateBlock(ReadHandleInfo *handle, int32_t start, int32_t size) {
    return _s.GetOrCreateBlock(handle, start, size);
  }
  void TouchBlock(FileInCache *block) { _s.TouchBlock(block); }
  bool StoreBlock(QIStreamBufferPage *data, ReadHandleInfo *handle, int32_t start, int32_t size,
                  bool store, bool old) {
    return _s.StoreBlock(data, handle, start, size, false, store, old, nullptr);
  }
  int32_t Generation(const FileInCache *block) const { return _s.Generation(block); }
  int32_t FrameCount(int32_t g) const { return _s._frameCounts[g]; }
  int32_t FrameSize(int32_t g) const { return _s._frameSizes[g]; }
  int32_t BlockCount() const { return _s._blockIndex.ItemCount(); }
  int32_t CacheLimit() const { return _s._cacheLimit; }
  // The blocks of one generation list in list order.
  std::vector<FileInCache *> GenerationList(int32_t g) const {
    std::vector<FileInCache *> out;
    const TLinkBidir<2> *head = &_s._generations[g];
    for (TLinkBidir<2> *node = head->Next(); node != head; node = node->Next())
      out.push_back(static_cast<FileInCache *>(node));
    return out;
  }

  // Handle cache
  int32_t HandleCount() const { return _s._handleCount; }
  int32_t IdleHandles() const { return _s._idleHandles; }
  int32_t UserOpenHandles() const { return _s._userOpenHandles; }
  std::vector<ReadHandleInfo *> Handles() const {
    std::vector<ReadHandleInfo *> out;
    for (TLinkBidir<1> *node = _s._handleList.Next(); node != &_s._handleList; node = node->Next())
      out.push_back(static_cast<ReadHandleInfo *>(node));
    return out;
  }
  std::vector<std::string> HandleNames() const {
    std::vector<std::string> out;
    for (ReadHandleInfo *handle : Handles())
      out.push_back(handle->fileName.Data());
    return out;
  }
  void AddHandleUse(ReadHandleInfo *handle, bool cache) { _s.AddHandleUse(handle, cache); }
  bool ReleaseHandleUse(ReadHandleInfo *handle, bool cache) {
    return _s.ReleaseHandleUse(handle, cache);
  }
  // Gives back a user use without the idle trim (to build large idle caches).
  void ReleaseUseUntrimmed(ReadHandleInfo *handle) {
    --handle->refs;
    if (handle->refs == handle->cacheRefs)
      --_s._userOpenHandles;
    if (handle->refs == 0)
      ++_s._idleHandles;
  }
  bool Started() const { return _s._started; }

  // Worker
  FileServerWorkerThread &Worker() { return _s._worker; }
  std::vector<IOverlapped *> Operations() const {
    std::vector<IOverlapped *> out;
    ScopedLock hold(_s._worker._queueLock);
    for (int32_t i = 0; i < _s._worker._operations.Size(); ++i)
      out.push_back(_s._worker._operations[i]);
    return out;
  }
  int32_t StartedCount() const {
    ScopedLock hold(_s._worker._queueLock);
    return _s._worker._startedCount;
  }
  int32_t CompletedCount() const {
    ScopedLock hold(_s._worker._queueLock);
    return _s._worker._completedCount;
  }

private:
  FileServerST &_s;
};
