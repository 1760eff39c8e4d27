// The request-facing face of the one file server, used by file buffers, banks and output
// streams, and its write face for the files the program creates. Both are reached through the
// global pointers below, set by `InitFileServer` (file_server.h) and null before it. Request-side
// calls are made on the thread that started the file server (the main thread); `ForgetFile` and
// `IsServerThread` may be called on any thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/streams/stream_buffer.h"

class FileRequest;
class FileTimeRequest;
class ReadHandleInfo;
class RequestableObject;
class RequestContext;

// What a request covers: its read handle, first byte and byte count (all 0 for none).
struct FileRequestRange {
  ReadHandleInfo *handle = nullptr;
  int32_t start = 0;
  int32_t size = 0;
};

class QIFileServerFunctions {
public:
  // Drops the read handle and cached blocks of a file before it is written or deleted. False
  // (and "Flushing file %s not possible - still open") while readers still hold the handle.
  virtual bool FlushReadHandle(const char *name) = 0;
  // Asks for a range, keeping one request per reader in `request` (reused when it covers the
  // range, else replaced; may become null). `target` is told when the data arrive; `context`
  // belongs to the server from this call on. True when the request is ready.
  virtual bool Preload(Ref<FileRequest> &request, RequestableObject *target,
                       RequestContext *context, int32_t priority, ReadHandleInfo *handle,
                       int32_t start, int32_t size) = 0;
  // Blocking read of the page-sized piece at `start`, with read-ahead. An empty piece when the
  // data cannot be read.
  virtual BufferPiece Read(ReadHandleInfo *handle, int32_t start, int32_t size) = 0;
  // Copies [start, start + size) of the file straight into `destination`, without making
  // cache pages: pages already cached are copied from the cache, the others read from the file
  // in one system call per run. The count copied (less at the end of the file), or -1 when it
  // cannot be done so (a page still loading, a read error): the caller takes the paged path.
  virtual int32_t ReadDirect(ReadHandleInfo *handle, int32_t start, int32_t size,
                             void *destination) {
    (void)handle, (void)start, (void)size, (void)destination;
    return -1;
  }
  // For a reader moving through a file in order: a piece of up to `size` bytes from the page
  // start `start` read straight from the file when it is larger than the whole cache (its pages
  // would only push out the others), ending before the first page the cache holds or is reading.
  // The piece's block is `block` when that is a block of this kind and size that only the caller
  // holds, else a new one (put in `block`). An empty piece when the reader takes the paged path
  // (a smaller file, the page at `start` cached or loading, no memory, a read error).
  virtual BufferPiece ReadPastCache(ReadHandleInfo *handle, int32_t start, int32_t size,
                                    Ref<QIStreamBuffer> &block) {
    (void)handle, (void)start, (void)size, (void)block;
    return BufferPiece();
  }
  // The completed request's block at `pos`; size 0 when there is none.
  virtual BufferPiece GetResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos) = 0;
  virtual FileRequestRange GetRequestRange(FileRequest *request) = 0;
  // The handle of a file, never null. The caller owns one use when `CheckReadHandle` is true
  // and gives it back with `CloseReadHandle`; a handle whose file failed to open carries none.
  virtual ReadHandleInfo *OpenReadHandle(const char *name) = 0;
  // Keeps the handle and its blocks over `Suspend`; answers the handle.
  virtual ReadHandleInfo *MakeReadHandlePermanent(ReadHandleInfo *handle) = 0;
  virtual RefString GetReadHandleName(ReadHandleInfo *handle) = 0;
  virtual void CloseReadHandle(ReadHandleInfo *handle) = 0;
  // The handle exists and its file opened.
  virtual bool CheckReadHandle(ReadHandleInfo *handle) = 0;
  virtual int32_t GetPageSize() = 0;
  // Modification time in seconds since 1970; 0 for an invalid handle.
  virtual int32_t GetFileTime(ReadHandleInfo *handle) = 0;
  // Asks the worker for a file's modification time; poll the record's state.
  virtual Ref<FileTimeRequest> RequestFileTime(const char *name) = 0;
  // Size in bytes; 0 for an invalid handle.
  virtual int32_t GetFileSize(ReadHandleInfo *handle) = 0;
  // Takes a handle out of the name lookup: its holders go on reading the file it opened, later
  // opens of the name open the file anew, and the handle goes when its last use does. An idle
  // handle closes at once.
  virtual void RetireReadHandle(ReadHandleInfo *handle) = 0;
  // The file under `name` was replaced or removed; any thread may call it. On the server's
  // thread the handles of the name (in any letter case and either separator) are flushed as
  // with `FlushReadHandle`, and one that readers still hold is retired. Another thread's name
  // waits in a locked list for the server thread's next `Update` or `OpenReadHandle`.
  virtual void ForgetFile(const char *name) = 0;
  // The calling thread is the one that started the server (it may make request-side calls).
  virtual bool IsServerThread() = 0;

protected:
  ~QIFileServerFunctions() = default;
};

class QIFileWriteFunctions {
public:
  // A descriptor for writing (created with the permission bits 0600, truncated), or -1.
  virtual int OpenForWrite(const char *name) = 0;
  // A descriptor for appending (created with 0600), or -1.
  virtual int OpenForAppend(const char *name) = 0;

protected:
  ~QIFileWriteFunctions() = default;
};

extern QIFileServerFunctions *GFileServerFunctions;
extern QIFileWriteFunctions *GFileServerWriteFunctions;
