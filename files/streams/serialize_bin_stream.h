// Binary serialization: one routine per type both loads and saves a binary format; the stream
// decides the direction (loading from an input stream, saving to an output stream). It adds
// magic and version checks, zero-terminated strings, compressed arrays (LZSS, or LZO1X when
// the format asks for it), position queries and back-patching of 32-bit values.
//
// Encoding: basic values are their bytes in little-endian order; a magic or version is a 32-bit
// value; strings are their bytes and a 0 byte; a compressed array has no length and no marker
// (the reader knows its size), and arrays below 1024 bytes are stored raw even when compression
// is asked for. A SerializeBinStream is a short-lived object of one routine on one thread; it
// never owns its stream. Every decoding failure records the error 4 (LSUnsupportedFormat).
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "files/streams/ls_error.h"

class QIStream;
class QOStream;
class QOStrStream;
class RefString;
class SharedString;

class SerializeBinStream {
public:
  // Arrays from this size up are compressed when compression is asked for.
  static constexpr int32_t CompressFrom = 1024;

  explicit SerializeBinStream(QIStream *in) : _in(in) {}
  explicit SerializeBinStream(QOStream *out) : _out(out) {}
  SerializeBinStream(const SerializeBinStream &) = delete;
  SerializeBinStream &operator=(const SerializeBinStream &) = delete;

  bool IsLoading() const { return _in != nullptr; }
  bool IsSaving() const { return _out != nullptr; }
  QIStream *GetInput() const { return _in; }
  QOStream *GetOutput() const { return _out; }

  // The LSError of the routine; the stream never clears it.
  int32_t GetError() const { return _error; }
  void SetError(int32_t error) { _error = error; }
  // The value of the last TransferMagic: read when loading, the maximum when saving.
  int32_t GetVersion() const { return _version; }
  // For records read or written inside a format whose version came from elsewhere.
  void SetVersion(int32_t version) { _version = version; }
  // Compressed arrays use LZO1X instead of LZSS (set by formats whose version asks for it).
  void SetUseLZO(bool useLZO) { _useLZO = useLZO; }
  bool GetUseLZO() const { return _useLZO; }

  // Loading: reads a 32-bit value into the version; true when min <= value <= max.
  // Saving: writes max; true.
  bool TransferMagic(int32_t min, int32_t max);
  // Loading: bytes up to a 0 byte ("EOF in string" and error 4 at the end of the data, the
  // text read so far kept). Saving: the text and a 0 byte. Gives the output position (0 when
  // loading).
  int32_t Transfer(SharedString &text);
  // Loading: bytes up to a 0 or a 0xFF byte (the end of the data ends the text silently).
  // Saving: the text and a 0 byte.
  void Transfer(RefString &text);
  // A basic value (integer, float, plain record) as its little-endian bytes.
  template <class Type> void TransferValue(Type &value) {
    static_assert(std::is_trivially_copyable_v<Type>, "basic values only");
    TransferBinary(&value, static_cast<int32_t>(sizeof(Type)), false);
  }
  // An array of plain items: the count as a 32-bit value, then the items as one block of count
  // x item size, compressed as TransferBinary does. Loading a negative count, or one the rest
  // of the input cannot hold, sets error 4 and leaves the array empty without allocating; a
  // count equal to the array's size reuses its storage, any other gives exactly count items.
  template <class Type> void TransferArray(Buffer<Type> &array) {
    if (IsLoading()) {
      const int32_t count = LoadArrayCount(static_cast<int32_t>(sizeof(Type)));
      if (count < 0) {
        array.Clear();
        return;
      }
      if (count != array.Size())
        array.Init(count);
    } else {
      SaveArrayCount(array.Size());
    }
    TransferArrayItems(array.Data(), array.Size(), static_cast<int32_t>(sizeof(Type)));
  }
  template <class Type, class Allocator> void TransferArray(AutoArray<Type, Allocator> &array) {
    static_assert(std::is_trivially_copyable_v<Type>, "arrays of plain items only");
    if (IsLoading()) {
      const int32_t count = LoadArrayCount(static_cast<int32_t>(sizeof(Type)));
      if (count < 0) {
        array.Clear();
        return;
      }
      if (count != array.Size()) {
        array.Clear();
        array.Realloc(count);
        array.Resize(count);
      }
    } else {
      SaveArrayCount(array.Size());
    }
    TransferArrayItems(array.Data(), array.Size(), static_cast<int32_t>(sizeof(Type)));
  }

  // Loading: a signed 32-bit little-endian value; bytes beyond the end of the data read as
  // 0xFF, so the end gives -1 (the input's end flag is set). -1 when saving.
  int32_t LoadInt();
  // size bytes, compressed when asked for and size >= 1024.
  void TransferBinary(void *data, int32_t size, bool compressed);
  // Decodes a compressed array of size bytes into dst (raw below 1024 bytes).
  void LoadCompressed(void *dst, int32_t size);
  // Writes size bytes compressed (raw below 1024 bytes).
  void SaveCompressed(const void *src, int32_t size);
  // Writes the memory stream's bytes, compressed when asked for.
  void SaveStreamContent(const QOStrStream &content, bool compressed);
  // Passes over an array without keeping it.
  void SkipData(int32_t size, bool compressed);
  // Whether the rest of the input can hold an array of size bytes (compressed: what the coder
  // can yield at most, below 9 bytes per input byte for LZSS, below 256 for LZO). Check this
  // before allocating for an array whose size comes from the file.
  bool CanHold(int32_t size, bool compressed) const;
  void PreRead(int32_t size);

  // The input position ("File is not readable" and 0 when saving).
  int32_t GetPos();
  // The output position ("File is not writeable" and 0 when loading).
  int32_t TellP();
  void SeekG(int32_t pos);
  void SeekP(int32_t pos);
  // Writes 0xFFFFFFFF and gives its position, to be filled in by SaveIntAt or SavePosAt.
  int32_t SavePlaceholder();
  void SaveIntAt(int32_t pos, int32_t value);
  // Writes the current output position at pos; the output goes on where it was.
  void SavePosAt(int32_t pos);

private:
  // The count of an array of itemSize-byte items; -1 (error 4) when it is negative or the rest
  // of the input cannot hold its block.
  int32_t LoadArrayCount(int32_t itemSize);
  void SaveArrayCount(int32_t count);
  void TransferArrayItems(void *data, int32_t count, int32_t itemSize);
  int32_t Remaining() const;
  void DecodingFailed();

  QIStream *_in = nullptr;
  QOStream *_out = nullptr;
  int32_t _error = LSOK;
  int32_t _version = -1;
  bool _useLZO = false;
};
