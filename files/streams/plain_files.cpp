#include "files/streams/plain_files.h"

#include <cassert>
#include <cstdio>
#include <cstring>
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

bool ReplacePlainFile(const char *tempPath, const char *targetPath, const char *name) {
  // The new contents keep the permission bits of the file they replace.
  struct stat target;
  if (stat(targetPath, &target) == 0)
    chmod(tempPath, target.st_mode & 07777);
  if (GFileServerFunctions != nullptr && GFileServerFunctions->IsServerThread()) {
    // The old contents leave the cache before the new file takes the name.
    ForgetPlainFile(name);
    return rename(tempPath, targetPath) == 0;
  }
  // Another thread's name waits for the server's thread, which must not find the old file
  // again when it gets there: the new file is in place first.
  if (rename(tempPath, targetPath) != 0)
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
