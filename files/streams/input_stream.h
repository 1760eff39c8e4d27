// Input streams: a buffered reader that holds one block of its source at a time and asks the
// source for the next block when the current one is used up. Sources: a file buffer
// (QIStreamDataSource, QIFStream), one memory block (QIStrStream) or the preprocessor's output
// handed out line by line (QIPreprocessedStream). A stream belongs to one thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/streams/file_buffer.h"

class QOStream;
class RequestableObject;
class RequestContext;
class FileRequest;

// File name and line of the text a stream reads (configuration messages).
struct SourcePosition {
  RefString fileName;
  int line = 1;
};

class QIStream {
public:
  QIStream() = default;
  QIStream(const QIStream &) = delete;
  QIStream &operator=(const QIStream &) = delete;
  virtual ~QIStream();

  // The piece of the source that holds the byte at pos (or an empty piece ending at or before
  // pos when there is none). current is the stream's own block; sources release it first.
  virtual BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) = 0;
  // Asks the source to load [pos, pos + len) in the background (len -2: the rest of the file);
  // true when the data are already there. notify is told through RequestDone.
  virtual bool PreloadBuffer(RequestableObject *notify, RequestContext *context, int priority,
                             int pos, int len) = 0;
  // Hint that len bytes from the current position will be read soon.
  virtual void PreRead(int len) { (void)len; }
  virtual int GetDataSize() const = 0;
  // A new stream of the same state, owned by the caller.
  virtual QIStream *Clone() const = 0;
  virtual SourcePosition GetSourcePosition() const { return SourcePosition(); }
  virtual void SetSourcePosition(const RefString &fileName, int line) {
    (void)fileName;
    (void)line;
  }

  // Copies up to len bytes; gives the count delivered. At the end of the data the rest of dst
  // is filled with 0xFF and end is set (fail too when part of the request was delivered).
  int Read(void *dst, int len);
  // The next byte (0-255), or -1 at the end of the data (sets end, not fail).
  int Get() {
    if (_readPos < _bufferSize)
      return BlockData()[_readPos++];
    return GetSlow();
  }
  // Reads one line into dst (capacity bytes including the terminator; longer lines are cut and
  // their rest skipped). True when a line end was consumed, false at the end of the data. With
  // capacity <= 0 nothing is stored, not even a terminator.
  bool ReadLine(char *dst, int capacity);
  // Skips the rest of the current line; true when a line end was consumed.
  bool NextLine();
  // Moves to pos, clamped to [0, GetDataSize]. Inside the current block the flags stay; else
  // both flags are cleared.
  void SeekG(int pos);
  void Skip(int count);
  int TellG() const { return static_cast<int>(_bufferStart + _readPos); }
  // Reads the caller's memory in place (it must outlive the stream's use of it).
  void Init(const void *data, int len);

  // Direct access for decoders: the unread bytes of the current block (refilled when used up);
  // count 0 and null at the end of the data (sets end). Consume marks bytes as read.
  const uint8_t *PeekBlock(int &count);
  void Consume(int count) { _readPos += count; }

  // The current block with its file position and valid size.
  BufferPiece CurrentPiece() const;

  bool fail() const { return _fail; }
  bool eof() const { return _eof; }
  int GetError() const { return _error; }
  void SetError(int error) { _error = error; }
  void SetFail() { _fail = true; }
  void ClearFlags() {
    _fail = false;
    _eof = false;
  }

protected:
  // Reads of at least this many bytes past the current block may skip the blocks.
  static constexpr int DirectReadMinimum = 32768;
  // Copies up to len bytes from pos of the source straight into dst; the count copied. 0 (the
  // default) when the source only hands out blocks.
  virtual int ReadInto(void *dst, int pos, int len) {
    (void)dst, (void)pos, (void)len;
    return 0;
  }
  // Asks the source for the piece at the current position. False when the data end there.
  bool Refill();
  int GetSlow();
  const uint8_t *BlockData() const { return reinterpret_cast<const uint8_t *>(_buffer->Data()); }
  void CopyStateFrom(const QIStream &other);

  Ref<QIStreamBuffer> _buffer;
  int64_t _bufferStart = 0;
  int _bufferSize = 0;
  int _readPos = 0;
  bool _fail = false;
  bool _eof = false;
  int _error = 0;
};

// A stream over a file buffer: a plain file, a bank entry or a memory block.
class QIStreamDataSource : public QIStream {
public:
  QIStreamDataSource();
  QIStreamDataSource(const QIStreamDataSource &other);
  QIStreamDataSource &operator=(const QIStreamDataSource &other);
  ~QIStreamDataSource() override;

  BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) override;
  bool PreloadBuffer(RequestableObject *notify, RequestContext *context, int priority, int pos,
                     int len) override;
  void PreRead(int len) override;
  int GetDataSize() const override;
  QIStream *Clone() const override;

  // Reads [start, start + size) of buffer (size -1 or -2: the rest). A null or failed buffer
  // leaves the stream failed with error 12 over an error source; success clears the error.
  void AttachSource(IFileBuffer *buffer, int start = 0, int size = -2);
  IFileBuffer *GetSource() const { return _source.GetRef(); }

protected:
  int ReadInto(void *dst, int pos, int len) override;

  Ref<IFileBuffer> _source;
  Ref<FileRequest> _request;
};

// A stream over a plain file on disk (no bank is consulted).
class QIFStream : public QIStreamDataSource {
public:
  QIFStream() = default;
  ~QIFStream() override;
  void Open(const char *name, int start = 0, int size = -2);
};

// A stream over one memory block: Init (caller's memory) or InitFrom (an output stream's block).
class QIStrStream : public QIStream {
public:
  QIStrStream() = default;
  QIStrStream(const void *data, int len) { Init(data, len); }

  BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) override;
  bool PreloadBuffer(RequestableObject *notify, RequestContext *context, int priority, int pos,
                     int len) override;
  int GetDataSize() const override { return _bufferSize; }
  QIStream *Clone() const override;

  // Shares the output stream's block and reads its bytes up to the total length.
  void InitFrom(const QOStream &out);
};

// The preprocessor's output handed out in pieces that end just after each line feed, so that
// the line counter moves exactly when the reader enters the next line. Reads sequentially only.
class QIPreprocessedStream : public QIStream {
public:
  // Takes ownership of source.
  explicit QIPreprocessedStream(QIStream *source);
  ~QIPreprocessedStream() override;

  BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) override;
  bool PreloadBuffer(RequestableObject *notify, RequestContext *context, int priority, int pos,
                     int len) override;
  int GetDataSize() const override;
  QIStream *Clone() const override;
  SourcePosition GetSourcePosition() const override;
  void SetSourcePosition(const RefString &fileName, int line) override;

private:
  QIStream *_source;
  Ref<QIStreamBuffer> _piece;
  int64_t _pieceStart = 0;
  int _pieceSize = 0;
  RefString _fileName;
  int _line = 1;
  bool _lineEndPending = false;
};

// Identifier characters of the text scanners: letters and '_', and digits unless first.
bool IsIdentifierChar(int c, bool first);
