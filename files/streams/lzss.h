// The sliding-window (LZSS) format of compressed bank entries and serialized arrays: a 4096-byte
// window, matches of 3 to 18 bytes and a trailing checksum. The data carry no length: the reader
// knows the uncompressed size, and the decoders consume exactly the compressed bytes.
//
// Format (little-endian):
//   groups of one flag byte and up to eight items; bit i of the flag byte describes item i:
//     1: one literal byte;
//     0: a reference b0 b1: distance = b0 | (b1 & 0xF0) << 4 (1-4095), length = (b1 & 0x0F) + 3,
//        copied byte by byte from the 4096-byte ring of the latest output (so it may overlap
//        what it produces); the ring starts as 4078 spaces, output starting at ring position
//        4078, so references may reach into those spaces;
//   after the item that completes the size: the sum of all uncompressed bytes (uint32, mod 2^32).
//   Empty data compress to nothing at all.
// Decoders log (DebugLog "%s") "LZW: stream read failed", "LZW overflow", "LZW: end of stream"
// and "Checksum". They never write beyond their destination.
#pragma once

#include <cstdint>

class QIStream;
class QOStream;

// Window size of the format; the decoders' ring holds this many bytes.
constexpr int LzssRingSize = 4096;

// Encoder state for one call: the ring (with 17 spare bytes mirroring its start) and the
// match tree over ring positions. About 54 KB; provided by the caller.
struct LzssEncodeWork {
  static constexpr int N = LzssRingSize;
  static constexpr int F = 18;
  uint8_t ring[N + F - 1];
  int32_t left[N + 1];
  int32_t right[N + 257];
  int32_t parent[N + 1];
  int32_t matchPosition;
  int32_t matchLength;
};

// Compresses everything from the input's position to its end into the output.
void LzssEncodeStream(LzssEncodeWork &work, QOStream &out, QIStream &in);
// Compresses size bytes of memory into the output.
void LzssEncodeMemory(LzssEncodeWork &work, QOStream &out, const void *data, int32_t size);

// Decodes exactly size bytes into dst. ring is the caller's 4096-byte work area.
bool LzssDecodeToMemory(uint8_t *ring, void *dst, int32_t size, QIStream &in);
// Decodes size bytes without keeping them, to pass over compressed data.
bool LzssDecodeSkip(uint8_t *ring, int32_t size, QIStream &in);
// Decodes size bytes into an output stream.
bool LzssDecodeToStream(uint8_t *ring, QOStream &out, int32_t size, QIStream &in);
// Decodes size bytes from [src, src + srcLength) into dst.
bool LzssDecodeMemory(uint8_t *ring, void *dst, int32_t size, const void *src, int32_t srcLength);
