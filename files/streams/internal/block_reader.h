// Byte reader of the decoders: reads an input stream's current block in place, so that a
// decoder's per-byte step is one compare. The stream is brought up to date (bytes consumed) on
// Sync and on destruction; nothing else may read the stream while a reader is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/streams/input_stream.h"

class StreamBlockReader {
public:
  explicit StreamBlockReader(QIStream &in) : _in(in) {}
  ~StreamBlockReader() { Sync(); }
  StreamBlockReader(const StreamBlockReader &) = delete;
  StreamBlockReader &operator=(const StreamBlockReader &) = delete;

  // Bytes readable in place without another refill.
  size_t Available() const { return static_cast<size_t>(_end - _p); }
  const uint8_t *Position() const { return _p; }
  void SetPosition(const uint8_t *p) { _p = p; }

  // The next byte, or -1 at the end of the data.
  int Byte() {
    if (_p < _end)
      return *_p++;
    return NextBlock() ? *_p++ : -1;
  }

  // Copies count bytes to dst; false when the data end first (dst then holds what there was).
  bool Copy(uint8_t *dst, size_t count) {
    while (count > 0) {
      if (_p == _end && !NextBlock())
        return false;
      size_t n = Available() < count ? Available() : count;
      memcpy(dst, _p, n);
      _p += n;
      dst += n;
      count -= n;
    }
    return true;
  }

  // Hands the position back to the stream; its own reads may follow.
  void Sync() {
    if (_p != _begin)
      _in.Consume(static_cast<int>(_p - _begin));
    _begin = _p;
  }
  // Sync and forget the block: the stream's own reads come next.
  void Detach() {
    Sync();
    _begin = _p = _end = nullptr;
  }

  QIStream &Stream() { return _in; }

private:
  bool NextBlock() {
    Sync();
    int count;
    const uint8_t *block = _in.PeekBlock(count);
    if (!block)
      return false;
    _begin = _p = block;
    _end = block + count;
    return true;
  }

  QIStream &_in;
  const uint8_t *_begin = nullptr;
  const uint8_t *_p = nullptr;
  const uint8_t *_end = nullptr;
};
