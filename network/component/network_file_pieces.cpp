#include "network/component/network_file_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/platform/paths.h"

int OpenRegularFile(const char *path, int64_t &size) {
  size = 0;
  if (path == nullptr || path[0] == 0)
    return -1;
  char name[MaxPathLength + 1];
  if (std::snprintf(name, sizeof(name), "%s", path) >= int(sizeof(name)))
    return -1;
  ConvertToUnixPath(name);
  // The type is checked before the open (opening a FIFO blocks) and again on the descriptor,
  // in case the name was replaced in between.
  struct stat before;
  if (stat(name, &before) != 0 || !S_ISREG(before.st_mode))
    return -1;
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat after;
  if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode)) {
    close(fd);
    return -1;
  }
  size = int64_t(after.st_size);
  return fd;
}

bool IsRegularFile(const char *path, int64_t &size) {
  size = 0;
  if (path == nullptr || path[0] == 0)
    return false;
  char name[MaxPathLength + 1];
  if (std::snprintf(name, sizeof(name), "%s", path) >= int(sizeof(name)))
    return false;
  ConvertToUnixPath(name);
  struct stat info;
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  size = int64_t(info.st_size);
  return true;
}

FileToSendResult ReadFileToSend(const char *path, AutoArray<uint8_t> &content,
                                int64_t expectedSize) {
  content.Clear();
  int64_t size = 0;
  const int fd = OpenRegularFile(path, size);
  if (fd < 0)
    return FileToSendResult::Unreadable;
  if (size > INT32_MAX) {
    close(fd);
    return FileToSendResult::Unreadable;
  }
  if (expectedSize >= 0 && size != expectedSize) {
    close(fd);
    return FileToSendResult::Changed;
  }
  content.Resize(int32_t(size));
  int64_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, content.Data() + done, size_t(size - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  close(fd);
  if (done != size) {
    content.Clear();
    return FileToSendResult::Changed;
  }
  return FileToSendResult::Ok;
}
