// File-use logging: while it is switched on, each bank writes the names of the entries it opens
// to "FilesUsed\<prefix>.log", once per name. Nothing in the system switches it on. Main thread.
#pragma once

#include <cstdio>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class IBankLog : public RefCount {
public:
  virtual void Open(const char *prefix) = 0;
  virtual void LogFile(const char *name) = 0;
  virtual void Flush() = 0;
};

class QFBankLog final : public IBankLog {
public:
  QFBankLog() = default;
  ~QFBankLog() override;

  // Closes any open log, reads the names the log file lists already and opens it for
  // appending; the folders on its path are created. A file that cannot be opened logs nothing.
  void Open(const char *prefix) override;
  // Writes a name not yet logged as one line and flushes it.
  void LogFile(const char *name) override;
  void Flush() override;
  void Close();

  bool IsOpen() const { return _file != nullptr; }

private:
  AutoArray<RefString> _names;
  FILE *_file = nullptr;
};

// The switch (false at start).
extern bool GFileUseLogging;
