// File buffers: the shared, reference-counted source of bytes behind every input stream. A
// buffer is a whole plain file read through the file server (`FileBufferLoading`), bytes in
// memory (`FileBufferMemory`), a window onto another buffer (`FileBufferSub`) or the stand-in for
// a file that failed to open (`FileBufferError`). Readers ask for pieces at a position and get
// reference-counted blocks; a buffer holds no lock of its own. Plain files are read on the thread
// that runs the file server's requests (the main thread).
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/streams/stream_buffer.h"

class FileRequest;
class QIFileServerFunctions;
class ReadHandleInfo;
class RequestableObject;
class RequestContext;

// The abstract source. Sizes and positions are 32-bit; only a piece's start is 64-bit.
class IFileBuffer : public RefCount {
public:
  // True when the buffer stands for a file that failed to open.
  virtual bool IsError() const = 0;
  // The whole content where the kind holds it in memory, else null.
  virtual const char *GetData() const = 0;
  virtual int32_t GetSize() const = 0;
  // A piece holding the byte at `pos`, or an empty piece at or before `pos` when there is none.
  // `current` (the caller's block) is released first so its memory can be reused. `hint` is the
  // caller's last preload request; only plain files use it. The default copies at most 64 KB
  // from `GetData`.
  virtual BufferPiece ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current, int32_t pos);
  // Asks for the range to be read in the background; `request` is replaced by the request that
  // covers it. `notify` (may be null) is told through `RequestDone` with `context`; the context
  // belongs to the callee from the call on (buffers that tell nobody delete it). True when the
  // data are already available.
  virtual bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify,
                            RequestContext *context, int32_t priority, int32_t pos,
                            int32_t len) = 0;
  // Asks for the range to be read ahead, without notice and without keeping the requests.
  virtual void PrefetchRange(int32_t pos, int32_t len) { (void)pos, (void)len; }
  // Whether `request` already covers the range.
  virtual bool IsRangeRequested(FileRequest *request, int32_t pos, int32_t len) const {
    return (void)request, (void)pos, (void)len, false;
  }
  // Copies up to `len` bytes from `pos` to `destination`; answers the count copied (fewer at the
  // end of the data, and never bytes that could not be read). The rest of the destination is
  // left untouched.
  virtual int32_t ReadBytes(void *destination, int32_t pos, int32_t len);
  // Copies like `ReadBytes` for data read once: nothing of it is kept in the file server's
  // cache. -1 when the buffer cannot read so (the caller then uses `ReadBytes`).
  virtual int32_t ReadUncached(void *destination, int32_t pos, int32_t len) {
    (void)destination, (void)pos, (void)len;
    return -1;
  }
  // The file server's read handle of a plain file, else null.
  virtual ReadHandleInfo *GetReadHandle() const { return nullptr; }
};

// Bytes already in memory: the creator fills them through `GetData`.
class FileBufferMemory final : public IFileBuffer {
public:
  // `size` bytes, contents undefined (0 or less gives an empty buffer); out of memory is fatal.
  explicit FileBufferMemory(int32_t size);
  // An empty buffer that `TryAllocate` fills.
  FileBufferMemory() = default;
  ~FileBufferMemory() override;

  // Room for `size` bytes (contents undefined) on an empty buffer; false when the memory cannot
  // be had. For sizes announced by untrusted data, where a failure is reported, not fatal.
  bool TryAllocate(int32_t size);

  bool IsError() const override { return false; }
  const char *GetData() const override { return _data; }
  char *GetWritableData() { return _data; }
  int32_t GetSize() const override { return _size; }
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override;
  // One copy out of the block.
  int32_t ReadBytes(void *destination, int32_t pos, int32_t len) override;
  int32_t ReadUncached(void *destination, int32_t pos, int32_t len) override {
    return ReadBytes(destination, pos, len);
  }
  double GetMemoryUsed() const override { return _size; }

private:
  char *_data = nullptr;
  int32_t _size = 0;
};

// A whole plain file read page by page through the file server in use when it was made. A file
// that does not open (or no file server) leaves the buffer without handle: `IsError` true,
// size 0. A reader that moves on piece after piece through a file larger than the whole cache
// is given pieces of up to `DirectPieceSize` read past the cache where it holds no pages
// (`ReadPastCache`), in the block of the reader's previous such piece when nobody else holds it.
class FileBufferLoading final : public IFileBuffer {
public:
  static constexpr int32_t DirectPieceSize = 65536;
  // Pieces in a row, each starting where the one before ended, before reads past the cache are
  // tried (a short read that crosses a page stays with the cache).
  static constexpr int32_t DirectReadAfterRun = 2;

  explicit FileBufferLoading(const char *name);
  ~FileBufferLoading() override;

  bool IsError() const override { return _handle == nullptr; }
  // Misuse: logs "Cannot return data" and gives null.
  const char *GetData() const override;
  int32_t GetSize() const override { return _fileSize; }
  BufferPiece ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current, int32_t pos) override;
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override;
  // Requests of 32 KB at priority 1.
  void PrefetchRange(int32_t pos, int32_t len) override;
  bool IsRangeRequested(FileRequest *request, int32_t pos, int32_t len) const override;
  // From the file into the destination without making cache pages (pages already cached are
  // copied from the cache); -1 when a page is still loading or the file cannot be read.
  int32_t ReadUncached(void *destination, int32_t pos, int32_t len) override;
  ReadHandleInfo *GetReadHandle() const override;

private:
  // The server the handle came from.
  QIFileServerFunctions *_server;
  Ref<ReadHandleInfo> _handle;
  int32_t _fileSize = 0;
  // Where the last piece handed out ended, and how many pieces in a row began where the one
  // before them ended.
  int64_t _sequentialEnd = -1;
  int32_t _sequentialRun = 0;
};

// A window [start, start + size) of another buffer; positions are the window's. Pieces keep the
// base's blocks, with starts relative to the window and sizes cut at the window's end.
class FileBufferSub final : public IFileBuffer {
public:
  // The window is clipped to the base: start at most the base size, size at most what remains
  // (both compared unsigned, so -1 and -2 mean "to the end").
  FileBufferSub(IFileBuffer *base, int32_t start, int32_t size);

  bool IsError() const override { return _base->IsError(); }
  const char *GetData() const override;
  int32_t GetSize() const override { return _size; }
  BufferPiece ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current, int32_t pos) override;
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override;
  void PrefetchRange(int32_t pos, int32_t len) override;
  bool IsRangeRequested(FileRequest *request, int32_t pos, int32_t len) const override;
  // The base's read of the window's part of the range.
  int32_t ReadBytes(void *destination, int32_t pos, int32_t len) override;
  int32_t ReadUncached(void *destination, int32_t pos, int32_t len) override;

  IFileBuffer *GetBase() const { return _base; }
  int32_t GetStart() const { return _start; }

private:
  Ref<IFileBuffer> _base;
  int32_t _start;
  int32_t _size;
};

// The stand-in for a file that failed to open: size 0, every read an empty piece that ends at
// the asked position.
class FileBufferError final : public IFileBuffer {
public:
  bool IsError() const override { return true; }
  const char *GetData() const override { return nullptr; }
  int32_t GetSize() const override { return 0; }
  BufferPiece ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current, int32_t pos) override;
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override;
};

// A plain file as a buffer, narrowed by `SubFileBuffer` with start and size.
Ref<IFileBuffer> OpenPlainFileBuffer(const char *name, int32_t start, int32_t size);
// The buffer itself when start is 0 and size is -1, -2 or at least the buffer's size (compared
// unsigned); otherwise a window onto it.
Ref<IFileBuffer> SubFileBuffer(IFileBuffer *buffer, int32_t start, int32_t size);
