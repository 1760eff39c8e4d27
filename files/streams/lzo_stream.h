// Decoding of LZO1X data straight from an input stream (texture data and serialized arrays).
// The LZO library's compressor writes the format; a block ends with the marker 0x11 0x00 0x00
// and carries no length, so the decoder reads exactly one block and leaves the stream on the
// first byte after it.
#pragma once

#include <cstdint>

class QIStream;

// Results of LzoDecodeStream; the numbers are the LZO library's.
enum LzoResult : int32_t {
  LzoOk = 0,
  // The data ended before the end marker.
  LzoInputOverrun = -4,
  // The block decodes to more bytes than the destination holds.
  LzoOutputOverrun = -5,
  // A match refers to a position before the destination's start.
  LzoLookbehindOverrun = -6,
};

// Decodes one LZO1X block from the stream into dst, which holds size bytes; size receives the
// count produced (also on failure: the bytes written so far). Never writes beyond dst + size.
int32_t LzoDecodeStream(QIStream &in, void *dst, int32_t &size);
