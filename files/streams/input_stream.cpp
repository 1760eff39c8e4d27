#include "files/streams/input_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "core/log/frame_functions.h"
#include "files/fileserver/file_server_st.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"

namespace {

BufferPiece EmptyPiece(int pos) {
  BufferPiece piece;
  piece.start = pos;
  piece.size = 0;
  return piece;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QIStream

QIStream::~QIStream() = default;

bool QIStream::Refill() {
  const int64_t p = _bufferStart + _readPos;
  BufferPiece piece = ReadBuffer(_buffer, static_cast<int>(p));
  _buffer = std::move(piece.buffer);
  _bufferStart = piece.start;
  // Never trust a piece to be larger than its block: a source that reports bytes it does not
  // hold (the error source reports its position as its size) reads as ended.
  const int held = _buffer ? _buffer->Size() : 0;
  _bufferSize = std::max(0, std::min(piece.size, held));
  const int64_t readPos = p - piece.start;
  if (readPos < 0 || readPos > INT32_MAX) {
    // A piece that does not cover p at all: the data end at p.
    _bufferStart = p;
    _bufferSize = 0;
    _readPos = 0;
    return false;
  }
  _readPos = static_cast<int>(readPos);
  return _readPos < _bufferSize;
}

int QIStream::GetSlow() {
  if (_readPos >= _bufferSize && !Refill()) {
    _eof = true;
    return -1;
  }
  return BlockData()[_readPos++];
}

const uint8_t *QIStream::PeekBlock(int &count) {
  if (_readPos >= _bufferSize && !Refill()) {
    _eof = true;
    count = 0;
    return nullptr;
  }
  count = _bufferSize - _readPos;
  return BlockData() + _readPos;
}

int QIStream::Read(void *dst, int len) {
  if (len <= 0)
    return 0;
  auto *out = static_cast<uint8_t *>(dst);
  int done = 0;
  while (done < len) {
    if (_readPos >= _bufferSize && len - done >= DirectReadMinimum) {
      // A large read past the current block goes from the source into dst; whatever it could
      // not deliver takes the block path below (which reports the end and errors).
      const int64_t pos = _bufferStart + _readPos;
      const int n = pos <= INT32_MAX ? ReadInto(out + done, static_cast<int>(pos), len - done) : 0;
      if (n > 0) {
        _buffer = nullptr;
        _bufferStart = pos + n;
        _bufferSize = 0;
        _readPos = 0;
        done += n;
        continue;
      }
    }
    if (_readPos >= _bufferSize && !Refill()) {
      _eof = true;
      if (done > 0)
        _fail = true;
      memset(out + done, 0xFF, len - done);
      break;
    }
    const int n = std::min(len - done, _bufferSize - _readPos);
    memcpy(out + done, BlockData() + _readPos, n);
    _readPos += n;
    done += n;
  }
  return done;
}

bool QIStream::ReadLine(char *dst, int capacity) {
  int stored = 0;
  auto terminate = [&] {
    if (capacity > 0)
      dst[stored] = 0;
  };
  for (;;) {
    const int c = Get();
    if (c < 0) {
      terminate();
      return false;
    }
    if (c == '\r') {
      terminate();
      if (_readPos >= _bufferSize && !Refill()) {
        _eof = true;
        return true;
      }
      if (BlockData()[_readPos] == '\n')
        _readPos++;
      return true;
    }
    if (c == '\n') {
      terminate();
      return true;
    }
    if (capacity <= 0 || stored == capacity - 1) {
      // No room left (or none at all): the rest of the line is dropped.
      terminate();
      return NextLine();
    }
    dst[stored++] = static_cast<char>(c);
  }
}

bool QIStream::NextLine() {
  for (;;) {
    const int c = Get();
    if (c < 0)
      return false;
    if (c == '\n')
      return true;
    if (c == '\r') {
      if (_readPos < _bufferSize || Refill()) {
        if (BlockData()[_readPos] == '\n')
          _readPos++;
      }
      return true;
    }
  }
}

void QIStream::SeekG(int pos) {
  pos = std::max(0, std::min(pos, GetDataSize()));
  if (pos >= _bufferStart && pos <= _bufferStart + _bufferSize) {
    _readPos = static_cast<int>(pos - _bufferStart);
    return;
  }
  _bufferStart = pos;
  _bufferSize = 0;
  _readPos = 0;
  _fail = false;
  _eof = false;
}

void QIStream::Skip(int count) {
  const int64_t target = static_cast<int64_t>(TellG()) + count;
  SeekG(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(target, INT32_MAX))));
}

void QIStream::Init(const void *data, int len) {
  _buffer = new QIStreamBufferTemp(data, len);
  _bufferStart = 0;
  _bufferSize = len;
  _readPos = 0;
}

BufferPiece QIStream::CurrentPiece() const {
  BufferPiece piece;
  piece.buffer = _buffer;
  piece.start = _bufferStart;
  piece.size = _bufferSize;
  return piece;
}

void QIStream::CopyStateFrom(const QIStream &other) {
  _buffer = other._buffer;
  _bufferStart = other._bufferStart;
  _bufferSize = other._bufferSize;
  _readPos = other._readPos;
  _fail = other._fail;
  _eof = other._eof;
  _error = other._error;
}

// ---------------------------------------------------------------------------------------------
// QIStreamDataSource

QIStreamDataSource::QIStreamDataSource() = default;

QIStreamDataSource::QIStreamDataSource(const QIStreamDataSource &other) : QIStream() {
  *this = other;
}

QIStreamDataSource &QIStreamDataSource::operator=(const QIStreamDataSource &other) {
  if (this != &other) {
    CopyStateFrom(other);
    _source = other._source;
  }
  return *this;
}

QIStreamDataSource::~QIStreamDataSource() {
  _buffer = nullptr;
  _bufferStart = 0;
  _bufferSize = 0;
  _readPos = 0;
  _request = nullptr;
  _source = nullptr;
}

BufferPiece QIStreamDataSource::ReadBuffer(Ref<QIStreamBuffer> &current, int pos) {
  if (!_source) {
    current = nullptr;
    return EmptyPiece(pos);
  }
  BufferPiece piece = _source->ReadBuffer(_request.GetRef(), current, pos);
  // No data at a position inside the file: the read failed (a file that shrank, a read
  // error). That is an error of the stream, not merely its end.
  if (piece.start + piece.size <= pos && pos < _source->GetSize()) {
    _fail = true;
    _error = LSUnknownError;
  }
  return piece;
}

bool QIStreamDataSource::PreloadBuffer(RequestableObject *notify, RequestContext *context,
                                       int priority, int pos, int len) {
  if (!_source)
    return true;
  return _source->PreloadRange(_request, notify, context, priority, pos, len);
}

void QIStreamDataSource::PreRead(int len) {
  if (!_source)
    return;
  const int pos = TellG();
  if (!_source->IsRangeRequested(_request.GetRef(), pos, len))
    _source->PrefetchRange(pos, len);
}

int QIStreamDataSource::ReadInto(void *dst, int pos, int len) {
  if (!_source)
    return 0;
  const int n = _source->ReadUncached(dst, pos, len);
  return n > 0 ? n : 0;
}

int QIStreamDataSource::GetDataSize() const { return _source ? _source->GetSize() : 0; }

QIStream *QIStreamDataSource::Clone() const { return new QIStreamDataSource(*this); }

void QIStreamDataSource::AttachSource(IFileBuffer *buffer, int start, int size) {
  _error = LSUnknownError;
  _bufferSize = 0;
  _buffer = nullptr;
  _bufferStart = 0;
  _readPos = 0;
  _request = nullptr;
  if (!buffer || buffer->IsError()) {
    _source = new FileBufferError();
    _fail = true;
    return;
  }
  _source = SubFileBuffer(buffer, start, size);
  _fail = false;
  _error = 0;
}

QIFStream::~QIFStream() = default;

void QIFStream::Open(const char *name, int start, int size) {
  Ref<IFileBuffer> file = OpenPlainFileBuffer(name, start, size);
  AttachSource(file.GetRef(), 0, -2);
}

// ---------------------------------------------------------------------------------------------
// QIStrStream

BufferPiece QIStrStream::ReadBuffer(Ref<QIStreamBuffer> &current, int pos) {
  (void)pos;
  BufferPiece piece;
  piece.buffer = current;
  piece.start = _bufferStart;
  piece.size = _bufferSize;
  return piece;
}

bool QIStrStream::PreloadBuffer(RequestableObject *, RequestContext *, int, int, int) {
  return true;
}

QIStream *QIStrStream::Clone() const {
  auto *copy = new QIStrStream();
  copy->CopyStateFrom(*this);
  return copy;
}

void QIStrStream::InitFrom(const QOStream &out) {
  _buffer = out.GetBlock();
  _bufferStart = 0;
  const int held = _buffer ? _buffer->Size() : 0;
  _bufferSize = std::min(out.GetTotalLength(), held);
}

// ---------------------------------------------------------------------------------------------
// QIPreprocessedStream

QIPreprocessedStream::QIPreprocessedStream(QIStream *source) : _source(source) {
  if (_source) {
    BufferPiece current = _source->CurrentPiece();
    _piece = current.buffer;
    _pieceStart = current.start;
    _pieceSize = current.size;
  }
}

QIPreprocessedStream::~QIPreprocessedStream() {
  _buffer = nullptr;
  _piece = nullptr;
  delete _source;
}

BufferPiece QIPreprocessedStream::ReadBuffer(Ref<QIStreamBuffer> &current, int pos) {
  current = nullptr;
  // Only sequential reading is served: any other position reads as the end of the data.
  if (!_source || pos != _bufferStart + _bufferSize || pos < _pieceStart ||
      pos > _pieceStart + _pieceSize)
    return EmptyPiece(pos);
  if (_lineEndPending) {
    // A line marker may have set the count anywhere: it stops at the largest line.
    if (_line < INT_MAX)
      _line++;
    _lineEndPending = false;
  }
  int64_t remaining = _pieceStart + _pieceSize - pos;
  if (remaining <= 0) {
    BufferPiece next = _source->ReadBuffer(_piece, pos);
    _piece = next.buffer;
    _pieceStart = next.start;
    const int held = _piece ? _piece->Size() : 0;
    _pieceSize = std::max(0, std::min(next.size, held));
    remaining = _pieceStart + _pieceSize - pos;
    const int64_t offset = pos - _pieceStart;
    if (remaining <= 0 || offset < 0) {
      BufferPiece end;
      end.buffer = _piece;
      end.start = _pieceStart;
      end.size = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(offset, _pieceSize)));
      return end;
    }
  }
  const int64_t offset = pos - _pieceStart;
  BufferPiece piece;
  piece.buffer = _piece;
  piece.start = _pieceStart;
  piece.size = _pieceSize;
  const char *data = _piece->Data();
  const void *lf = memchr(data + offset, '\n', static_cast<size_t>(remaining));
  if (lf) {
    _lineEndPending = true;
    piece.size = static_cast<int>(static_cast<const char *>(lf) - data) + 1;
  }
  return piece;
}

bool QIPreprocessedStream::PreloadBuffer(RequestableObject *notify, RequestContext *context,
                                         int priority, int pos, int len) {
  if (!_source)
    return true;
  return _source->PreloadBuffer(notify, context, priority, pos, len);
}

int QIPreprocessedStream::GetDataSize() const { return _source ? _source->GetDataSize() : 0; }

QIStream *QIPreprocessedStream::Clone() const {
  DebugLog("%s", "Not tested");
  auto *copy = new QIPreprocessedStream(_source ? _source->Clone() : nullptr);
  copy->CopyStateFrom(*this);
  copy->_piece = _piece;
  copy->_pieceStart = _pieceStart;
  copy->_pieceSize = _pieceSize;
  copy->_fileName = _fileName;
  copy->_line = _line;
  copy->_lineEndPending = _lineEndPending;
  return copy;
}

SourcePosition QIPreprocessedStream::GetSourcePosition() const {
  SourcePosition position;
  position.fileName = _fileName;
  position.line = _line;
  return position;
}

void QIPreprocessedStream::SetSourcePosition(const RefString &fileName, int line) {
  _fileName = fileName;
  _line = line;
}

bool IsIdentifierChar(int c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
    return true;
  return !first && c >= '0' && c <= '9';
}
