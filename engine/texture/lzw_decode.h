// The decoders of texture level data: the sliding-window coding of 16-bit and palette-index
// levels (the program's messages call it "LZW"; unlike the bank format, its checksum sums the
// bytes as signed values) and the run-length coding of old palette levels. Both write rows of
// a caller's destination with a pitch. They read the stream byte by byte, keep their window on
// the stack and allocate nothing. Any thread; the stream belongs to the caller.
#pragma once

#include <cstdint>

class QIStream;

// Decodes count bytes from the stream's position into rows of rowBytes output bytes whose starts
// lie pitch bytes apart, then reads and checks the 4-byte checksum. Without a table every byte
// is stored; with a table of 256 16-bit values table[byte] is stored (rowBytes then counts those
// 2-byte values). count <= 0 reads nothing and answers 0. A match crossing the end of the count
// is cut there. Failures log (DebugLog "%s") "LZW: stream read failed", "LZW: end of stream" or
// "Checksum" and answer -1; otherwise 0.
int32_t DecodeLzw(QIStream &in, void *output, int32_t count, int32_t rowBytes, int32_t pitch,
                  const uint16_t *table);

// Decodes width x height run-length palette indices through the table into rows of width 16-bit
// values, pitch bytes apart. A run crossing the end of the level is cut there. False when the
// stream ends first.
bool DecodeRunLength(QIStream &in, uint16_t *output, int32_t width, int32_t height, int32_t pitch,
                     const uint16_t *table);
