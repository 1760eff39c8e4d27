#include "files/banks/bank_log.h"

#include <cstring>

#include "core/platform/file_system.h"
#include "core/platform/paths.h"

bool GFileUseLogging = false;

QFBankLog::~QFBankLog() { Close(); }

void QFBankLog::Open(const char *prefix) {
  Close();
  char path[1024];
  int length = snprintf(path, sizeof(path), "FilesUsed\\%s", prefix != nullptr ? prefix : "");
  if (length < 0)
    return;
  length = int(strlen(path));
  if (length > 0 && path[length - 1] == '\\')
    path[--length] = 0;
  if (length + 4 >= int(sizeof(path)))
    return;
  memcpy(path + length, ".log", 5);
  // Every folder on the way, skipping a drive part.
  char *start = path;
  if (start[0] != 0 && start[1] == ':')
    start += start[2] == '\\' ? 3 : 2;
  for (char *c = start; *c; ++c) {
    if (*c != '\\')
      continue;
    *c = 0;
    MakeDirectory(path);
    *c = '\\';
  }
  ConvertToUnixPath(path);
  if (FILE *existing = fopen(path, "r")) {
    char line[1024];
    while (fgets(line, sizeof(line), existing) != nullptr) {
      size_t n = strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
      _names.Add(RefString(line));
    }
    fclose(existing);
  }
  _file = fopen(path, "a+");
}

void QFBankLog::LogFile(const char *name) {
  if (_file == nullptr)
    return;
  for (const RefString &logged : _names)
    if (strcmp(logged, name) == 0)
      return;
  _names.Add(RefString(name));
  fprintf(_file, "%s\n", name);
  fflush(_file);
}

void QFBankLog::Flush() {
  if (_file != nullptr)
    fflush(_file);
}

void QFBankLog::Close() {
  if (_file != nullptr)
    fclose(_file);
  _file = nullptr;
  _names.Clear();
}
