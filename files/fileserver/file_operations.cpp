#include "files/fileserver/file_operations.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/memory/mem_functions.h"
#include "files/fileserver/file_request.h"
#include "files/fileserver/file_server_st.h"

// OverlappedOpen

OverlappedOpen::OverlappedOpen(FileServerST *server, const RefString &name, int32_t openFlags,
                               int32_t openMode)
    : fileName(name), flags(openFlags), mode(openMode), _server(server) {}

RefString OverlappedOpen::GetText() const { return RefString("open ") + fileName; }

bool OverlappedOpen::Perform(FilePosition &lastPosition) {
  descriptor = _server->OpenFile(fileName, flags, mode);
  if (descriptor == -1)
    openError = errno == ENOENT ? 2 : -1;
  lastPosition = FilePosition();
  MarkDone();
  return true;
}

// FileTimeRequest

int32_t FileTimeRequest::GetTime() {
  ScopedLock hold(lock);
  return time;
}

bool FileTimeRequest::IsDone() {
  ScopedLock hold(lock);
  return state == StateDone;
}

// OverlappedGetFileTime

OverlappedGetFileTime::OverlappedGetFileTime(FileServerST *server, const RefString &name,
                                             FileTimeRequest *record)
    : fileName(name), result(record), _server(server) {}

RefString OverlappedGetFileTime::GetText() const { return RefString("time ") + fileName; }

bool OverlappedGetFileTime::Perform(FilePosition &lastPosition) {
  int32_t seconds = 0;
  int descriptor = _server->OpenFile(fileName, 0, 0400);
  if (descriptor != -1) {
    struct stat info;
    if (fstat(descriptor, &info) == 0)
      seconds = int32_t(info.st_mtime);
    close(descriptor);
  }
  {
    ScopedLock hold(result->lock);
    result->time = seconds;
    if (result->state == 0)
      result->state = FileTimeRequest::StateDone;
  }
  lastPosition = FilePosition();
  MarkDone();
  return true;
}

// OverlappedReadScatter

OverlappedReadScatter::OverlappedReadScatter(IOverlapped *open, FileRequest *read,
                                             int32_t readAlignment)
    : openOperation(open), request(read), alignment(readAlignment > 0 ? readAlignment : 1) {
  int64_t size = read->sourceSize;
  alignedSize = int32_t((size + alignment - 1) / alignment * alignment);
}

RefString OverlappedReadScatter::GetText() const { return request->server->RequestText(request); }

int32_t OverlappedReadScatter::GetMemoryNeeded() const { return MainAllocator->PageSize(); }

bool OverlappedReadScatter::NeedsSeek(const FilePosition &last) const {
  return openOperation->GetFileDescriptor() != last.descriptor ||
         request->sourcePos != last.position;
}

bool OverlappedReadScatter::Perform(FilePosition &lastPosition) {
  int descriptor = openOperation->GetFileDescriptor();
  int32_t pos = request->sourcePos;
  int32_t size = request->sourceSize;
  int32_t page = MainAllocator->PageSize();
  int32_t chunk = page / alignment * alignment;
  if (chunk <= 0)
    chunk = page;
  int32_t pages = request->pages.Size();
  // Bytes each page buffer takes: a chunk, less for the last and never more than it holds.
  auto wanted = [&](int32_t i) {
    int32_t want = size - i * chunk < chunk ? size - i * chunk : chunk;
    int32_t room = request->pages[i]->Size();
    return want < room ? want : room;
  };
  // One scatter read fills many page buffers; partial reads and interruptions go on where they
  // stopped.
  constexpr int32_t MaxVectors = 64;
  iovec vectors[MaxVectors];
  int32_t total = 0;
  int32_t index = 0;
  int32_t offset = 0;
  readError = 0;
  while (index < pages && readError == 0) {
    int32_t count = 0;
    for (int32_t i = index; i < pages && count < MaxVectors; ++i) {
      int32_t skip = i == index ? offset : 0;
      int32_t want = wanted(i) - skip;
      if (want <= 0)
        continue;
      char *base = request->pages[i]->Data() + skip;
      // Pages that follow each other in memory (windows of one block) make one vector.
      if (count > 0 &&
          static_cast<char *>(vectors[count - 1].iov_base) + vectors[count - 1].iov_len == base) {
        vectors[count - 1].iov_len += size_t(want);
        continue;
      }
      vectors[count].iov_base = base;
      vectors[count].iov_len = size_t(want);
      ++count;
    }
    if (count == 0)
      break;
    ssize_t n = preadv(descriptor, vectors, count, off_t(pos) + off_t(index) * chunk + offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      readError = errno != 0 ? errno : -1;
      break;
    }
    if (n == 0) {
      readError = -1; // the file ended early
      break;
    }
    total += int32_t(n);
    // Move over the buffers the read filled.
    int64_t left = n;
    while (left > 0 && index < pages) {
      int32_t rest = wanted(index) - offset;
      if (left >= rest) {
        left -= rest;
        ++index;
        offset = 0;
      } else {
        offset += int32_t(left);
        left = 0;
      }
    }
    while (index < pages && wanted(index) - offset <= 0) {
      ++index;
      offset = 0;
    }
  }
  // Bytes that could not be read never reach a reader as stale memory.
  for (int32_t i = index; i < pages; ++i) {
    int32_t filled = i == index ? offset : 0;
    QIStreamBuffer *buffer = request->pages[i];
    if (filled < buffer->Size())
      std::memset(buffer->Data() + filled, 0, size_t(buffer->Size() - filled));
  }
  if (readError == 0 && total < size)
    readError = -1; // fewer pages than bytes asked for
  bytesRead = total;
  lastPosition.descriptor = descriptor;
  lastPosition.position = pos + total;
  MarkDone();
  return true;
}

void OverlappedReadScatter::OnDone() {
  request->server->ReadDone(request, bytesRead, readError, this);
}
