// Read handles: one open file of the file server, shared by name by every reader, request and
// cache block that uses it. The server's handle cache keeps them in a list, least recently
// used first, and closes idle ones when there are too many. Handles are used on the thread that
// started the server; the worker only runs their open operation and reads through the
// descriptor.
#pragma once

#include <cstdint>

#include "core/containers/link_bidir.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/fileserver/file_operations.h"
#include "files/fileserver/requestable_object.h"

class FileRequest;
class FileServerST;

class ReadHandleInfo : public TLinkBidir<1>, public RequestableObject {
public:
  explicit ReadHandleInfo(const RefString &name) : fileName(name) {}

  // Notices for a handle may run on any thread; it has nothing to do with them.
  int32_t RequestThread() const override { return -1; }
  void RequestDone(RequestContext *context, bool failed) override { (void)context, (void)failed; }

  // The descriptor (-1 when the open failed), waiting for the open when it is still running.
  virtual int32_t GetDescriptor() = 0;
  // The file's modification time in seconds since 1970 (0 when unknown).
  virtual int32_t GetModificationTime() = 0;
  bool IsValid() { return GetDescriptor() != -1; }
  // Starts the read of the request's pages; true when it completed at once.
  virtual bool StartRead(FileRequest *request, bool urgent) = 0;
  virtual void OnRequestQueued(FileRequest *request) { (void)request; }
  virtual void OnReadStart(FileRequest *request) { (void)request; }
  virtual Ref<IOverlapped> GetOpenOperation() = 0;

  // The name the handle was opened with.
  RefString fileName;
  // 0 when the open failed.
  int32_t fileSize = 0;
  // Uses by readers, requests and cache blocks, and how many of them are cache blocks.
  int32_t refs = 0;
  int32_t cacheRefs = 0;
  // Kept with its blocks over `Suspend`.
  bool permanent = false;
  // In the server's handle cache (counted by its counters).
  bool inCache = false;
  // Taken out of the handle cache while it was in use: keeps the cache's reference until its
  // last use goes.
  bool retired = false;
  // A blocking read that misses at `sequentialEnd` continues a sequential reader: its read and
  // read-ahead grow from `sequentialSize` (main thread only).
  int32_t sequentialEnd = -1;
  int32_t sequentialSize = 0;
};

// A handle over a descriptor opened by the worker.
class ReadHandleInfoNormal final : public ReadHandleInfo {
public:
  ReadHandleInfoNormal(FileServerST *server, const RefString &name, OverlappedOpen *open);
  // Closes the descriptor.
  ~ReadHandleInfoNormal() override;

  int32_t GetDescriptor() override;
  int32_t GetModificationTime() override;
  bool StartRead(FileRequest *request, bool urgent) override;
  Ref<IOverlapped> GetOpenOperation() override { return _openOperation.GetRef(); }
  OverlappedOpen *GetOpen() const { return _openOperation; }

private:
  FileServerST *_server;
  Ref<OverlappedOpen> _openOperation;
};
