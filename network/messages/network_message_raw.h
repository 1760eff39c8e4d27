// `NetworkMessageRaw`: the bytes of one encoded message and the position of the next byte to
// read or write, with the codec of every single item value under each compression code, and
// the sizes those codecs write. All multi-byte fields are little-endian, floats IEEE single
// precision. Every read checks its length against the bytes left before it touches them. A
// buffer belongs to one message on the main thread and is never shared.
//
// Variable-length integers (varints): 7 bits per byte, least significant group first, bit 7
// set when another byte follows; the signed form sends v >= 0 as 2v and v < 0 as 1 - 2v.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_id.h"

class NetworkMessageRaw {
public:
  NetworkMessageRaw() = default;
  // Reads the outside bytes without owning them; they must outlive the buffer's reads.
  NetworkMessageRaw(const uint8_t *data, int32_t size) : _external(data), _externalSize(size) {}
  NetworkMessageRaw(const NetworkMessageRaw &) = delete;
  NetworkMessageRaw &operator=(const NetworkMessageRaw &) = delete;

  // The readable bytes: the outside bytes when set, else the owned ones.
  const uint8_t *GetData() const { return _external ? _external : _bytes.Data(); }
  int32_t GetSize() const { return _external ? _externalSize : _bytes.Size(); }
  int32_t GetPos() const { return _pos; }
  void SetPos(int32_t pos) { _pos = pos; }
  // The written bytes (their count is the encoded size).
  const AutoArray<uint8_t> &GetOwnedBytes() const { return _bytes; }
  // Room for that many owned bytes before the first write.
  void Reserve(int32_t bytes) { _bytes.Reserve(bytes, bytes); }

  // Reads answer true on success. A read that needs more bytes than are left fails without
  // moving (a varint keeps the bytes it consumed; vectors and matrices of code 0 read float by
  // float). A code the value does not accept logs "Unsupported compression method %d" (debug)
  // and fails.
  // Inline: the varints carry most counts, ids and ints of every message.
  bool ReadVarUInt(uint32_t &value);
  bool ReadVarInt(int32_t &value) {
    uint32_t u;
    if (!ReadVarUInt(u))
      return false;
    // Right by one without sign, negated when bit 0 was set (u = 1 reads as 0); the negation
    // as flip-and-add, without a branch on the sign.
    const int32_t magnitude = int32_t(u >> 1);
    const int32_t sign = -int32_t(u & 1);
    value = (magnitude ^ sign) - sign;
    return true;
  }
  // Codes 0 and 2; a byte above 1 logs "Received %d, expected bool", stores true and fails.
  bool ReadBool(bool &value, NetworkCompression compression);
  bool ReadByte(uint8_t &value, NetworkCompression compression);
  bool ReadInt(int32_t &value, NetworkCompression compression);
  bool ReadInt64(int64_t &value, NetworkCompression compression);
  bool ReadTime(int32_t &value, NetworkCompression compression);
  bool ReadFloat(float &value, NetworkCompression compression);
  bool ReadVector(Vector3 &value, NetworkCompression compression);
  // Code 12 fails on bytes that describe no orientation: a direction shorter than 0.5 or an
  // up vector (nearly) parallel to it.
  bool ReadMatrix(Matrix3 &value, NetworkCompression compression);
  bool ReadMatrixRaw(Matrix3 &value, NetworkCompression compression);
  bool ReadRef(NetworkId &value, NetworkCompression compression);
  bool ReadRecord16(NetworkRecord16 &value, NetworkCompression compression);
  // Code 0: the text up to a zero byte (none before the end: fails, position unchanged). Codes
  // 2 and 3: an id of the item-name or move-name table, 0 for a text that follows; an id
  // beyond the table logs "String id out of range %d / %d", gives the null string and fails.
  bool ReadString(RefString &value, NetworkCompression compression);
  // The kind (unsigned varint), then the text.
  bool ReadLocalizedString(LocalizedString &value, NetworkCompression compression);

  // Writes at the position, growing the owned bytes, and advance. A code the value does not
  // accept logs "Unsupported compression method %d" (debug) and writes nothing. Floats,
  // vectors and orientations outside their fields are clamped, NaN counts as 0.
  void WriteVarUInt(uint32_t value);
  void WriteVarInt(int32_t value);
  void WriteBool(bool value, NetworkCompression compression);
  void WriteByte(uint8_t value, NetworkCompression compression);
  void WriteInt(int32_t value, NetworkCompression compression);
  void WriteInt64(int64_t value, NetworkCompression compression);
  void WriteTime(int32_t value, NetworkCompression compression);
  void WriteFloat(float value, NetworkCompression compression);
  void WriteVector(const Vector3 &value, NetworkCompression compression);
  void WriteMatrix(const Matrix3 &value, NetworkCompression compression);
  void WriteMatrixRaw(const Matrix3 &value, NetworkCompression compression);
  void WriteRef(const NetworkId &value, NetworkCompression compression);
  void WriteRecord16(const NetworkRecord16 &value, NetworkCompression compression);
  void WriteString(const char *value, NetworkCompression compression);
  void WriteLocalizedString(const LocalizedString &value, NetworkCompression compression);
  // The bytes as they are (fixed little-endian fields the caller has laid out), at the position.
  void WriteRaw(const void *data, int32_t n) { std::memcpy(Extend(n), data, size_t(n)); }

private:
  // True (and the bytes) when n bytes are left at the position.
  const uint8_t *Peek(int32_t n) const;
  // Grows the owned bytes to hold n more at the position, answers where to write, advances.
  uint8_t *Extend(int32_t n) {
    const int32_t end = _pos + n;
    if (end > _bytes.Size())
      Grow(end);
    uint8_t *to = _bytes.Data() + _pos;
    _pos = end;
    return to;
  }
  // Sets the owned count to `end`, with room to spare.
  void Grow(int32_t end);
  // Room for `n` bytes past the position without changing the count.
  void GrowCapacity(int32_t n);
  bool ReadVarUIntSlow(uint32_t &value);
  bool ReadFixed32(uint32_t &value);
  void WriteFixed32(uint32_t value);
  bool ReadText(RefString &value);
  void WriteText(const char *value);

  AutoArray<uint8_t> _bytes;
  int32_t _pos = 0;
  const uint8_t *_external = nullptr;
  int32_t _externalSize = 0;
};

// The unsigned varint that carries a signed one: v >= 0 as 2v, v < 0 as 1 - 2v, in unsigned
// arithmetic (the most negative int becomes 1). Without a branch on the sign: 2v with every bit
// flipped is -2v - 1 for a negative v, and adding 2 gives 1 - 2v.
inline uint32_t SignedVarintCode(int32_t value) {
  const uint32_t negative = uint32_t(value >> 31);
  return ((uint32_t(value) << 1) ^ negative) + (negative & 2);
}

// The number of 7-bit groups: (significant bits + 6) / 7, at least 1.
inline int32_t CalculateVarUIntSize(uint32_t value) {
  const int32_t bits = 32 - __builtin_clz(value | 1);
  return (bits * 9 + 64) >> 6;
}

// The groups of a varint as 8 bytes, group 0 first.
inline void StoreGroups(uint8_t *to, uint64_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the store puts group 0 first");
  std::memcpy(to, &bytes, 8);
}

inline void NetworkMessageRaw::WriteVarUInt(uint32_t value) {
  if (_bytes.Capacity() < _pos + 8)
    GrowCapacity(8);
  // The members are read before the stores, which the compiler must assume may change them.
  const int32_t pos = _pos;
  const int32_t size = _bytes.Size();
  uint8_t *to = _bytes.Data() + pos;
  int32_t n;
  // One and two bytes, the most common lengths, by branches: the position of the next value
  // then waits for the prediction rather than for the bits of this one.
  if (value < 0x80) {
    to[0] = uint8_t(value);
    n = 1;
  } else if (value < 0x4000) {
    to[0] = uint8_t(value | 0x80);
    to[1] = uint8_t(value >> 7);
    n = 2;
  } else {
    // The five groups, one per byte, go out as one 8-byte store (the bytes past the varint are
    // not counted), with the continuation bits of the length.
    const uint64_t v = value;
    const uint64_t groups = (v & 0x7F) | (v << 1 & 0x7F00) | (v << 2 & 0x7F0000) |
                            (v << 3 & 0x7F000000) | (v << 4 & 0xF00000000);
    uint64_t bytes;
    if (value < 1u << 21) {
      bytes = groups | 0x8080;
      n = 3;
    } else if (value < 1u << 28) {
      bytes = groups | 0x808080;
      n = 4;
    } else {
      bytes = groups | 0x80808080;
      n = 5;
    }
    // A value rewritten inside the message keeps the bytes that follow it: they are merged
    // into the store, or, where fewer than 8 bytes are left, only the varint's own are copied.
    if (pos + n < size && pos + 8 > size) {
      std::memcpy(to, &bytes, size_t(n));
    } else {
      if (pos + n < size) {
        uint64_t old;
        std::memcpy(&old, to, 8);
        const uint64_t keep = ~uint64_t(0) << (8 * n);
        bytes = (bytes & ~keep) | (old & keep);
      }
      StoreGroups(to, bytes);
    }
  }
  const int32_t end = pos + n;
  _pos = end;
  if (end > size)
    _bytes.Resize(end);
}

inline void NetworkMessageRaw::WriteVarInt(int32_t value) { WriteVarUInt(SignedVarintCode(value)); }

inline bool NetworkMessageRaw::ReadVarUInt(uint32_t &value) {
  // Fast path: a one- or two-byte varint with data to spare; the rest is checked byte by byte.
  if (_pos >= 0 && GetSize() - _pos >= 2) {
    const uint8_t *data = GetData() + _pos;
    if (!(data[0] & 0x80)) {
      value = data[0];
      _pos += 1;
      return true;
    }
    if (!(data[1] & 0x80)) {
      value = uint32_t(data[0] & 0x7F) | uint32_t(data[1]) << 7;
      _pos += 2;
      return true;
    }
  }
  return ReadVarUIntSlow(value);
}

// The bytes each writer produces for the value. An unaccepted code counts 0 and logs
// "Unsupported compression method %d": through the report log for ints, time values, vectors,
// matrices, network ids and strings, through the debug log for the others.
int32_t CalculateVarIntSize(int32_t value);
int32_t CalculateBoolSize(bool value, NetworkCompression compression);
int32_t CalculateByteSize(uint8_t value, NetworkCompression compression);
int32_t CalculateIntSize(int32_t value, NetworkCompression compression);
int32_t CalculateInt64Size(int64_t value, NetworkCompression compression);
int32_t CalculateTimeSize(int32_t value, NetworkCompression compression);
int32_t CalculateFloatSize(float value, NetworkCompression compression);
int32_t CalculateVectorSize(const Vector3 &value, NetworkCompression compression);
int32_t CalculateMatrixSize(const Matrix3 &value, NetworkCompression compression);
int32_t CalculateMatrixRawSize(const Matrix3 &value, NetworkCompression compression);
int32_t CalculateRefSize(const NetworkId &value, NetworkCompression compression);
int32_t CalculateRecord16Size(const NetworkRecord16 &value, NetworkCompression compression);
int32_t CalculateStringSize(const char *value, NetworkCompression compression);
int32_t CalculateLocalizedStringSize(const LocalizedString &value, NetworkCompression compression);

// The no-position value of the position code: every component minus the largest float.
inline constexpr Vector3 NetworkNoPosition{-FLT_MAX, -FLT_MAX, -FLT_MAX};
