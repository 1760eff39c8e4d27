#include "files/streams/plain_files.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/containers/ref_string.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/internal/replace_file.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"

namespace {

// The operating-system form of a name; false (nothing written) when it is too long.
bool ToUnixPath(const char *name, char (&path)[MaxPathLength + 1]) {
  const size_t length = name ? strlen(name) : 0;
  if (length > static_cast<size_t>(MaxPathLength))
    return false;
  memcpy(path, name ? name : "", length + 1);
  ConvertToUnixPath(path);
  return true;
}

} // namespace

void ForgetPlainFile(const char *name) {
  if (name != nullptr && *name != 0 && GFileServerFunctions != nullptr)
    GFileServerFunctions->ForgetFile(name);
}

namespace {

// Writes the finished temporary file's bytes over the target itself (truncating it), so that
// every name of the target and its owner, group and mode stay. False when a read or write failed.
bool CopyOverInPlace(const char *tempPath, const char *targetPath) {
  const int in = open(tempPath, O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  const int out = open(targetPath, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t n = write(out, buffer + done, size_t(got - done));
      if (n < 0 && errno == EINTR)
        continue;
      ok = n > 0;
      done += n > 0 ? n : 0;
    }
    if (!ok)
      break;
  }
  close(in);
  if (close(out) != 0)
    ok = false;
  return ok && unlink(tempPath) == 0;
}

// Puts the finished temporary file in the target's place keeping the target's identity: a link
// is followed to the file it names; the new file takes the old one's owner, group and mode and
// is renamed over it, unless the file has more names than one or the owner cannot be given, or
// the rename crosses file systems: then the bytes are written over the file in place.
bool PutInPlace(const char *tempPath, const char *targetPath) {
  char resolved[PATH_MAX];
  const char *destination = targetPath;
  struct stat link;
  if (lstat(targetPath, &link) == 0 && S_ISLNK(link.st_mode) &&
      realpath(targetPath, resolved) != nullptr)
    destination = resolved;
  struct stat target;
  if (stat(destination, &target) != 0)
    return rename(tempPath, destination) == 0;
  bool inPlace = target.st_nlink > 1;
  struct stat temp;
  if (!inPlace && stat(tempPath, &temp) == 0 &&
      (temp.st_uid != target.st_uid || temp.st_gid != target.st_gid))
    inPlace = chown(tempPath, target.st_uid, target.st_gid) != 0;
  if (!inPlace) {
    chmod(tempPath, target.st_mode & 07777);
    if (rename(tempPath, destination) == 0)
      return true;
    if (errno != EXDEV)
      return false;
  }
  return CopyOverInPlace(tempPath, destination);
}

} // namespace

bool ReplacePlainFile(const char *tempPath, const char *targetPath, const char *name) {
  if (GFileServerFunctions != nullptr && GFileServerFunctions->IsServerThread()) {
    // The old contents leave the cache before the new file takes the name.
    ForgetPlainFile(name);
    return PutInPlace(tempPath, targetPath);
  }
  // Another thread's name waits for the server's thread, which must not find the old file
  // again when it gets there: the new file is in place first.
  if (!PutInPlace(tempPath, targetPath))
    return false;
  ForgetPlainFile(name);
  return true;
}

bool PlainFileExists(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  ReadHandleInfo *handle = GFileServerFunctions->OpenReadHandle(name);
  if (!GFileServerFunctions->CheckReadHandle(handle))
    return false;
  GFileServerFunctions->CloseReadHandle(handle);
  return true;
}

int32_t PlainFileSize(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  ReadHandleInfo *handle = GFileServerFunctions->OpenReadHandle(name);
  int32_t size = GFileServerFunctions->GetFileSize(handle);
  GFileServerFunctions->CloseReadHandle(handle);
  return size == -1 ? 0 : size;
}

int32_t PlainFileTime(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  ReadHandleInfo *handle = GFileServerFunctions->OpenReadHandle(name);
  int32_t time = GFileServerFunctions->GetFileTime(handle);
  GFileServerFunctions->CloseReadHandle(handle);
  return time;
}

bool DeletePlainFile(const char *name) {
  if (!PlainFileExists(name))
    return true;
  return RemovePlainFile(name);
}

bool RemovePlainFile(const char *name) {
  char path[MaxPathLength + 1];
  if (!ToUnixPath(name, path))
    return false;
  // Every spelling of the name is forgotten (the path is one of them). On the server's thread
  // before the unlink, elsewhere after it, as when a file is replaced.
  const bool serverThread =
      GFileServerFunctions != nullptr && GFileServerFunctions->IsServerThread();
  if (serverThread)
    ForgetPlainFile(name);
  chmod(path, 0600);
  const bool removed = unlink(path) == 0;
  if (!serverThread)
    ForgetPlainFile(name);
  return removed;
}

bool IsUnreadablePlainFile(const char *name, int &error) {
  char path[MaxPathLength + 1];
  if (!ToUnixPath(name, path))
    return false;
  struct stat status;
  if (stat(path, &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return false;
    error = errno;
    return true;
  }
  if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
    return true;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return true;
  }
  close(fd);
  return false;
}

bool IsReadOnlyPlainFile(const char *name) {
  char path[MaxPathLength + 1];
  if (!ToUnixPath(name, path))
    return false;
  struct stat status;
  if (stat(path, &status) != 0)
    return false;
  return (status.st_mode & S_IWUSR) == 0;
}

bool IsPlainFileWritable(const char *name) {
  if (!name || strlen(name) > static_cast<size_t>(MaxPathLength))
    return false;
  return access(name, R_OK | W_OK) == 0;
}

void CopyPlainFile(const char *source, const char *destination) {
  if (StrCmpI(source, destination) == 0)
    return;
  QIFStream in;
  in.Open(source);
  // A missing source leaves the destination as it was.
  if (in.GetError() != LSOK)
    return;
  QOFStream out;
  out.Open(destination);
  char buffer[4096];
  for (;;) {
    const int n = in.Read(buffer, sizeof(buffer));
    out.Write(buffer, n);
    if (in.eof() || in.fail())
      break;
  }
  // The end of the data sets fail after a part-filled read; a failed read also records the
  // error, and then the destination stays as it was.
  if (in.GetError() != LSOK)
    out.Discard();
  else
    out.Close();
}
