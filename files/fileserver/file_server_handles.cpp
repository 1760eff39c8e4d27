// The read-handle cache of the file server.
#include <unistd.h>

#include <cassert>
#include <climits>

#include "core/log/frame_functions.h"
#include "core/memory/free_on_demand.h"
#include "core/platform/file_system.h"
#include "files/fileserver/file_server_st.h"

namespace {

ReadHandleInfo *HandleOf(TLinkBidir<1> *node) { return static_cast<ReadHandleInfo *>(node); }

// One file in two spellings: letter case and the separator ("\\" or "/") aside. The handle
// cache itself tells names apart by everything but letter case.
int FoldFileNameChar(char c) {
  if (c == '\\')
    return '/';
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool SameFileName(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int ca = FoldFileNameChar(*a);
    int cb = FoldFileNameChar(*b);
    if (ca != cb)
      return false;
    if (ca == 0)
      return true;
  }
}

} // namespace

void FileServerST::AddHandleUse(ReadHandleInfo *handle, bool cache) {
  if (handle == nullptr)
    return;
  bool counted = handle->inCache;
  if (handle->refs == 0 && counted)
    --_idleHandles;
  bool userBefore = handle->refs > handle->cacheRefs;
  ++handle->refs;
  if (cache)
    ++handle->cacheRefs;
  else if (!userBefore && counted)
    ++_userOpenHandles;
}

bool FileServerST::ReleaseHandleUse(ReadHandleInfo *handle, bool cache) {
  if (handle == nullptr)
    return true;
  if (!handle->IsValid()) {
    DebugLog("%s", "Invalid _handle closed");
    return true;
  }
  if (handle->refs <= 0 || (cache && handle->cacheRefs <= 0)) {
    assert(!"a use released that was never taken");
    return handle->refs <= 0;
  }
  bool counted = handle->inCache;
  --handle->refs;
  if (cache)
    --handle->cacheRefs;
  else if (handle->refs == handle->cacheRefs && counted)
    --_userOpenHandles;
  if (handle->retired) {
    if (handle->refs == 0) {
      // The cache's reference, kept while the handle was in use: the file closes now.
      handle->retired = false;
      handle->RefCount::Release();
      return true;
    }
    // Nobody can reach the blocks of a retired handle once its users are gone; dropping them
    // may free the handle.
    if (!cache && handle->refs == handle->cacheRefs) {
      DropRetiredBlocks(handle);
      return true;
    }
    return false;
  }
  if (handle->refs > 0)
    return false;
  if (counted) {
    ++_idleHandles;
    // Most recently used: to the end of the list.
    handle->TLinkBidir<1>::Unlink();
    handle->TLinkBidir<1>::InsertBefore(&_handleList);
    TrimIdleHandles();
  }
  return true;
}

void FileServerST::RemoveHandle(ReadHandleInfo *handle) {
  if (handle->refs == 0)
    --_idleHandles;
  else if (handle->refs > handle->cacheRefs)
    --_userOpenHandles;
  --_handleCount;
  handle->TLinkBidir<1>::Unlink();
  handle->inCache = false;
  // The list's reference; the file closes when nobody else holds the handle.
  handle->RefCount::Release();
}

void FileServerST::RetireReadHandle(ReadHandleInfo *handle) {
  AssertRequestThread();
  if (handle == nullptr || !handle->inCache)
    return;
  if (handle->refs == 0) {
    RemoveHandle(handle);
    return;
  }
  // Out of the counters and the list as `RemoveHandle` does, but the list's reference stays
  // with the handle until `ReleaseHandleUse` gives back its last use.
  if (handle->refs > handle->cacheRefs)
    --_userOpenHandles;
  --_handleCount;
  handle->TLinkBidir<1>::Unlink();
  handle->inCache = false;
  handle->retired = true;
  if (handle->refs == handle->cacheRefs)
    DropRetiredBlocks(handle);
}

void FileServerST::DropRetiredBlocks(ReadHandleInfo *handle) {
  // The blocks' uses may be the last: the handle stays alive until the loop is done.
  Ref<ReadHandleInfo> keep = handle;
  CacheLockHold hold(*this);
  AutoArray<Ref<FileInCache>> blocks;
  CollectBlocks(blocks);
  for (int32_t i = 0; i < blocks.Size(); ++i) {
    if (blocks[i]->key.handle == handle)
      ReleaseBlock(blocks[i]);
  }
}

bool FileServerST::IsServerThread() {
  pthread_t owner = _mainThreadId.load(std::memory_order_acquire);
  return owner != 0 && pthread_equal(owner, pthread_self());
}

void FileServerST::ForgetFile(const char *name) {
  if (name == nullptr || *name == 0)
    return;
  if (IsServerThread()) {
    ForgetPostedFiles();
    ForgetFileNow(name);
    return;
  }
  RefString copy(name);
  ScopedLock hold(_postedLock);
  _postedNames.Add(copy);
  _namesPosted.store(true, std::memory_order_release);
}

void FileServerST::ForgetPostedFiles() {
  if (!_namesPosted.load(std::memory_order_acquire))
    return;
  AutoArray<RefString> names;
  {
    ScopedLock hold(_postedLock);
    names.Move(_postedNames);
    _namesPosted.store(false, std::memory_order_relaxed);
  }
  for (int32_t i = 0; i < names.Size(); ++i)
    ForgetFileNow(names[i]);
}

void FileServerST::ForgetFileNow(const char *name) {
  // The name as given first (banks let go of the file too, and the message names it).
  if (!FlushReadHandle(name)) {
    for (TLinkBidir<1> *node = _handleList.Next(); node != &_handleList; node = node->Next()) {
      ReadHandleInfo *handle = HandleOf(node);
      if (StrICmp(handle->fileName, name) == 0) {
        RetireReadHandle(handle);
        break;
      }
    }
  }
  // Then the handles of other spellings of the same file.
  AutoArray<Ref<ReadHandleInfo>> others;
  for (TLinkBidir<1> *node = _handleList.Next(); node != &_handleList; node = node->Next()) {
    ReadHandleInfo *handle = HandleOf(node);
    if (SameFileName(handle->fileName, name))
      others.Add(Ref<ReadHandleInfo>(handle));
  }
  for (int32_t i = 0; i < others.Size(); ++i) {
    ReadHandleInfo *handle = others[i];
    if (handle->inCache && !FlushReadHandle(handle->fileName))
      RetireReadHandle(handle);
  }
}

void FileServerST::TrimIdleHandles() {
  while (_idleHandles > MaxIdleHandles) {
    bool removed = false;
    TLinkBidir<1> *node = _handleList.Next();
    while (node != &_handleList && _idleHandles > MaxIdleHandles) {
      ReadHandleInfo *handle = HandleOf(node);
      node = node->Next();
      if (handle->refs == 0) {
        RemoveHandle(handle);
        removed = true;
      }
    }
    if (!removed) {
      DebugLog("%s", "Handle cache corrupt");
      break;
    }
  }
}

bool FileServerST::CloseIfIdle(ReadHandleInfo *handle) {
  if (handle == nullptr || handle->refs > 0 || !handle->inCache)
    return false;
  RemoveHandle(handle);
  return true;
}

void FileServerST::ReleaseIdleHandles() {
  TLinkBidir<1> *node = _handleList.Next();
  while (node != &_handleList) {
    ReadHandleInfo *handle = HandleOf(node);
    node = node->Next();
    if (handle->refs == 0 && !handle->permanent)
      RemoveHandle(handle);
  }
}

void FileServerST::CloseAllHandles() {
  while (!_handleList.IsEmptyHead())
    RemoveHandle(HandleOf(_handleList.Next()));
  _handleCount = 0;
  _idleHandles = 0;
  _userOpenHandles = 0;
}

ReadHandleInfo *FileServerST::FindOrOpenHandle(const char *name, bool findOnly) {
  for (TLinkBidir<1> *node = _handleList.Next(); node != &_handleList; node = node->Next()) {
    ReadHandleInfo *handle = HandleOf(node);
    if (StrICmp(handle->fileName, name) != 0)
      continue;
    // A handle whose file failed to open answers as it is, without a new attempt.
    if (handle->IsValid()) {
      AddHandleUse(handle, false);
      handle->TLinkBidir<1>::Unlink();
      handle->TLinkBidir<1>::InsertBefore(&_handleList);
    }
    return handle;
  }
  if (findOnly)
    return nullptr;

  FileRequestHook(int64_t(8) * PageSize());
  RefString fileName(name);
  Ref<OverlappedOpen> open = new OverlappedOpen(this, fileName, 0, 0400);
  Ref<ReadHandleInfoNormal> handle = new ReadHandleInfoNormal(this, fileName, open);
  // Opening is synchronous for the caller: with the worker idle there is nothing to overtake, so
  // the caller opens the file itself instead of waiting for the worker to wake up.
  if (!_worker.PerformIfIdle(open))
    _worker.SubmitOperation(open, true);
  if (!open->IsDone())
    _worker.WaitForOperation(open, 0);
  if (open->IsDone() && open->descriptor != -1) {
    int64_t size = FileSizeOfDescriptor(open->descriptor);
    if (size < 0 || size > INT32_MAX) {
      // Sizes are 32-bit: a file that cannot be measured or is too large is refused.
      close(open->descriptor);
      open->descriptor = -1;
      open->openError = -1;
    } else {
      handle->fileSize = int32_t(size);
    }
  }

  handle->TLinkBidir<1>::InsertBefore(&_handleList);
  handle->RefCount::AddRef();
  handle->inCache = true;
  ++_handleCount;
  if (handle->IsValid()) {
    handle->refs = 1;
    ++_userOpenHandles;
  } else {
    handle->fileSize = 0;
    ++_idleHandles;
    TrimIdleHandles();
  }
  return handle;
}

ReadHandleInfo *FileServerST::OpenReadHandle(const char *name) {
  if (!_started)
    Start();
  AssertRequestThread();
  ForgetPostedFiles();
  int32_t limit = _userOpenHandles + MaxIdleHandles;
  if (limit < MinHandleLimit)
    limit = MinHandleLimit;
  while (_handleCount > limit) {
    ReadHandleInfo *first = nullptr;
    for (TLinkBidir<1> *node = _handleList.Next(); node != &_handleList; node = node->Next()) {
      ReadHandleInfo *handle = HandleOf(node);
      if (handle->refs == handle->cacheRefs) {
        first = handle;
        break;
      }
    }
    if (first == nullptr || first->refs != 0)
      break;
    CloseIfIdle(first);
  }
  return FindOrOpenHandle(name, false);
}

ReadHandleInfo *FileServerST::MakeReadHandlePermanent(ReadHandleInfo *handle) {
  if (handle != nullptr)
    handle->permanent = true;
  return handle;
}

RefString FileServerST::GetReadHandleName(ReadHandleInfo *handle) {
  return handle != nullptr ? handle->fileName : RefString();
}

void FileServerST::CloseReadHandle(ReadHandleInfo *handle) {
  AssertRequestThread();
  if (CheckReadHandle(handle))
    ReleaseHandleUse(handle, false);
}

bool FileServerST::CheckReadHandle(ReadHandleInfo *handle) {
  return handle != nullptr && handle->IsValid();
}

int32_t FileServerST::GetFileSize(ReadHandleInfo *handle) {
  return CheckReadHandle(handle) ? handle->fileSize : 0;
}

int32_t FileServerST::GetFileTime(ReadHandleInfo *handle) {
  return CheckReadHandle(handle) ? handle->GetModificationTime() : 0;
}

int32_t FileServerST::GetReadHandleFd(ReadHandleInfo *handle) {
  return CheckReadHandle(handle) ? handle->GetDescriptor() : -1;
}
