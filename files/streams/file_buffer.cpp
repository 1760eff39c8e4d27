#include "files/streams/file_buffer.h"

#include <cassert>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "files/fileserver/file_request.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/read_handle.h"
#include "files/fileserver/requestable_object.h"

namespace {

// Largest piece the copying read hands out.
constexpr int32_t MaxCopiedPiece = 65536;
// Read-ahead chunks of plain files are the page size doubled up to this.
constexpr int32_t PrefetchChunkLimit = 32767;

// Clips [pos, pos + len) to [0, size). Positions and lengths compare unsigned, so negative
// values count as "beyond the end".
void ClipRange(int32_t pos, int32_t len, int32_t size, int32_t &outPos, int32_t &outLen) {
  uint32_t limit = size > 0 ? uint32_t(size) : 0;
  uint32_t p = uint32_t(pos) < limit ? uint32_t(pos) : limit;
  uint32_t rest = limit - p;
  uint32_t n = uint32_t(len) < rest ? uint32_t(len) : rest;
  outPos = int32_t(p);
  outLen = int32_t(n);
}

BufferPiece EmptyPiece(int64_t start, int32_t size = 0) {
  BufferPiece piece;
  piece.buffer = new QIStreamBuffer();
  piece.start = start;
  piece.size = size;
  return piece;
}

} // namespace

// IFileBuffer

BufferPiece IFileBuffer::ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current, int32_t pos) {
  (void)hint;
  current.Release();
  int32_t size = GetSize();
  const char *data = GetData();
  if (pos < 0 || pos >= size || data == nullptr)
    return EmptyPiece(pos);
  int32_t n = size - pos < MaxCopiedPiece ? size - pos : MaxCopiedPiece;
  BufferPiece piece;
  piece.buffer = new QIStreamBuffer(n);
  std::memcpy(piece.buffer->Data(), data + pos, size_t(n));
  piece.start = pos;
  piece.size = n;
  return piece;
}

int32_t IFileBuffer::ReadBytes(void *destination, int32_t pos, int32_t len) {
  if (len <= 0 || pos < 0 || destination == nullptr)
    return 0;
  char *out = static_cast<char *>(destination);
  int32_t total = 0;
  for (;;) {
    Ref<QIStreamBuffer> current;
    BufferPiece piece = ReadBuffer(nullptr, current, pos);
    // A piece that does not hold `pos` (an empty or failed read) ends the copy.
    int32_t available = piece.AvailableAt(pos);
    int32_t n = available < len ? available : len;
    if (n > 0)
      std::memcpy(out, piece.DataAt(pos), size_t(n));
    piece.buffer.Release();
    if (n <= 0)
      break;
    total += n;
    out += n;
    pos += n;
    len -= n;
    if (len == 0)
      break;
  }
  return total;
}

// FileBufferMemory

FileBufferMemory::FileBufferMemory(int32_t size) {
  if (size > 0) {
    _data = static_cast<char *>(AllocateChecked(MainAllocator, size));
    _size = size;
  }
}

bool FileBufferMemory::TryAllocate(int32_t size) {
  assert(_data == nullptr && "TryAllocate fills an empty buffer once");
  if (size <= 0)
    return true;
  _data = static_cast<char *>(MainAllocator->Allocate(size));
  _size = _data != nullptr ? size : 0;
  return _data != nullptr;
}

FileBufferMemory::~FileBufferMemory() {
  if (_data != nullptr)
    MainAllocator->Free(_data);
}

int32_t FileBufferMemory::ReadBytes(void *destination, int32_t pos, int32_t len) {
  if (len <= 0 || pos < 0 || destination == nullptr || pos >= _size || _data == nullptr)
    return 0;
  const int32_t n = _size - pos < len ? _size - pos : len;
  std::memcpy(destination, _data + pos, size_t(n));
  return n;
}

bool FileBufferMemory::PreloadRange(Ref<FileRequest> &request, RequestableObject *notify,
                                    RequestContext *context, int32_t priority, int32_t pos,
                                    int32_t len) {
  (void)request, (void)notify, (void)priority, (void)pos, (void)len;
  // The context was handed over with the call; nothing will be told.
  delete context;
  return true;
}

// FileBufferLoading

FileBufferLoading::FileBufferLoading(const char *name) : _server(GFileServerFunctions) {
  if (_server == nullptr)
    return;
  ReadHandleInfo *handle = _server->OpenReadHandle(name);
  if (!_server->CheckReadHandle(handle))
    return; // a handle whose file failed to open carries no use: nothing to close
  _handle = handle;
  _fileSize = _server->GetFileSize(handle);
}

FileBufferLoading::~FileBufferLoading() {
  if (_handle.NotNull())
    _server->CloseReadHandle(_handle);
}

const char *FileBufferLoading::GetData() const {
  DebugLog("Cannot return data");
  return nullptr;
}

ReadHandleInfo *FileBufferLoading::GetReadHandle() const { return _handle; }

BufferPiece FileBufferLoading::ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current,
                                          int32_t pos) {
  // The reader's block may take the next piece read past the cache.
  Ref<QIStreamBuffer> spare = current;
  current.Release();
  if (_handle.IsNull())
    return EmptyPiece(0);
  int32_t page = _server->GetPageSize();
  int32_t p, n;
  ClipRange(pos, 0, _fileSize, p, n);
  p &= ~(page - 1);
  if (p >= _fileSize)
    return EmptyPiece(p);
  _sequentialRun = p == _sequentialEnd ? _sequentialRun + 1 : 0;
  BufferPiece piece = _server->GetResult(hint, _handle, p);
  if (piece.size <= 0 && _sequentialRun >= DirectReadAfterRun)
    piece = _server->ReadPastCache(_handle, p, DirectPieceSize, spare);
  spare.Release();
  if (piece.size <= 0) {
    piece.buffer.Release();
    int32_t rest = _fileSize - p;
    piece = _server->Read(_handle, p, rest < page ? rest : page);
  }
  _sequentialEnd = piece.size > 0 ? piece.start + piece.size : -1;
  return piece;
}

int32_t FileBufferLoading::ReadUncached(void *destination, int32_t pos, int32_t len) {
  if (len <= 0 || pos < 0 || destination == nullptr)
    return 0;
  if (_handle.IsNull())
    return -1;
  int32_t p, n;
  ClipRange(pos, len, _fileSize, p, n);
  return n > 0 ? _server->ReadDirect(_handle, p, n, destination) : 0;
}

bool FileBufferLoading::PreloadRange(Ref<FileRequest> &request, RequestableObject *notify,
                                     RequestContext *context, int32_t priority, int32_t pos,
                                     int32_t len) {
  if (_server == nullptr) {
    delete context;
    return true;
  }
  int32_t p, n;
  ClipRange(pos, len, _fileSize, p, n);
  return _server->Preload(request, notify, context, priority, _handle, p, n);
}

void FileBufferLoading::PrefetchRange(int32_t pos, int32_t len) {
  if (_handle.IsNull())
    return;
  int32_t p, n;
  ClipRange(pos, len, _fileSize, p, n);
  int32_t chunk = _server->GetPageSize();
  while (chunk <= PrefetchChunkLimit)
    chunk *= 2;
  Ref<FileRequest> request;
  while (n >= chunk) {
    _server->Preload(request, nullptr, nullptr, 1, _handle, p, chunk);
    p += chunk;
    n -= chunk;
  }
  if (n > 0)
    _server->Preload(request, nullptr, nullptr, 1, _handle, p, n);
}

bool FileBufferLoading::IsRangeRequested(FileRequest *request, int32_t pos, int32_t len) const {
  if (_server == nullptr)
    return false;
  FileRequestRange range = _server->GetRequestRange(request);
  return range.handle != nullptr && range.handle == _handle.GetRef() && pos >= range.start &&
         int64_t(pos) + len <= int64_t(range.start) + range.size;
}

// FileBufferSub

FileBufferSub::FileBufferSub(IFileBuffer *base, int32_t start, int32_t size) : _base(base) {
  int32_t p, n;
  ClipRange(start, size, base->GetSize(), p, n);
  _start = p;
  _size = n;
}

const char *FileBufferSub::GetData() const {
  const char *data = _base->GetData();
  return data != nullptr ? data + _start : nullptr;
}

BufferPiece FileBufferSub::ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current,
                                      int32_t pos) {
  int32_t p, n;
  ClipRange(pos, 0, _size, p, n);
  BufferPiece piece = _base->ReadBuffer(hint, current, _start + p);
  int64_t baseStart = piece.start;
  // Nothing beyond the window's end is visible.
  int64_t visible = int64_t(_start) + _size - baseStart;
  if (visible < 0)
    visible = 0;
  if (piece.size > visible)
    piece.size = int32_t(visible);
  piece.start = baseStart - _start;
  return piece;
}

int32_t FileBufferSub::ReadBytes(void *destination, int32_t pos, int32_t len) {
  if (len <= 0 || pos < 0 || destination == nullptr)
    return 0;
  int32_t p, n;
  ClipRange(pos, len, _size, p, n);
  return n > 0 ? _base->ReadBytes(destination, _start + p, n) : 0;
}

int32_t FileBufferSub::ReadUncached(void *destination, int32_t pos, int32_t len) {
  if (len <= 0 || pos < 0 || destination == nullptr)
    return 0;
  int32_t p, n;
  ClipRange(pos, len, _size, p, n);
  return n > 0 ? _base->ReadUncached(destination, _start + p, n) : 0;
}

bool FileBufferSub::PreloadRange(Ref<FileRequest> &request, RequestableObject *notify,
                                 RequestContext *context, int32_t priority, int32_t pos,
                                 int32_t len) {
  int32_t p, n;
  ClipRange(pos, len, _size, p, n);
  return _base->PreloadRange(request, notify, context, priority, _start + p, n);
}

void FileBufferSub::PrefetchRange(int32_t pos, int32_t len) {
  int32_t p, n;
  ClipRange(pos, len, _size, p, n);
  _base->PrefetchRange(_start + p, n);
}

bool FileBufferSub::IsRangeRequested(FileRequest *request, int32_t pos, int32_t len) const {
  int32_t p, n;
  ClipRange(pos, len, _size, p, n);
  return _base->IsRangeRequested(request, _start + p, n);
}

// FileBufferError

BufferPiece FileBufferError::ReadBuffer(FileRequest *hint, Ref<QIStreamBuffer> &current,
                                        int32_t pos) {
  (void)hint;
  current.Release();
  // The piece ends at the asked position: a reader finds the end of data there.
  return EmptyPiece(0, pos > 0 ? pos : 0);
}

bool FileBufferError::PreloadRange(Ref<FileRequest> &request, RequestableObject *notify,
                                   RequestContext *context, int32_t priority, int32_t pos,
                                   int32_t len) {
  (void)request, (void)notify, (void)priority, (void)pos, (void)len;
  delete context;
  return true;
}

// Functions

Ref<IFileBuffer> SubFileBuffer(IFileBuffer *buffer, int32_t start, int32_t size) {
  if (buffer == nullptr)
    return nullptr;
  if (start == 0 && uint32_t(size) >= uint32_t(buffer->GetSize()))
    return buffer;
  return new FileBufferSub(buffer, start, size);
}

Ref<IFileBuffer> OpenPlainFileBuffer(const char *name, int32_t start, int32_t size) {
  Ref<IFileBuffer> file = new FileBufferLoading(name);
  return SubFileBuffer(file, start, size);
}
