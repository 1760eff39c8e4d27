// Output streams: a writer with one block of memory that is emptied into a file (QOFStream) or
// grows in memory and holds the whole output (QOStrStream). An output stream is used by one
// thread at a time.
#pragma once

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/streams/file_buffer.h"

class QOStream {
public:
  // Size of the block every output stream starts with.
  static constexpr int BlockSize = 65536;

  QOStream();
  QOStream(const QOStream &) = delete;
  QOStream &operator=(const QOStream &) = delete;
  virtual ~QOStream();

  // Finishes the output; the base does nothing.
  virtual void Close() {}
  // Whether a write, seek or close failed.
  virtual bool HasFailed() const { return false; }
  // Makes room for more data: a file writer writes the block out and empties it, the memory
  // writer resizes its block to newSize keeping its data.
  virtual void Flush(int newSize) = 0;
  // Moves the write position to a stream position.
  virtual void SeekP(int pos) = 0;

  // Appends n bytes at the write position; gives the new stream position.
  int Write(const void *src, int n);
  int TellP() const { return _blockStart + _writePos; }
  // The largest end position reached by a write.
  int GetTotalLength() const { return _totalLength; }
  const Ref<QIStreamBuffer> &GetBlock() const { return _block; }

protected:
  // A write would reach beyond the 32-bit positions of the stream; the rest is dropped.
  virtual void OnWriteLimit() = 0;

  Ref<QIStreamBuffer> _block;
  int _writePos = 0;
  // Bytes of the block that hold data since it was last emptied.
  int _used = 0;
  int _blockStart = 0;
  int _totalLength = 0;
};

// Writes a file. The data go to a temporary sibling ("<name>.new~"); a successful Close renames
// it over the file, so a failed write leaves the old file as it was. Failures set fail and the
// error 12 (LSError); callers check GetError after Close.
class QOFStream : public QOStream {
public:
  QOFStream() = default;
  explicit QOFStream(const char *name) { Open(name); }
  ~QOFStream() override;

  // Starts writing name (closing an open file first). A file that cannot be created fails here.
  void Open(const char *name);
  void Close() override;
  // Closes without replacing the file: everything written since Open is dropped.
  void Discard();
  bool HasFailed() const override { return _fail; }
  void Flush(int newSize) override;
  void SeekP(int pos) override;

  bool IsOpen() const { return _fd != -1; }
  int GetError() const { return _error; }

  // Suffix of the temporary file a stream writes before it replaces its target.
  static constexpr const char *TempSuffix = ".new~";

protected:
  void OnWriteLimit() override;

private:
  void Finish(bool keep);
  void SetFailed();

  // -1: no file open (descriptor 0 is a valid file when the standard input is closed).
  int _fd = -1;
  bool _fail = false;
  int _error = 0;
  RefString _target;
  RefString _temp;
};

// Output in memory: the block grows (by doubling) and holds everything written.
class QOStrStream : public QOStream {
public:
  QOStrStream() = default;

  void Flush(int newSize) override;
  void SeekP(int pos) override;
  bool HasFailed() const override { return _fail; }

  // The bytes written, GetLength of them (the total length).
  const char *GetData() const { return _block ? _block->Data() : nullptr; }
  int GetLength() const { return _totalLength; }

protected:
  void OnWriteLimit() override { _fail = true; }

private:
  bool _fail = false;
};
