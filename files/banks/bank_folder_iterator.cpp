#include "files/banks/bank_folder_iterator.h"

#include <cstdio>
#include <cstring>

#include "core/platform/file_system.h"
#include "core/platform/paths.h"

bool BankFolderIterator::Open(const char *folder) {
  Close();
  char path[MaxPathLength + 1];
  snprintf(path, sizeof(path), "%s", folder != nullptr ? folder : "");
  ConvertToUnixPath(path);
  _dir = OpenDirectory(path);
  return Next();
}

bool BankFolderIterator::Next() {
  _entry = nullptr;
  if (_dir == nullptr)
    return false;
  while (dirent *item = readdir(_dir)) {
    size_t length = strlen(item->d_name);
    if (length >= 5 && strcmp(item->d_name + length - 4, ".pbo") == 0) {
      _entry = item;
      return true;
    }
  }
  Close();
  return false;
}

void BankFolderIterator::Close() {
  if (_dir != nullptr)
    closedir(_dir);
  _dir = nullptr;
  _entry = nullptr;
}
