// The operations the file server's worker thread performs: opening a file, reading the pages of
// a request and querying a file's modification time. A requesting thread makes an operation and
// submits it; the worker performs it (`Perform`); the requesting thread later collects it and
// runs `OnDone`. The done flag is the hand-over between the two threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"

class FileRequest;
class FileServerST;
class FileServerWorkerThread;

// Where the worker's file position stands after the last operation: {descriptor, position}.
struct FilePosition {
  int32_t descriptor = 0;
  int32_t position = 0;
};

class IOverlapped : public RefCount {
public:
  // Set when submitted.
  FileServerWorkerThread *worker = nullptr;

  virtual int32_t GetFileDescriptor() const = 0;
  virtual const RefString *GetFileName() const = 0;
  virtual RefString GetText() const = 0;
  virtual FileRequest *GetRequest() const { return nullptr; }
  virtual int32_t GetMemoryNeeded() const { return 0; }
  // True once performed; any thread may ask.
  bool IsDone() const { return _done.load(std::memory_order_acquire); }
  // Whether this operation must wait for `other` (is it or comes after it).
  virtual bool DependsOn(const IOverlapped *other) const { return other == this; }
  // Runs on the worker: false when it cannot proceed now (tried again later).
  virtual bool Perform(FilePosition &lastPosition) = 0;
  // Runs on the collecting thread after the operation was performed.
  virtual void OnDone() {}
  // Whether the operation would not continue where the last one stopped.
  virtual bool NeedsSeek(const FilePosition &last) const { return (void)last, false; }

protected:
  void MarkDone() { _done.store(true, std::memory_order_release); }

private:
  std::atomic<bool> _done{false};
};

// Opens a file (read only by default) for a read handle.
class OverlappedOpen final : public IOverlapped {
public:
  OverlappedOpen(FileServerST *server, const RefString &fileName, int32_t flags = 0,
                 int32_t mode = 0400);

  int32_t GetFileDescriptor() const override { return descriptor; }
  const RefString *GetFileName() const override { return &fileName; }
  RefString GetText() const override;
  bool Perform(FilePosition &lastPosition) override;

  RefString fileName;
  int32_t flags;
  int32_t mode;
  // -1 until opened and when the open failed.
  int32_t descriptor = -1;
  // 2 when the file does not exist, -1 for any other failure, 0 when it opened.
  int32_t openError = 0;

private:
  FileServerST *_server;
};

// A file's modification time, asked for asynchronously. The reader polls `IsDone`.
class FileTimeRequest : public RefCount {
public:
  static constexpr int32_t StateDone = int32_t(0x80000000u);

  // Seconds since 1970 (0 for a missing file), valid once done.
  int32_t GetTime();
  bool IsDone();

  int32_t time = 0;
  // 0 pending, StateDone done.
  int32_t state = 0;
  CriticalSection lock;
};

class OverlappedGetFileTime final : public IOverlapped {
public:
  OverlappedGetFileTime(FileServerST *server, const RefString &fileName, FileTimeRequest *result);

  int32_t GetFileDescriptor() const override { return 0; }
  const RefString *GetFileName() const override { return &fileName; }
  RefString GetText() const override;
  bool Perform(FilePosition &lastPosition) override;

  RefString fileName;
  Ref<FileTimeRequest> result;

private:
  FileServerST *_server;
};

// Reads the pages of one request through the descriptor of its file's open operation.
class OverlappedReadScatter final : public IOverlapped {
public:
  OverlappedReadScatter(IOverlapped *openOperation, FileRequest *request, int32_t alignment);

  int32_t GetFileDescriptor() const override { return openOperation->GetFileDescriptor(); }
  const RefString *GetFileName() const override { return openOperation->GetFileName(); }
  RefString GetText() const override;
  FileRequest *GetRequest() const override { return request; }
  int32_t GetMemoryNeeded() const override;
  bool DependsOn(const IOverlapped *other) const override {
    return other == this || openOperation->DependsOn(other);
  }
  // Reads the whole range, over partial reads and interruptions. An error or an early end of
  // file records `readError` and the bytes really read, and zero-fills the rest of the pages.
  bool Perform(FilePosition &lastPosition) override;
  // Completes the request with the bytes really read.
  void OnDone() override;
  bool NeedsSeek(const FilePosition &last) const override;

  Ref<IOverlapped> openOperation;
  Ref<FileRequest> request;
  int32_t alignment;
  // The request's size rounded up to the alignment.
  int32_t alignedSize;
  // errno of a failed read, or -1 for an early end of file; 0 when every byte was read.
  int32_t readError = 0;
  int32_t bytesRead = 0;
};
