#include "files/streams/output_stream.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/platform/paths.h"
#include "files/fileserver/file_server_functions.h"
#include "files/streams/internal/replace_file.h"
#include "files/streams/ls_error.h"

namespace {

constexpr int MaxPath = MaxPathLength;

} // namespace

// ---------------------------------------------------------------------------------------------
// QOStream

QOStream::QOStream() : _block(new QIStreamBuffer(BlockSize)) {}

QOStream::~QOStream() = default;

int QOStream::Write(const void *src, int n) {
  const auto *from = static_cast<const char *>(src);
  if (n > 0 && static_cast<int64_t>(_blockStart) + _writePos + n > INT32_MAX) {
    // Positions are 32-bit: what would lie beyond them is not written.
    OnWriteLimit();
    n = static_cast<int>(
        std::max<int64_t>(0, INT32_MAX - (static_cast<int64_t>(_blockStart) + _writePos)));
  }
  while (n > 0) {
    int size = _block->Size();
    if (static_cast<int64_t>(size) < static_cast<int64_t>(_writePos) + n) {
      const int64_t wanted = static_cast<int64_t>(_writePos) + n;
      int64_t newSize = std::max(size, 1);
      while (newSize < wanted)
        newSize *= 2;
      Flush(static_cast<int>(std::min<int64_t>(newSize, INT32_MAX)));
      size = _block->Size();
    }
    const int k = std::min(size - _writePos, n);
    if (k <= 0) {
      OnWriteLimit();
      break;
    }
    memcpy(_block->Data() + _writePos, from, k);
    _writePos += k;
    _used = std::max(_used, _writePos);
    n -= k;
    from += k;
  }
  _totalLength = std::max(_totalLength, _blockStart + _writePos);
  return _blockStart + _writePos;
}

// ---------------------------------------------------------------------------------------------
// QOFStream

QOFStream::~QOFStream() { Close(); }

void QOFStream::SetFailed() {
  _fail = true;
  if (_error == 0)
    _error = LSUnknownError;
}

void QOFStream::Open(const char *name) {
  if (_fd != -1)
    Close();
  _fail = false;
  _error = 0;
  _writePos = 0;
  _used = 0;
  _blockStart = 0;
  _totalLength = 0;
  const size_t len = name ? strlen(name) : 0;
  if (len == 0 || len + strlen(TempSuffix) > MaxPath) {
    SetFailed();
    return;
  }
  // The name keeps its "\" separators until it is opened: an operator's path at its start keeps
  // its letters, the names joined to it with "\" are lowered (ConvertToUnixPath).
  char target[MaxPath + 1];
  memcpy(target, name, len + 1);
  // A file the process may not write stays as it is, as it would with a truncating open.
  char path[MaxPath + 1];
  memcpy(path, target, len + 1);
  ConvertToUnixPath(path);
  if (access(path, F_OK) == 0 && access(path, W_OK) != 0) {
    SetFailed();
    return;
  }
  _target = RefString(target);
  char temp[MaxPath + 1];
  memcpy(temp, target, len);
  memcpy(temp + len, TempSuffix, strlen(TempSuffix) + 1);
  _temp = RefString(temp);
  assert(GFileServerWriteFunctions != nullptr && "InitFileServer comes first");
  _fd = GFileServerWriteFunctions->OpenForWrite(temp);
  if (_fd == -1) {
    _target = RefString();
    _temp = RefString();
    SetFailed();
  }
}

void QOFStream::Flush(int newSize) {
  (void)newSize;
  if (_fd != -1 && !_fail && _used > 0) {
    const char *data = _block->Data();
    int done = 0;
    while (done < _used) {
      const ssize_t n = ::write(_fd, data + done, _used - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<int>(n);
    }
    if (done < _used)
      SetFailed();
    _blockStart += _writePos;
    if (!_fail && _used != _writePos) {
      // The writer had moved back inside the block: continue at its position.
      if (lseek(_fd, _blockStart, SEEK_SET) == static_cast<off_t>(-1))
        _fail = true;
    }
  }
  _used = 0;
  _writePos = 0;
}

void QOFStream::SeekP(int pos) {
  if (pos >= _blockStart && pos <= _blockStart + _used) {
    _writePos = pos - _blockStart;
    return;
  }
  Flush(0);
  _blockStart = std::max(pos, 0);
  if (_fd != -1 && !_fail) {
    if (lseek(_fd, _blockStart, SEEK_SET) == static_cast<off_t>(-1))
      _fail = true;
  }
}

void QOFStream::OnWriteLimit() { SetFailed(); }

void QOFStream::Close() { Finish(true); }

void QOFStream::Discard() { Finish(false); }

void QOFStream::Finish(bool keep) {
  if (_fd == -1)
    return;
  if (keep)
    Flush(0);
  if (::close(_fd) != 0)
    SetFailed();
  _fd = -1;
  char temp[MaxPath + 1];
  snprintf(temp, sizeof(temp), "%s", _temp.Data());
  ConvertToUnixPath(temp);
  if (_fail || !keep) {
    if (_fail && _error == 0)
      _error = LSUnknownError;
    unlink(temp);
  } else {
    char target[MaxPath + 1];
    snprintf(target, sizeof(target), "%s", _target.Data());
    ConvertToUnixPath(target);
    if (!ReplacePlainFile(temp, target, _target.Data())) {
      SetFailed();
      unlink(temp);
    }
  }
  _target = RefString();
  _temp = RefString();
  _totalLength = 0;
  _writePos = 0;
  _used = 0;
  _blockStart = 0;
}

// ---------------------------------------------------------------------------------------------
// QOStrStream

void QOStrStream::Flush(int newSize) {
  const int keep = std::min(_totalLength, _block->Size());
  _block->Resize(newSize, std::min(keep, newSize));
  // Bytes between the data and a position set beyond them by seeking read as zeros.
  const int gapEnd = std::min(_writePos, newSize);
  if (gapEnd > keep)
    memset(_block->Data() + keep, 0, gapEnd - keep);
}

void QOStrStream::SeekP(int pos) {
  _writePos = std::max(0, pos - _blockStart);
  const int gapEnd = std::min(_writePos, _block->Size());
  if (gapEnd > _totalLength)
    memset(_block->Data() + _totalLength, 0, gapEnd - _totalLength);
}
