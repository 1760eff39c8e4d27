// Where the preprocessor's text comes from: files through the file layer (plain files and bank
// entries by their prefix), entries of one bank, or a text in memory. File sources resolve
// `#include` names against the including file, keep the stack of open files with their line
// numbers, optionally write `#line` markers and read 16-bit and 32-bit Unicode as UTF-8. Each
// object serves one run on the caller's thread.
#pragma once

#include <cstdint>

#include "config/config_origin.h"
#include "config/preproc/preproc.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

class QFBank;
class QIStrStream;

class FilePreprocessor : public Preproc {
public:
  // Content confines `#include` names (no root, drive or ".." component) and never ends the
  // process; own files keep the full name rules, and a missing file read during start-up is
  // fatal.
  explicit FilePreprocessor(bool lineMarkers = false, ConfigOrigin origin = ConfigOrigin::Content);
  ~FilePreprocessor() override;

  void SetLineMarkers(bool on) { _lineMarkers = on; }
  // The resolved file and its line where the run failed; empty and 0 when no file was open.
  const RefString &GetFailureSource() const { return _failureSource; }
  int32_t GetFailureLine() const { return _failureLine; }

  // The name an `#include` opens, seen from the innermost open file: a leading "\\" keeps the
  // name, a leading "\" or "/" is dropped (a path from the root), any other name follows the
  // directory of the including file. Empty for an empty name.
  RefString ResolveName(const char *name) const;

protected:
  void OnLineEnd() override;
  QIStream *OpenFile(const char *name) override;
  void CloseFile(QIStream *stream) override;
  void OnFailure() override;

  // The file layer's test and open; the bank source answers from its bank.
  virtual bool SourceExists(const char *path);
  // A stream over the whole file, or null when it cannot be opened.
  virtual QIStream *OpenSource(const char *path);

private:
  struct OpenedFile {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    RefString path;
    // 1 on the file's first line.
    int32_t line = 0;
  };

  void WriteLineMarker(int32_t line, const RefString &path);

  bool _lineMarkers;
  ConfigOrigin _origin;
  AutoArray<OpenedFile> _includes;
  RefString _failureSource;
  int32_t _failureLine = 0;
};

// Reads every name from one bank (the bank's own entry names, without its prefix).
class BankPreprocessor : public FilePreprocessor {
public:
  // The bank is borrowed for the run.
  BankPreprocessor(QFBank &bank, bool lineMarkers = false,
                   ConfigOrigin origin = ConfigOrigin::Content);

protected:
  bool SourceExists(const char *path) override;
  QIStream *OpenSource(const char *path) override;

private:
  QFBank &_bank;
};

// Preprocesses a text in memory: Process takes the text itself in place of a path and reads it
// in place (the caller keeps it alive during the run). `#include` is not supported: it logs
// "#include directive not supported here" and the run fails with PreprocErrorCannotOpen.
// `__FILE__` gives the whole text.
class StringPreprocessor : public Preproc {
public:
  StringPreprocessor() = default;
  ~StringPreprocessor() override;

protected:
  QIStream *OpenFile(const char *name) override;
  void CloseFile(QIStream *stream) override;

private:
  QIStrStream *_current = nullptr;
};
