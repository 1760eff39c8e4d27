#include "core/platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/internal/unix_path.h"

namespace {

bool IsEmpty(const char *path) { return path == nullptr || path[0] == 0; }

// Retries a call interrupted by a signal.
template <class Call> auto Retry(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR)
      return result;
  }
}

// Writes the whole block; false on any error or short write.
bool WriteAll(int fd, const char *data, ssize_t size) {
  ssize_t written = Retry([&] { return write(fd, data, static_cast<size_t>(size)); });
  return written == size;
}

} // namespace

DIR *OpenDirectory(const char *path) {
  if (path == nullptr)
    return nullptr;
  UnixPath unixPath(path);
  return unixPath.Ok() ? opendir(unixPath.Get()) : nullptr;
}

void DeleteFile(const char *path) {
  if (IsEmpty(path))
    return;
  UnixPath unixPath(path);
  if (unixPath.Ok())
    unlink(unixPath.Get());
}

void MakeDirectory(const char *path) {
  if (IsEmpty(path))
    return;
  UnixPath unixPath(path);
  if (unixPath.Ok())
    mkdir(unixPath.Get(), 0711);
}

bool SetFileTime(const char *path, int64_t fileTime) {
  if (IsEmpty(path))
    return false;
  UnixPath unixPath(path);
  if (!unixPath.Ok())
    return false;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT; // the access time stays
  times[1].tv_sec = fileTime > FileTimeUnixEpoch
                        ? static_cast<time_t>((fileTime - FileTimeUnixEpoch) / 10000000)
                        : 1;
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, unixPath.Get(), times, 0) == 0;
}

bool CopyFile(const char *source, const char *destination) {
  if (IsEmpty(source) || IsEmpty(destination))
    return false;
  UnixPath from(source);
  UnixPath to(destination);
  if (!from.Ok() || !to.Ok())
    return false;
  int in = Retry([&] { return open(from.Get(), O_RDONLY | O_CLOEXEC); });
  if (in < 0)
    return false;
  int out = Retry([&] { return open(to.Get(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); });
  if (out < 0) {
    close(in);
    return false;
  }
  struct stat inStat, outStat;
  bool ok = fstat(in, &inStat) == 0 && fstat(out, &outStat) == 0;
  // Truncating a destination that is the source itself would destroy the data.
  if (ok && inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino)
    ok = false;
  if (ok)
    ok = ftruncate(out, 0) == 0;
  char block[1024];
  while (ok) {
    ssize_t got = Retry([&] { return read(in, block, sizeof block); });
    if (got == 0)
      break;
    ok = got > 0 && WriteAll(out, block, got);
  }
  if (ok) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = inStat.st_mtim;
    ok = futimens(out, times) == 0;
  }
  close(in);
  if (close(out) != 0)
    ok = false;
  return ok;
}

size_t GetCurrentDirectory(size_t size, char *buffer) {
  if (buffer != nullptr && size > 0 && getcwd(buffer, size) != nullptr)
    return std::strlen(buffer);
  // Only to learn the length; the caller's buffer is not touched.
  char own[4096];
  if (getcwd(own, sizeof own) == nullptr)
    return 0;
  return std::strlen(own) + 1;
}

int GetExecutablePath(const void *module, char *buffer, int size) {
  (void)module;
  if (buffer == nullptr || size <= 0)
    return -1;
  ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
  if (n < 0)
    return -1;
  if (n < size)
    buffer[n] = 0;
  return static_cast<int>(n);
}

int64_t FileSizeOfDescriptor(int descriptor) {
  struct stat info;
  if (fstat(descriptor, &info) != 0)
    return -1;
  return static_cast<int64_t>(info.st_size);
}

void AppendToFile(const void *bytes, int length, const char *path) {
  if (path == nullptr || bytes == nullptr || length < 0)
    return;
  UnixPath unixPath(path);
  if (!unixPath.Ok())
    return;
  int fd =
      Retry([&] { return open(unixPath.Get(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); });
  if (fd < 0)
    return;
  ssize_t written = write(fd, bytes, static_cast<size_t>(length));
  (void)written;
  close(fd);
}
