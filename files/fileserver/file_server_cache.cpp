// The block cache of the file server: blocks indexed by {handle, start, size}, kept in three
// generations by the frame in which they were last used.
#include <cassert>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "files/fileserver/bank_seams.h"
#include "files/fileserver/file_server_st.h"

namespace {

FileInCache *BlockOf(TLinkBidir<2> *node) { return static_cast<FileInCache *>(node); }

const FileBlockKey *KeyOf(const char *key) { return reinterpret_cast<const FileBlockKey *>(key); }

} // namespace

// FileInCache

FileInCache::FileInCache(ReadHandleInfo *handle, int32_t start, int32_t size) : _handle(handle) {
  key.handle = handle;
  key.start = start;
  key.size = size;
}

FileInCache::~FileInCache() = default;

BufferPiece FileInCache::Piece() const {
  BufferPiece piece;
  piece.start = key.start;
  if (data.NotNull()) {
    piece.buffer = data.GetRef();
    piece.size = key.size;
  }
  return piece;
}

uint32_t FileBlockIndexTraits::HashKey(const char *key) {
  const FileBlockKey *k = KeyOf(key);
  return uint32_t(k->start >> 12) + uint32_t(reinterpret_cast<uintptr_t>(k->handle));
}

int FileBlockIndexTraits::CmpKey(const char *a, const char *b) {
  const FileBlockKey *x = KeyOf(a);
  const FileBlockKey *y = KeyOf(b);
  if (x->handle != y->handle)
    return x->handle < y->handle ? -1 : 1;
  if (x->start != y->start)
    return x->start < y->start ? -1 : 1;
  if (x->size != y->size)
    return x->size < y->size ? -1 : 1;
  return 0;
}

// Lock and store

void FileServerST::LockCache() const {
  MainAllocator->Lock();
  _cacheLock.Lock();
}

void FileServerST::UnlockCache() const {
  _cacheLock.Unlock();
  MainAllocator->Unlock();
}

int32_t FileServerST::Generation(const FileInCache *block) const {
  uint32_t age = uint32_t(_frameNumber) - uint32_t(block->frameStamp);
  return age >= 2 ? 2 : int32_t(age);
}

void FileServerST::InsertNewest(FileInCache *block, int32_t memorySize) {
  block->TLinkBidir<2>::InsertBefore(&_generations[0]);
  block->memorySize = memorySize;
  block->frameStamp = _frameNumber;
  for (int32_t g = 0; g < 3; ++g) {
    ++_frameCounts[g];
    _frameSizes[g] += memorySize;
  }
}

void FileServerST::InsertOldest(FileInCache *block, int32_t memorySize) {
  // The front of the oldest list: the first candidate for eviction.
  block->TLinkBidir<2>::InsertBefore(_generations[2].Next());
  block->memorySize = memorySize;
  block->frameStamp = _frameNumber - 2;
  ++_frameCounts[2];
  _frameSizes[2] += memorySize;
}

void FileServerST::RemoveFromStore(FileInCache *block) {
  if (!block->TLinkBidir<2>::IsLinked())
    return;
  for (int32_t g = Generation(block); g < 3; ++g) {
    --_frameCounts[g];
    _frameSizes[g] -= block->memorySize;
  }
  block->memorySize = 0;
  block->frameStamp = FileInCache::NotInStore;
  block->TLinkBidir<2>::Unlink();
}

void FileServerST::CollectBlocks(AutoArray<Ref<FileInCache>> &out) const {
  for (int32_t g = 2; g >= 0; --g) {
    const TLinkBidir<2> *head = &_generations[g];
    for (TLinkBidir<2> *node = head->Next(); node != head; node = node->Next())
      out.Add(BlockOf(node));
  }
}

FileInCache *FileServerST::FindBlock(ReadHandleInfo *handle, int32_t start, int32_t size) const {
  FileBlockKey key;
  key.handle = handle;
  key.start = start;
  key.size = size;
  const Ref<FileInCache> *found = _blockIndex.Find(reinterpret_cast<const char *>(&key));
  return found != nullptr ? found->GetRef() : nullptr;
}

FileInCache *FileServerST::GetOrCreateBlock(ReadHandleInfo *handle, int32_t start, int32_t size) {
  CacheLockHold hold(*this);
  if (FileInCache *block = FindBlock(handle, start, size))
    return block;
  FileInCache *block = new FileInCache(handle, start, size);
  // The generation list holds one reference, the index another.
  block->RefCount::AddRef();
  InsertNewest(block, FileInCache::BaseMemorySize);
  _blockIndex.Add(block);
  AddHandleUse(handle, true);
  return block;
}

void FileServerST::TouchBlock(FileInCache *block) {
  CacheLockHold hold(*this);
  if (!block->TLinkBidir<2>::IsLinked())
    return;
  if (block->frameStamp == _frameNumber) {
    block->TLinkBidir<2>::Unlink();
    block->TLinkBidir<2>::InsertBefore(&_generations[0]);
    return;
  }
  int32_t memorySize =
      FileInCache::BaseMemorySize + (block->data.NotNull() ? block->data->Size() : 0);
  RemoveFromStore(block);
  InsertNewest(block, memorySize);
}

void FileServerST::AddWaiter(FileInCache *block, FileRequest *request) {
  CacheLockHold hold(*this);
  for (int32_t i = 0; i < block->waiters.Size(); ++i) {
    FileRequest *other = block->waiters[i];
    if (other == request)
      continue;
    bool known = false;
    for (int32_t j = 0; j < request->dependencies.Size(); ++j) {
      if (request->dependencies[j].GetRef() == other) {
        known = true;
        break;
      }
    }
    if (!known)
      request->dependencies.Add(other);
  }
  block->waiters.Add(request);
  ++request->pending;
}

void FileServerST::LinkExistingBlocks(FileRequest *request, ReadHandleInfo *handle, int32_t start,
                                      int32_t size) {
  CacheLockHold hold(*this);
  int32_t page = PageSize();
  int64_t end = int64_t(start) + size;
  for (int64_t pos = start; pos < end; pos += page) {
    FileInCache *block = FindBlock(handle, int32_t(pos), BlockLength(handle, int32_t(pos)));
    if (block == nullptr)
      break;
    int64_t index = (int64_t(block->key.start) - int64_t(request->start)) / page;
    if (index >= 0 && index < request->blocks.Size())
      request->blocks[int32_t(index)] = block;
    if (!block->IsLoaded())
      AddWaiter(block, request);
  }
}

void FileServerST::ReleaseWaiters(FileInCache *block, FileRequest *completing) {
  // Taken out first: a notice delivered at once may make new requests for the same block.
  AutoArray<Ref<FileRequest>> waiters;
  waiters.Move(block->waiters);
  for (int32_t i = 0; i < waiters.Size(); ++i) {
    FileRequest *waiter = waiters[i];
    if (completing != nullptr && waiter != completing) {
      for (int32_t j = 0; j < waiter->dependencies.Size(); ++j) {
        if (waiter->dependencies[j].GetRef() == completing) {
          waiter->dependencies.Delete(j);
          break;
        }
      }
    }
    BlockArrived(waiter, false, false);
  }
}

bool FileServerST::StoreBlock(QIStreamBuffer *data, ReadHandleInfo *handle, int32_t start,
                              int32_t size, bool callNow, bool store, bool old,
                              FileRequest *completing) {
  CacheLockHold hold(*this);
  Ref<FileInCache> block = FindBlock(handle, start, size);
  if (block.IsNull()) {
    if (store) {
      // The block was flushed while it was being read: make it again.
      DebugLog("%s", "Item should be already created");
      FileInCache *fresh = new FileInCache(handle, start, size);
      fresh->data = data;
      fresh->RefCount::AddRef();
      int32_t memorySize = FileInCache::BaseMemorySize + (data != nullptr ? data->Size() : 0);
      if (old)
        InsertOldest(fresh, memorySize);
      else
        InsertNewest(fresh, memorySize);
      _blockIndex.Add(fresh);
      AddHandleUse(handle, true);
    }
    return false;
  }
  if (block->IsLoaded()) {
    if (!old)
      TouchBlock(block);
    return false;
  }
  if (store) {
    RemoveFromStore(block);
    block->data = data;
    int32_t memorySize = FileInCache::BaseMemorySize + (data != nullptr ? data->Size() : 0);
    if (old)
      InsertOldest(block, memorySize);
    else
      InsertNewest(block, memorySize);
  } else {
    // The read failed or was cancelled: the placeholder goes before anybody is told.
    ReleaseBlock(block);
  }
  AutoArray<Ref<FileRequest>> waiters;
  waiters.Move(block->waiters);
  for (int32_t i = 0; i < waiters.Size(); ++i) {
    FileRequest *waiter = waiters[i];
    BlockArrived(waiter, callNow, store);
    if (completing != nullptr && waiter != completing) {
      for (int32_t j = 0; j < waiter->dependencies.Size(); ++j) {
        if (waiter->dependencies[j].GetRef() == completing) {
          waiter->dependencies.Delete(j);
          break;
        }
      }
    }
  }
  return true;
}

void FileServerST::ReleaseBlock(FileInCache *block) {
  CacheLockHold hold(*this);
  Ref<FileInCache> keep = block;
  if (block->TLinkBidir<2>::IsLinked()) {
    ReleaseHandleUse(block->Handle(), true);
    RemoveFromStore(block);
    // The list's reference.
    block->RefCount::Release();
  }
  if (FindBlock(block->Handle(), block->key.start, block->key.size) == block)
    _blockIndex.Remove(reinterpret_cast<const char *>(&block->key));
}

uint32_t FileServerST::ReleaseOne() {
  CacheLockHold hold(*this);
  for (int32_t g = 2; g >= 0; --g) {
    TLinkBidir<2> *head = &_generations[g];
    for (TLinkBidir<2> *node = head->Next(); node != head; node = node->Next()) {
      FileInCache *block = BlockOf(node);
      if (block->waiters.Size() > 0 || block->lockCount > 0)
        continue;
      uint32_t size = uint32_t(block->memorySize);
      ReleaseBlock(block);
      return size;
    }
  }
  return 0;
}

void FileServerST::OnFrame() {
  CacheLockHold hold(*this);
  _generations[2].SpliceAtEnd(&_generations[1]);
  _generations[1].SpliceAtEnd(&_generations[0]);
  _frameCounts[1] = _frameCounts[0];
  _frameSizes[1] = _frameSizes[0];
  _frameCounts[0] = 0;
  _frameSizes[0] = 0;
  ++_frameNumber;
}

uint32_t FileServerST::BytesHeld() const {
  CacheLockHold hold(*this);
  return uint32_t(_frameSizes[2]);
}

uint32_t FileServerST::BytesRecentlyUsed() const {
  CacheLockHold hold(*this);
  return uint32_t(_frameSizes[1]);
}

RefString FileServerST::Label() const { return RefString("File cache"); }

void FileServerST::TrimCache() {
  CacheLockHold hold(*this);
  while (_cacheLimit < _frameSizes[2] && _frameCounts[2] > 1) {
    if (ReleaseOne() == 0)
      break;
  }
}

void FileServerST::SetMaxCacheSize(int32_t bytes) {
  _cacheLimit = bytes;
  TrimCache();
}

void FileServerST::ReleaseUnusedBlocks() {
  CacheLockHold hold(*this);
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    FileInCache *block = blocks[i];
    if (block->waiters.Size() == 0 && block->lockCount < 1 && !block->Handle()->permanent)
      ReleaseBlock(block);
  }
}

void FileServerST::ReleaseAllBlocks() {
  CacheLockHold hold(*this);
  _blockIndex.Clear(true);
  while (ReleaseOne() != 0) {
  }
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    FileInCache *block = blocks[i];
    // Requests waiting for a block that is dropped are let go of, so none is kept alive by it.
    ReleaseWaiters(block, nullptr);
    RemoveFromStore(block);
    block->RefCount::Release();
  }
}

void FileServerST::FlushBankHandle(ReadHandleInfo *handle) {
  if (handle == nullptr)
    return;
  CacheLockHold hold(*this);
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    FileInCache *block = blocks[i];
    if (block->key.handle != handle)
      continue;
    // Whatever waits for the block is released first (as failed), so no reader waits for a
    // block that is gone.
    ReleaseWaiters(block, nullptr);
    ReleaseBlock(block);
  }
}

void FileServerST::FlushBank(QFBank *bank) {
  if (bank == nullptr || GQFBankUsesHandle == nullptr)
    return;
  CacheLockHold hold(*this);
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    FileInCache *block = blocks[i];
    if (!GQFBankUsesHandle(bank, block->Handle()))
      continue;
    ReleaseWaiters(block, nullptr);
    ReleaseBlock(block);
  }
}

bool FileServerST::FlushReadHandle(const char *name) {
  AssertRequestThread();
  GQFBankFunctions->ReleaseFile(name);
  Ref<ReadHandleInfo> handle = FindOrOpenHandle(name, true);
  if (handle.IsNull())
    return true;
  bool valid = handle->IsValid();
  for (;;) {
    Ref<FileRequest> waiting;
    for (int32_t i = 0; i < _heap.Size(); ++i) {
      if (_heap[i]->handle.GetRef() == handle.GetRef()) {
        waiting = _heap[i];
        break;
      }
    }
    if (waiting.IsNull())
      waiting = _worker.FindRequestOfHandle(handle);
    if (waiting.IsNull())
      break;
    WaitOne(waiting, 0);
    _worker.ProcessCompleted();
  }
  {
    CacheLockHold hold(*this);
    AutoArray<Ref<FileInCache>> blocks;
    CollectBlocks(blocks);
    for (int32_t i = 0; i < blocks.Size(); ++i) {
      if (blocks[i]->key.handle == handle.GetRef()) {
        ReleaseWaiters(blocks[i], nullptr);
        ReleaseBlock(blocks[i]);
      }
    }
  }
  if (valid)
    ReleaseHandleUse(handle, false);
  if (handle->refs == 0) {
    CloseIfIdle(handle);
    return true;
  }
  DebugLog("Flushing file %s not possible - still open", name);
  return false;
}
