// `NetworkMessageRaw`: the bytes of one encoded message and the position of the next byte to
// read or write, with the codec of every single item value under each compression code, and
// the sizes those codecs write. All multi-byte fields are little-endian, floats IEEE single
// precision. Every read checks its length against the bytes left before it touches them. A
// buffer belongs to one message on the main thread and is never shared.
//
// Variable-length integers (varints): 7 bits per byte, least significant group first, bit 7
// set when another byte follows; the signed form sends v >= 0 as 2v and v < 0 as 1 - 2v.
#pragma once

#include <cstdint>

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
  bool ReadVarUInt(uint32_t &value);
  bool ReadVarInt(int32_t &value);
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

private:
  // True (and the bytes) when n bytes are left at the position.
  const uint8_t *Peek(int32_t n) const;
  // Grows the owned bytes to hold n more at the position, answers where to write, advances.
  uint8_t *Extend(int32_t n);
  bool ReadFixed32(uint32_t &value);
  void WriteFixed32(uint32_t value);
  bool ReadText(RefString &value);
  void WriteText(const char *value);

  AutoArray<uint8_t> _bytes;
  int32_t _pos = 0;
  const uint8_t *_external = nullptr;
  int32_t _externalSize = 0;
};

// The bytes each writer produces for the value. An unaccepted code counts 0 and logs
// "Unsupported compression method %d": through the report log for ints, time values, vectors,
// matrices, network ids and strings, through the debug log for the others.
int32_t CalculateVarUIntSize(uint32_t value);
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
