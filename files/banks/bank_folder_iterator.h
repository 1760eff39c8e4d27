// Walks the bank files (names ending in ".pbo") of one folder. One thread.
#pragma once

#include <dirent.h>

class BankFolderIterator {
public:
  BankFolderIterator() = default;
  ~BankFolderIterator() { Close(); }
  BankFolderIterator(const BankFolderIterator &) = delete;
  BankFolderIterator &operator=(const BankFolderIterator &) = delete;

  // Opens the folder and moves to its first bank file; false when there is none.
  bool Open(const char *folder);
  // The next name of at least 5 bytes ending in exactly ".pbo"; false (and closed) at the end.
  bool Next();
  // The current name, "" when there is none.
  const char *GetName() const { return _entry != nullptr ? _entry->d_name : ""; }
  void Close();

private:
  DIR *_dir = nullptr;
  dirent *_entry = nullptr;
};
