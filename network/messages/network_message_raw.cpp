#include "network/messages/network_message_raw.h"

#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "core/containers/dyn_enum.h"
#include "core/log/frame_functions.h"
#include "network/messages/network_string_tables.h"

namespace {

constexpr const char *UnsupportedCompression = "Unsupported compression method %d";

void UnsupportedDebug(NetworkCompression compression) {
  DebugLog(UnsupportedCompression, int(compression));
}
void UnsupportedReport(NetworkCompression compression) {
  ReportLog(UnsupportedCompression, int(compression));
}

// --- Rounding ---------------------------------------------------------------------------------
// Every conversion of a float to an integer field goes through here: NaN counts as 0, the value
// is clamped to the field, then rounded to the nearest integer, ties to even, in single
// precision without a library call (the conversion instruction under the default rounding
// mode). Selects rather than branches: values of either sign and at the field's ends are common.
// The clamp and conversion for a value known not to be NaN (compiled to the minimum and
// maximum instructions).
inline int32_t RoundNumberToField(float value, float lowest, float highest) {
  value = value > lowest ? value : lowest;
  value = value < highest ? value : highest;
  return _mm_cvtss_si32(_mm_set_ss(value));
}
int32_t RoundToField(float value, float lowest, float highest) {
  return RoundNumberToField(value == value ? value : 0.0f, lowest, highest);
}

// --- Float codes 4 to 9 ----------------------------------------------------------------------
constexpr float Pi = 3.1415927f;

// write: nearest((v - centre) x scale x 254 [- 127 for the varint codes]);
// read: base + b x step for a byte b, base + (n + 127) x step for a varint n.
struct FloatCode {
  float centre;
  float scale;
  float base;
  float step;
};

constexpr FloatCode UnitCode{0.0f, 1.0f, 0.0f, 0.003937008f};
constexpr FloatCode UnitDoubleCode{0.0f, 0.5f, 0.0f, 0.007874016f};
constexpr FloatCode SignedUnitCode{-1.0f, 0.5f, -1.0f, 0.007874016f};
constexpr FloatCode AngleCode{-Pi, 0.15915494f, -Pi, 0.02473695f};

const FloatCode *FloatCodeOf(NetworkCompression compression) {
  switch (compression) {
  case CompressUnit:
  case CompressUnitVarint:
    return &UnitCode;
  case CompressUnitDouble:
    return &UnitDoubleCode;
  case CompressSignedUnit:
    return &SignedUnitCode;
  case CompressAngle:
  case CompressAngleVarint:
    return &AngleCode;
  default:
    return nullptr;
  }
}

// As a mask in the vector unit: a NaN compares unordered with itself and keeps no bit.
inline float NaNToZero(float value) {
  const __m128 x = _mm_set_ss(value);
  return _mm_cvtss_f32(_mm_and_ps(x, _mm_cmpord_ss(x, x)));
}

// A NaN value is sent as 0; no finite or infinite value scales to NaN, so the rounding after
// it needs no second check.
inline float ScaledFloat(const FloatCode &code, float value) {
  return (NaNToZero(value) - code.centre) * code.scale * 254.0f;
}

constexpr float VarintFieldLimit = 4194304.0f; // 2^22

inline int32_t FloatToByte(const FloatCode &code, float value) {
  return RoundNumberToField(ScaledFloat(code, value), 0.0f, 254.0f);
}
inline int32_t FloatToVarint(const FloatCode &code, float value) {
  return RoundNumberToField(ScaledFloat(code, value) - 127.0f, -VarintFieldLimit, VarintFieldLimit);
}
float ByteToFloat(const FloatCode &code, uint8_t byte) {
  return code.base + float(byte) * code.step;
}
float VarintToFloat(const FloatCode &code, int32_t n) {
  // In 64 bits: n comes from the wire and may be near the int limits.
  return float(int64_t(n) + 127) * code.step + code.base;
}

// --- Unit vector (vector code 4) -------------------------------------------------------------
// x: bits 22-31, 10-bit signed, scale 511; y: bits 11-21 and z: bits 0-10, 11-bit signed,
// scale 1023; component = -field / scale.
constexpr float UnitAsideScale = 511.0f;
constexpr float UnitScale = 1023.0f;
constexpr float UnitAsideStep = -0.0019569471f;
constexpr float UnitStep = -0.0009775171f;

int32_t SignExtend(uint32_t field, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return int32_t(field ^ sign) - int32_t(sign);
}

int32_t UnitField(float component, float scale) {
  return RoundToField(-scale * component, -scale, scale);
}

uint32_t PackUnitVector(const Vector3 &v) {
  const uint32_t x = uint32_t(UnitField(v.x, UnitAsideScale)) & 0x3FF;
  const uint32_t y = uint32_t(UnitField(v.y, UnitScale)) & 0x7FF;
  const uint32_t z = uint32_t(UnitField(v.z, UnitScale)) & 0x7FF;
  return x << 22 | y << 11 | z;
}

Vector3 UnpackUnitVector(uint32_t word) {
  return {float(SignExtend(word >> 22 & 0x3FF, 10)) * UnitAsideStep,
          float(SignExtend(word >> 11 & 0x7FF, 11)) * UnitStep,
          float(SignExtend(word & 0x7FF, 11)) * UnitStep};
}

// --- World position (vector code 10) ---------------------------------------------------------
constexpr float PositionCentreXZ = 6400.0f;
constexpr float PositionCentreY = 500.0f;
constexpr float PositionInverseXZ = 1.0f / 6400.0f;
constexpr float PositionInverseY = 1.0f / 500.0f;
constexpr float PositionLevelFactor[4] = {1.0f, 2.0f, 8.0f, 64.0f};
constexpr float PositionLevelInverse[4] = {1.0f, 0.5f, 0.125f, 0.015625f};
constexpr float PositionStepXZ = -0.0009775171f;
constexpr float PositionStepY = -0.007874016f;
constexpr uint32_t NoPositionWord = 0xFFFFFFFF;

uint32_t PackPosition(const Vector3 &position) {
  if (position.x == -FLT_MAX)
    return NoPositionWord;
  // A NaN component is sent as 0.
  const float rx = (NaNToZero(position.x) - PositionCentreXZ) * PositionInverseXZ;
  const float ry = (NaNToZero(position.y) - PositionCentreY) * PositionInverseY;
  const float rz = (NaNToZero(position.z) - PositionCentreXZ) * PositionInverseXZ;
  float m = std::fabs(rx);
  if (std::fabs(ry) > m)
    m = std::fabs(ry);
  if (std::fabs(rz) > m)
    m = std::fabs(rz);
  const uint32_t level = m <= 1.0f ? 0 : m <= 2.0f ? 1 : m <= 8.0f ? 2 : 3;
  const float f = PositionLevelInverse[level];
  const int32_t x = RoundToField(-1023.0f * f * rx, -1023.0f, 1023.0f);
  const int32_t y = RoundToField(-127.0f * f * ry, -127.0f, 127.0f);
  const int32_t z = RoundToField(-1023.0f * f * rz, -1023.0f, 1023.0f);
  return level << 30 | (uint32_t(z) & 0x7FF) << 19 | (uint32_t(y) & 0xFF) << 11 |
         (uint32_t(x) & 0x7FF);
}

Vector3 UnpackPosition(uint32_t word) {
  if (word == NoPositionWord)
    return NetworkNoPosition;
  const float factor = PositionLevelFactor[word >> 30];
  const int32_t x = SignExtend(word & 0x7FF, 11);
  const int32_t y = SignExtend(word >> 11 & 0xFF, 8);
  const int32_t z = SignExtend(word >> 19 & 0x7FF, 11);
  return {PositionCentreXZ + PositionCentreXZ * factor * (float(x) * PositionStepXZ),
          PositionCentreY + PositionCentreY * factor * (float(y) * PositionStepY),
          PositionCentreXZ + PositionCentreXZ * factor * (float(z) * PositionStepXZ)};
}

// --- Orientation (matrix code 12) ------------------------------------------------------------
// up.x, up.y, direction.x, direction.y as signed 16-bit fixed point (16384 = 1), then the
// signs of up.z and direction.z as signed bytes; byte 8 = 0 is the zero matrix.
constexpr float OrientationScale = 16384.0f;
constexpr float OrientationStep = 1.0f / 16384.0f;
constexpr int32_t OrientationSize = 10;
// A decoded direction shorter than this is no direction.
constexpr float MinDirectionSize = 0.5f;
// Sine of the smallest angle accepted between the decoded up and direction.
constexpr float MinUpDirectionSine = 1e-3f;

int32_t OrientationField(float component) {
  return RoundToField(OrientationScale * component, -OrientationScale, OrientationScale);
}

void PutInt16(uint8_t *to, int32_t value) {
  to[0] = uint8_t(value);
  to[1] = uint8_t(uint32_t(value) >> 8);
}
int32_t GetInt16(const uint8_t *from) { return int16_t(uint16_t(from[0] | from[1] << 8)); }

int8_t SignByte(float z) { return z < 0 ? -1 : 1; }
float SignOf(uint8_t byte) {
  const int8_t sign = int8_t(byte);
  return sign > 0 ? 1.0f : sign < 0 ? -1.0f : 0.0f;
}

void PackOrientation(const Matrix3 &m, uint8_t *to) {
  const Vector3 direction = m.Direction();
  // A NaN anywhere in the direction fails this test as well.
  if (!(direction.SquareSize() >= 0.25f)) {
    std::memset(to, 0, OrientationSize);
    return;
  }
  const Vector3 up = m.Up();
  PutInt16(to, OrientationField(up.x));
  PutInt16(to + 2, OrientationField(up.y));
  PutInt16(to + 4, OrientationField(direction.x));
  PutInt16(to + 6, OrientationField(direction.y));
  to[8] = uint8_t(SignByte(up.z));
  to[9] = uint8_t(SignByte(direction.z));
}

Vector3 AxisFromFields(const uint8_t *from, float sign) {
  const float a = float(GetInt16(from)) * OrientationStep;
  const float b = float(GetInt16(from + 2)) * OrientationStep;
  const float square = 1.0f - a * a - b * b;
  return {a, b, sign * (square > 0 ? std::sqrt(square) : 0.0f)};
}

bool UnpackOrientation(const uint8_t *from, Matrix3 &m) {
  if (from[8] == 0) {
    m = Matrix3Zero;
    return true;
  }
  const Vector3 up = AxisFromFields(from, SignOf(from[8]));
  const Vector3 direction = AxisFromFields(from + 4, SignOf(from[9]));
  const float directionSquare = direction.SquareSize();
  if (directionSquare < MinDirectionSize * MinDirectionSize)
    return false;
  // up has length 1 or more here (its sign byte is not 0).
  const float crossSquare = up.Cross(direction).SquareSize();
  if (crossSquare < MinUpDirectionSine * MinUpDirectionSine * up.SquareSize() * directionSquare)
    return false;
  m.SetDirectionAndUp(direction, up);
  return true;
}

bool IsPlainCode(NetworkCompression compression) {
  return compression == CompressNone || compression == CompressSigned;
}
bool IsStringCode(NetworkCompression compression) {
  return compression == CompressNone || compression == CompressSigned ||
         compression == CompressMoveName;
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

} // namespace

// --- Buffer --------------------------------------------------------------------------------------

const uint8_t *NetworkMessageRaw::Peek(int32_t n) const {
  if (_pos < 0 || int64_t(_pos) + n > int64_t(GetSize()))
    return nullptr;
  return GetData() + _pos;
}

void NetworkMessageRaw::Grow(int32_t end) {
  if (_bytes.Capacity() < end)
    _bytes.Reserve(end, end + (end >> 1) + 64);
  _bytes.Resize(end);
}

bool NetworkMessageRaw::ReadFixed32(uint32_t &value) {
  const uint8_t *from = Peek(4);
  if (!from)
    return false;
  value = uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16 |
          uint32_t(from[3]) << 24;
  _pos += 4;
  return true;
}

void NetworkMessageRaw::WriteFixed32(uint32_t value) {
  uint8_t *to = Extend(4);
  to[0] = uint8_t(value);
  to[1] = uint8_t(value >> 8);
  to[2] = uint8_t(value >> 16);
  to[3] = uint8_t(value >> 24);
}

// --- Varints -------------------------------------------------------------------------------------

bool NetworkMessageRaw::ReadVarUIntSlow(uint32_t &value) {
  const int32_t size = GetSize();
  if (_pos < 0 || _pos >= size)
    return false;
  const uint8_t *data = GetData();
  // Any number of continuation bytes is accepted while data lasts; groups past the fifth fold
  // into the low bits (the shift is taken modulo 32).
  uint32_t result = 0;
  uint32_t shift = 0;
  while (_pos < size) {
    const uint8_t byte = data[_pos++];
    result |= uint32_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) {
      value = result;
      return true;
    }
    shift = (shift + 7) & 31;
  }
  return false;
}

void NetworkMessageRaw::GrowCapacity(int32_t n) {
  const int32_t end = _pos + n;
  _bytes.Reserve(end, end + (end >> 1) + 64);
}

int32_t CalculateVarIntSize(int32_t value) { return CalculateVarUIntSize(SignedVarintCode(value)); }

// --- Bools, bytes, ints, 64-bit values, time -----------------------------------------------------

bool NetworkMessageRaw::ReadBool(bool &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  const uint8_t *from = Peek(1);
  if (!from)
    return false;
  ++_pos;
  if (*from > 1) {
    ReportLog("Received %d, expected bool", int(*from));
    value = true;
    return false;
  }
  value = *from != 0;
  return true;
}

void NetworkMessageRaw::WriteBool(bool value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  *Extend(1) = value ? 1 : 0;
}

int32_t CalculateBoolSize(bool, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return 0;
  }
  return 1;
}

bool NetworkMessageRaw::ReadByte(uint8_t &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  const uint8_t *from = Peek(1);
  if (!from)
    return false;
  value = *from;
  ++_pos;
  return true;
}

void NetworkMessageRaw::WriteByte(uint8_t value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  *Extend(1) = value;
}

int32_t CalculateByteSize(uint8_t, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return 0;
  }
  return 1;
}

bool NetworkMessageRaw::ReadInt(int32_t &value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone: {
    uint32_t bits;
    if (!ReadFixed32(bits))
      return false;
    value = int32_t(bits);
    return true;
  }
  case CompressUnsigned: {
    uint32_t bits;
    if (!ReadVarUInt(bits))
      return false;
    value = int32_t(bits);
    return true;
  }
  case CompressSigned:
    return ReadVarInt(value);
  default:
    UnsupportedDebug(compression);
    return false;
  }
}

void NetworkMessageRaw::WriteInt(int32_t value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
    WriteFixed32(uint32_t(value));
    return;
  case CompressUnsigned:
    WriteVarUInt(uint32_t(value));
    return;
  case CompressSigned:
    WriteVarInt(value);
    return;
  default:
    UnsupportedDebug(compression);
  }
}

int32_t CalculateIntSize(int32_t value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
    return 4;
  case CompressUnsigned:
    return CalculateVarUIntSize(uint32_t(value));
  case CompressSigned:
    return CalculateVarIntSize(value);
  default:
    UnsupportedReport(compression);
    return 0;
  }
}

bool NetworkMessageRaw::ReadInt64(int64_t &value, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return false;
  }
  const uint8_t *from = Peek(8);
  if (!from)
    return false;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | from[i];
  value = int64_t(bits);
  _pos += 8;
  return true;
}

void NetworkMessageRaw::WriteInt64(int64_t value, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return;
  }
  uint8_t *to = Extend(8);
  const uint64_t bits = uint64_t(value);
  for (int i = 0; i < 8; ++i)
    to[i] = uint8_t(bits >> (8 * i));
}

int32_t CalculateInt64Size(int64_t, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return 0;
  }
  return 8;
}

bool NetworkMessageRaw::ReadTime(int32_t &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  uint32_t bits;
  if (!ReadFixed32(bits))
    return false;
  value = int32_t(bits);
  return true;
}

void NetworkMessageRaw::WriteTime(int32_t value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  WriteFixed32(uint32_t(value));
}

int32_t CalculateTimeSize(int32_t, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedReport(compression);
    return 0;
  }
  return 4;
}

// --- Floats ------------------------------------------------------------------------------------

bool NetworkMessageRaw::ReadFloat(float &value, NetworkCompression compression) {
  if (IsPlainCode(compression)) {
    uint32_t bits;
    if (!ReadFixed32(bits))
      return false;
    value = BitsFloat(bits);
    return true;
  }
  const FloatCode *code = FloatCodeOf(compression);
  if (!code) {
    UnsupportedDebug(compression);
    return false;
  }
  if (compression == CompressUnitVarint || compression == CompressAngleVarint) {
    int32_t n;
    if (!ReadVarInt(n))
      return false;
    value = VarintToFloat(*code, n);
    return true;
  }
  const uint8_t *from = Peek(1);
  if (!from)
    return false;
  value = ByteToFloat(*code, *from);
  ++_pos;
  return true;
}

// One switch picks the code, so each case converts with its constants folded in.
void NetworkMessageRaw::WriteFloat(float value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
  case CompressSigned:
    WriteFixed32(FloatBits(value));
    return;
  case CompressUnitVarint:
    WriteVarInt(FloatToVarint(UnitCode, value));
    return;
  case CompressAngleVarint:
    WriteVarInt(FloatToVarint(AngleCode, value));
    return;
  case CompressUnit:
    *Extend(1) = uint8_t(FloatToByte(UnitCode, value));
    return;
  case CompressUnitDouble:
    *Extend(1) = uint8_t(FloatToByte(UnitDoubleCode, value));
    return;
  case CompressSignedUnit:
    *Extend(1) = uint8_t(FloatToByte(SignedUnitCode, value));
    return;
  case CompressAngle:
    *Extend(1) = uint8_t(FloatToByte(AngleCode, value));
    return;
  default:
    UnsupportedDebug(compression);
    return;
  }
}

int32_t CalculateFloatSize(float value, NetworkCompression compression) {
  if (IsPlainCode(compression))
    return 4;
  const FloatCode *code = FloatCodeOf(compression);
  if (!code) {
    UnsupportedDebug(compression);
    return 0;
  }
  if (compression == CompressUnitVarint || compression == CompressAngleVarint)
    return CalculateVarIntSize(FloatToVarint(*code, value));
  return 1;
}

// --- Vectors and matrices ----------------------------------------------------------------------

bool NetworkMessageRaw::ReadVector(Vector3 &value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
  case CompressSigned:
    return ReadFloat(value.x, CompressNone) && ReadFloat(value.y, CompressNone) &&
           ReadFloat(value.z, CompressNone);
  case CompressUnit:
  case CompressPosition: {
    uint32_t word;
    if (!ReadFixed32(word))
      return false;
    value = compression == CompressUnit ? UnpackUnitVector(word) : UnpackPosition(word);
    return true;
  }
  default:
    UnsupportedDebug(compression);
    return false;
  }
}

void NetworkMessageRaw::WriteVector(const Vector3 &value, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
  case CompressSigned:
    WriteFixed32(FloatBits(value.x));
    WriteFixed32(FloatBits(value.y));
    WriteFixed32(FloatBits(value.z));
    return;
  case CompressUnit:
    WriteFixed32(PackUnitVector(value));
    return;
  case CompressPosition:
    WriteFixed32(PackPosition(value));
    return;
  default:
    UnsupportedDebug(compression);
  }
}

int32_t CalculateVectorSize(const Vector3 &, NetworkCompression compression) {
  switch (compression) {
  case CompressNone:
  case CompressSigned:
    return 12;
  case CompressUnit:
  case CompressPosition:
    return 4;
  default:
    UnsupportedReport(compression);
    return 0;
  }
}

bool NetworkMessageRaw::ReadMatrix(Matrix3 &value, NetworkCompression compression) {
  if (IsPlainCode(compression))
    return ReadMatrixRaw(value, CompressNone);
  if (compression != CompressOrientation) {
    UnsupportedDebug(compression);
    return false;
  }
  const uint8_t *from = Peek(OrientationSize);
  if (!from)
    return false;
  // Consumed even when the bytes describe no orientation, so a report shows them.
  _pos += OrientationSize;
  return UnpackOrientation(from, value);
}

void NetworkMessageRaw::WriteMatrix(const Matrix3 &value, NetworkCompression compression) {
  if (IsPlainCode(compression)) {
    WriteMatrixRaw(value, CompressNone);
    return;
  }
  if (compression != CompressOrientation) {
    UnsupportedDebug(compression);
    return;
  }
  PackOrientation(value, Extend(OrientationSize));
}

int32_t CalculateMatrixSize(const Matrix3 &, NetworkCompression compression) {
  if (IsPlainCode(compression))
    return 36;
  if (compression != CompressOrientation) {
    UnsupportedReport(compression);
    return 0;
  }
  return OrientationSize;
}

bool NetworkMessageRaw::ReadMatrixRaw(Matrix3 &value, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return false;
  }
  // Axis by axis, float by float: aside, up, direction.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      float element;
      if (!ReadFloat(element, CompressNone))
        return false;
      value.Set(row, column, element);
    }
  }
  return true;
}

void NetworkMessageRaw::WriteMatrixRaw(const Matrix3 &value, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return;
  }
  const float *elements = value.Data();
  for (int i = 0; i < 9; ++i)
    WriteFixed32(FloatBits(elements[i]));
}

int32_t CalculateMatrixRawSize(const Matrix3 &, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return 0;
  }
  return 36;
}

// --- Network ids and 16-byte records -----------------------------------------------------------

bool NetworkMessageRaw::ReadRef(NetworkId &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  uint32_t creator;
  uint32_t id;
  if (!ReadVarUInt(creator) || !ReadVarUInt(id))
    return false;
  value.creator = int32_t(creator);
  value.id = int32_t(id);
  return true;
}

void NetworkMessageRaw::WriteRef(const NetworkId &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  WriteVarUInt(uint32_t(value.creator));
  WriteVarUInt(uint32_t(value.id));
}

int32_t CalculateRefSize(const NetworkId &value, NetworkCompression compression) {
  if (!IsPlainCode(compression)) {
    UnsupportedReport(compression);
    return 0;
  }
  return CalculateVarUIntSize(uint32_t(value.creator)) + CalculateVarUIntSize(uint32_t(value.id));
}

bool NetworkMessageRaw::ReadRecord16(NetworkRecord16 &value, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return false;
  }
  if (!Peek(16))
    return false;
  for (uint32_t &word : value.words)
    ReadFixed32(word);
  return true;
}

void NetworkMessageRaw::WriteRecord16(const NetworkRecord16 &value,
                                      NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return;
  }
  for (uint32_t word : value.words)
    WriteFixed32(word);
}

int32_t CalculateRecord16Size(const NetworkRecord16 &, NetworkCompression compression) {
  if (compression != CompressNone) {
    UnsupportedDebug(compression);
    return 0;
  }
  return 16;
}

// --- Strings -----------------------------------------------------------------------------------

bool NetworkMessageRaw::ReadText(RefString &value) {
  const uint8_t *from = Peek(1);
  if (!from)
    return false;
  const int32_t left = GetSize() - _pos;
  const void *end = std::memchr(from, 0, size_t(left));
  if (!end)
    return false;
  const int32_t length = int32_t(static_cast<const uint8_t *>(end) - from);
  value = RefString(reinterpret_cast<const char *>(from), length);
  _pos += length + 1;
  return true;
}

void NetworkMessageRaw::WriteText(const char *value) {
  const int32_t length = int32_t(std::strlen(value));
  uint8_t *to = Extend(length + 1);
  std::memcpy(to, value, size_t(length));
  to[length] = 0;
}

bool NetworkMessageRaw::ReadString(RefString &value, NetworkCompression compression) {
  if (!IsStringCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  if (compression == CompressNone)
    return ReadText(value);
  uint32_t n;
  if (!ReadVarUInt(n))
    return false;
  if (n == 0)
    return ReadText(value);
  // Compared unsigned: a huge id is out of range, never a text.
  const uint32_t id = n - 1;
  const DynEnum *table = GetNetworkStringTable(compression);
  const int32_t count = table ? NetworkStringTableCount(*table) : 0;
  if (id >= uint32_t(count)) {
    ReportLog("String id out of range %d / %d", int32_t(id), count - 1);
    value = RefString();
    return false;
  }
  value = table->GetName(int32_t(id)).GetRefString();
  return true;
}

void NetworkMessageRaw::WriteString(const char *value, NetworkCompression compression) {
  if (!value)
    value = "";
  if (!IsStringCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  if (compression != CompressNone) {
    const DynEnum *table = GetNetworkStringTable(compression);
    const int32_t id = table ? table->GetValue(value) : -1;
    if (id >= 0) {
      WriteVarUInt(uint32_t(id) + 1);
      return;
    }
    WriteVarUInt(0);
  }
  WriteText(value);
}

int32_t CalculateStringSize(const char *value, NetworkCompression compression) {
  if (!value)
    value = "";
  if (!IsStringCode(compression)) {
    UnsupportedReport(compression);
    return 0;
  }
  const int32_t text = int32_t(std::strlen(value)) + 1;
  if (compression == CompressNone)
    return text;
  const DynEnum *table = GetNetworkStringTable(compression);
  const int32_t id = table ? table->GetValue(value) : -1;
  return id >= 0 ? CalculateVarUIntSize(uint32_t(id) + 1) : 1 + text;
}

bool NetworkMessageRaw::ReadLocalizedString(LocalizedString &value,
                                            NetworkCompression compression) {
  if (!IsStringCode(compression)) {
    UnsupportedDebug(compression);
    return false;
  }
  uint32_t kind;
  if (!ReadVarUInt(kind))
    return false;
  value.kind = int(kind);
  return ReadString(value.text, compression);
}

void NetworkMessageRaw::WriteLocalizedString(const LocalizedString &value,
                                             NetworkCompression compression) {
  if (!IsStringCode(compression)) {
    UnsupportedDebug(compression);
    return;
  }
  WriteVarUInt(uint32_t(value.kind));
  WriteString(value.text, compression);
}

int32_t CalculateLocalizedStringSize(const LocalizedString &value, NetworkCompression compression) {
  if (!IsStringCode(compression)) {
    UnsupportedReport(compression);
    return 0;
  }
  return CalculateVarUIntSize(uint32_t(value.kind)) + CalculateStringSize(value.text, compression);
}
