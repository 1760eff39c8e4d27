// Fuzz-target helper: a stream over the fuzz input handed out in pieces of a chosen size, so
// that decoders meet block boundaries anywhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "files/streams/input_stream.h"
#include "files/streams/stream_buffer.h"

class FuzzPieceStream : public QIStream {
public:
  FuzzPieceStream(const uint8_t *data, int size, int piece)
      : _data(data), _size(size), _piece(piece > 0 ? piece : 1) {}

  BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) override {
    current = nullptr;
    BufferPiece piece;
    piece.start = pos;
    if (pos >= _size)
      return piece;
    const int start = pos - pos % _piece;
    const int n = _size - start < _piece ? _size - start : _piece;
    // A block of exactly the piece's bytes: reading past it shows under the sanitizer.
    piece.buffer = new QIStreamBuffer(n);
    memcpy(piece.buffer->Data(), _data + start, n);
    piece.start = start;
    piece.size = n;
    return piece;
  }
  bool PreloadBuffer(RequestableObject *, RequestContext *, int, int, int) override { return true; }
  int GetDataSize() const override { return _size; }
  QIStream *Clone() const override { return new FuzzPieceStream(_data, _size, _piece); }

private:
  const uint8_t *_data;
  int _size;
  int _piece;
};
