// The array layouts of the binary model form under their own names: an array is its count as
// a 32-bit value, then the items as one block, compressed from 1024 bytes on by the stream's
// rule. A negative count, or one the rest of the input cannot hold, sets error 4 and leaves the
// array empty (the checks of SerializeBinStream::TransferArray). Main thread or loader thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "files/streams/serialize_bin_stream.h"

inline void TransferIntArray(SerializeBinStream &f, Buffer<int32_t> &array) {
  f.TransferArray(array);
}
template <class Allocator>
void TransferIntArray(SerializeBinStream &f, AutoArray<int32_t, Allocator> &array) {
  f.TransferArray(array);
}
inline void TransferShortArray(SerializeBinStream &f, Buffer<int16_t> &array) {
  f.TransferArray(array);
}
inline void TransferByteArray(SerializeBinStream &f, Buffer<uint8_t> &array) {
  f.TransferArray(array);
}
// Loading only: steps over an int array. A writing stream writes "Skip canout be used when
// saving" to the debug log and nothing else.
void SkipIntArray(SerializeBinStream &f);
// size bytes as they are: no count, no compression.
inline void TransferRaw(SerializeBinStream &f, void *data, int32_t size) {
  f.TransferBinary(data, size, false);
}
