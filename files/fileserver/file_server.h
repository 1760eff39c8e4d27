// The one asynchronous file server through which every file is read: its scheduling face
// (requests, waiting, per-frame update, suspend, clear, shutdown), reached through `GFileServer`.
// `InitFileServer` builds it after the core's init (attaching the calling thread as a thread
// object and starting the worker thread); `ExitFileServer` takes it down. Every operation here
// is called on the thread that started the server (the main thread).
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class FileRequest;
class FileTimeRequest;
class QFBank;
class ReadHandleInfo;
class RequestableObject;
class RequestContext;

class FileServer : public RefCount {
public:
  // Requests a range of a named file (opened and closed around the request), then `IsReady`.
  virtual bool PreloadFile(int32_t priority, const char *name, int32_t start, int32_t size) = 0;
  virtual bool PreloadHandle(int32_t priority, ReadHandleInfo *handle, int32_t start,
                             int32_t size) = 0;
  // The request for a range of a named file, or null (missing file, nothing to read, or all of
  // it cached).
  virtual Ref<FileRequest> RequestFile(int32_t priority, const char *name, int32_t start,
                                       int32_t size) = 0;
  // Asks for [start, start + size) of the handle's file. `target` (may be null) is told when the
  // data arrive; `context` belongs to the server from this call on. Null when nothing is left to
  // wait for (the notice has then been delivered); else the request (possibly one made before
  // for the same data).
  virtual Ref<FileRequest> Request(RequestableObject *target, RequestContext *context,
                                   int32_t priority, ReadHandleInfo *handle, int32_t start,
                                   int32_t size) = 0;
  // Waits until the request's data are there; false when the positive time-out (ms) ran out.
  // Zero or less waits without limit.
  virtual bool Wait(FileRequest *request, int32_t timeoutMs) = 0;
  // Polls (moving the queue): true when the data are there. Null is ready.
  virtual bool IsReady(FileRequest *request) = 0;
  // One comparison: no block of the request is still loading. Null is ready.
  virtual bool IsDataReady(FileRequest *request) = 0;
  // Waits for the request the worker is at.
  virtual void WaitForCurrent(int32_t timeoutMs) = 0;
  // Every queued request gets priority 100, then the queue runs without the background delay.
  virtual void ResetPriorities() = 0;
  // Adds an object to tell; a null request logs "No handler can be attached to a NULL request".
  virtual void AttachHandler(FileRequest *request, RequestableObject *target,
                             RequestContext *context) = 0;
  virtual void Start() = 0;
  // Start-up passes "preload.ini" and "dvd.ini"; the world calls the hook while loading. These
  // do nothing in this server.
  virtual void LoadPreloadList(const char *name) { (void)name; }
  virtual void LoadMediaList(const char *name) { (void)name; }
  virtual void WorldLoadHook() {}
  // Runs `Update` until the worker's queue and the waiting heap are empty.
  virtual void WaitForAll() = 0;
  virtual void Restart() = 0;
  // Finishes the queue, releases idle blocks and handles (not permanent ones) and stops
  // driving the update callback; a later open or `Restart` starts again.
  virtual void Suspend() = 0;
  // Moves the queue, delivers queued notices and trims the cache.
  virtual void Update() = 0;
  // Delivers the notices queued for a thread index (-1 to 6).
  virtual void RunHandlers(int32_t threadIndex) = 0;
  // 0 to 1: how busy the server is (20 operations or 8 MiB outstanding is 1).
  virtual float GetLoad() { return 0.0f; }
  // Operations outstanding; `bytes` (may be null) receives the bytes outstanding.
  virtual int32_t GetQueueSize(int32_t *bytes) {
    if (bytes != nullptr)
      *bytes = 0;
    return 0;
  }
  virtual void SetMaxCacheSize(int32_t bytes) = 0;
  // Empties the server: queued requests dropped, cache and handle cache emptied.
  virtual void Clear() = 0;
  // Stops the worker; later operations run at once on the calling thread.
  virtual void Shutdown() {}
  // Drops the cached blocks of a bank's file (nothing for null).
  virtual void FlushBank(QFBank *bank) = 0;
  virtual bool CheckIntegrity() { return true; }
  virtual Ref<FileTimeRequest> RequestFileTime(const char *name) = 0;
  // Opens a "\"-style path (relative to the working directory unless it begins with "/", "\" or
  // "~"; lowered unless it begins with "/", see ConvertToUnixPath); a file O_CREAT makes gets
  // `mode` less the umask. The descriptor, or -1.
  virtual int32_t OpenFile(const char *path, int32_t flags, int32_t mode) = 0;
};

extern FileServer *GFileServer;

// Builds the one file server after the core's init: attaches the calling thread as a thread
// object, registers the block cache on the low-level free-on-demand list and starts the worker.
// Sets GFileServer, GFileServerFunctions and GFileServerWriteFunctions. A second call does
// nothing.
void InitFileServer();
// Shuts the server down and destroys it; the global pointers become null.
void ExitFileServer();

// Creates every directory of a file path split at "\" and "/" (never the last component); a
// drive prefix ("c:") is skipped.
void CreatePath(const char *path);
