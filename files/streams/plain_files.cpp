#include "files/streams/plain_files.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/read_handle.h"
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

// Readers name one file in several spellings ("a\b.txt", "A/B.TXT"); the handle cache compares
// names ignoring letter case only, so every separator form is forgotten.
template <class Action> void ForEachSpelling(const char *name, Action &&action) {
  const size_t length = strlen(name);
  if (length > static_cast<size_t>(MaxPathLength))
    return;
  char slashes[MaxPathLength + 1];
  char backslashes[MaxPathLength + 1];
  for (size_t i = 0; i <= length; i++) {
    slashes[i] = name[i] == '\\' ? '/' : name[i];
    backslashes[i] = name[i] == '/' ? '\\' : name[i];
  }
  action(name);
  if (StrCmpI(slashes, name) != 0)
    action(slashes);
  if (StrCmpI(backslashes, name) != 0 && StrCmpI(backslashes, slashes) != 0)
    action(backslashes);
}

// A handle that readers still hold keeps reading the old file under this name, which no
// content name can match, so that later opens of the real name get the new file.
constexpr const char *RetiredPrefix = "|replaced| ";

void ForgetOnServerThread(const char *name) {
  ForEachSpelling(name, [](const char *spelling) {
    if (GFileServerFunctions->FlushReadHandle(spelling))
      return;
    ReadHandleInfo *held = GFileServerFunctions->OpenReadHandle(spelling);
    if (!GFileServerFunctions->CheckReadHandle(held))
      return;
    held->fileName = RefString(RetiredPrefix) + held->fileName;
    GFileServerFunctions->CloseReadHandle(held);
  });
}

// The file server runs on the process's main thread; other threads hand names over.
bool OnFileServerThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// Names forgotten off the file server's thread, waiting for that thread.
pthread_mutex_t PostedLock = PTHREAD_MUTEX_INITIALIZER;
constinit AutoArray<RefString> PostedNames;

} // namespace

void DrainForgottenPlainFiles() {
  if (!GFileServerFunctions || !OnFileServerThread())
    return;
  AutoArray<RefString> names;
  pthread_mutex_lock(&PostedLock);
  names.Move(PostedNames);
  pthread_mutex_unlock(&PostedLock);
  for (const RefString &name : names)
    ForgetOnServerThread(name.Data());
}

void ForgetPlainFile(const char *name) {
  if (!name || !*name || !GFileServerFunctions)
    return;
  if (!OnFileServerThread()) {
    RefString copy(name);
    pthread_mutex_lock(&PostedLock);
    PostedNames.Add(copy);
    pthread_mutex_unlock(&PostedLock);
    return;
  }
  DrainForgottenPlainFiles();
  ForgetOnServerThread(name);
}

bool ReplacePlainFile(const char *tempPath, const char *targetPath, const char *name) {
  if (OnFileServerThread()) {
    // The old contents leave the cache before the new file takes the name.
    ForgetPlainFile(name);
    return rename(tempPath, targetPath) == 0;
  }
  if (rename(tempPath, targetPath) != 0)
    return false;
  ForgetPlainFile(name);
  return true;
}

bool PlainFileExists(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  DrainForgottenPlainFiles();
  ReadHandleInfo *handle = GFileServerFunctions->OpenReadHandle(name);
  if (!GFileServerFunctions->CheckReadHandle(handle))
    return false;
  GFileServerFunctions->CloseReadHandle(handle);
  return true;
}

int32_t PlainFileSize(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  DrainForgottenPlainFiles();
  ReadHandleInfo *handle = GFileServerFunctions->OpenReadHandle(name);
  int32_t size = GFileServerFunctions->GetFileSize(handle);
  GFileServerFunctions->CloseReadHandle(handle);
  return size == -1 ? 0 : size;
}

int32_t PlainFileTime(const char *name) {
  assert(GFileServerFunctions != nullptr && "InitFileServer comes first");
  DrainForgottenPlainFiles();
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
  ForgetPlainFile(name);
  if (strcmp(path, name) != 0)
    ForgetPlainFile(path);
  chmod(path, 0600);
  return unlink(path) == 0;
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
