#include "network/messages/network_message_raw.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/recording_log.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::LogChannel;

Bytes Written(const NetworkMessageRaw &raw) {
  const AutoArray<uint8_t> &bytes = raw.GetOwnedBytes();
  return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

template <class Write> Bytes Encode(Write write) {
  NetworkMessageRaw raw;
  write(raw);
  return Written(raw);
}

// --- Varints and ints ----------------------------------------------------------------------------

TEST(NetworkMessageRaw, VarintKnownAnswers) {
  struct Case {
    int32_t value;
    NetworkCompression code;
    Bytes bytes;
    int32_t readBack;
  };
  const Case cases[] = {
      {127, CompressUnsigned, {0x7F}, 127},
      {128, CompressUnsigned, {0x80, 0x01}, 128},
      {16384, CompressUnsigned, {0x80, 0x80, 0x01}, 16384},
      {-1, CompressUnsigned, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -1},
      {0, CompressSigned, {0x00}, 0},
      {1, CompressSigned, {0x02}, 1},
      {-1, CompressSigned, {0x03}, -1},
      {-2, CompressSigned, {0x05}, -2},
      {INT32_MAX, CompressSigned, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}, INT32_MAX},
      // The most negative int travels as u = 1 and reads back as 0; peers rely on it.
      {INT32_MIN, CompressSigned, {0x01}, 0},
      {0x01020304, CompressNone, {0x04, 0x03, 0x02, 0x01}, 0x01020304},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " code " << c.code);
    EXPECT_EQ(Encode([&](NetworkMessageRaw &raw) { raw.WriteInt(c.value, c.code); }), c.bytes);
    EXPECT_EQ(CalculateIntSize(c.value, c.code), int32_t(c.bytes.size()));
    NetworkMessageRaw in(c.bytes.data(), int32_t(c.bytes.size()));
    int32_t back = 12345;
    EXPECT_TRUE(in.ReadInt(back, c.code));
    EXPECT_EQ(back, c.readBack);
    EXPECT_EQ(in.GetPos(), int32_t(c.bytes.size()));
  }
}

TEST(NetworkMessageRaw, LongVarintsFoldIntoTheLowBits) {
  // A sixth group is shifted by 35 mod 32 = 3 bits; nothing beyond 32 bits is undefined.
  const Bytes bytes = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  uint32_t value = 0;
  EXPECT_TRUE(in.ReadVarUInt(value));
  EXPECT_EQ(value, 1u << 3);
  EXPECT_EQ(in.GetPos(), 6);
}

TEST(NetworkMessageRaw, VarintRewrittenInsideTheMessageKeepsWhatFollows) {
  const struct {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0x7F, {0x7F}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0xFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    NetworkMessageRaw out;
    for (int i = 0; i < 12; ++i)
      out.WriteVarUInt(0x55);
    out.SetPos(1);
    out.WriteVarUInt(c.value);
    EXPECT_EQ(out.GetPos(), 1 + int32_t(c.bytes.size()));
    const uint8_t *data = out.GetData();
    EXPECT_EQ(Bytes(data + 1, data + 1 + c.bytes.size()), c.bytes);
    for (int i = 1 + int32_t(c.bytes.size()); i < 12; ++i)
      EXPECT_EQ(data[i], 0x55) << "byte " << i;
  }
}

// --- Short reads ---------------------------------------------------------------------------------

TEST(NetworkMessageRaw, VarintMissingItsLastByteFailsAfterTheConsumedBytes) {
  const Bytes bytes = {0x05, 0x80, 0x80};
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  int32_t first = 0;
  ASSERT_TRUE(in.ReadInt(first, CompressUnsigned));
  int32_t second = 0;
  EXPECT_FALSE(in.ReadInt(second, CompressUnsigned));
  EXPECT_EQ(in.GetPos(), 3);
}

TEST(NetworkMessageRaw, TextWithoutZeroByteFailsWithThePositionUnchanged) {
  const Bytes bytes = {'a', 0, 'b', 'c'};
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  RefString text;
  ASSERT_TRUE(in.ReadString(text, CompressNone));
  EXPECT_STREQ(text, "a");
  EXPECT_FALSE(in.ReadString(text, CompressNone));
  EXPECT_EQ(in.GetPos(), 2);
  in.SetPos(4);
  EXPECT_FALSE(in.ReadString(text, CompressNone));
  EXPECT_EQ(in.GetPos(), 4);
}

TEST(NetworkMessageRaw, FixedSizeReadsAtTheEndFailWithoutMoving) {
  // Three bytes of data, one consumed: every fixed read needing more than two fails in place.
  const Bytes bytes = {1, 2, 3};
  struct Case {
    const char *name;
    bool (*read)(NetworkMessageRaw &);
  };
  const Case cases[] = {
      {"int",
       [](NetworkMessageRaw &r) {
         int32_t v;
         return r.ReadInt(v, CompressNone);
       }},
      {"int64",
       [](NetworkMessageRaw &r) {
         int64_t v;
         return r.ReadInt64(v, CompressNone);
       }},
      {"time",
       [](NetworkMessageRaw &r) {
         int32_t v;
         return r.ReadTime(v, CompressNone);
       }},
      {"float",
       [](NetworkMessageRaw &r) {
         float v;
         return r.ReadFloat(v, CompressNone);
       }},
      {"vector",
       [](NetworkMessageRaw &r) {
         Vector3 v;
         return r.ReadVector(v, CompressNone);
       }},
      {"unit",
       [](NetworkMessageRaw &r) {
         Vector3 v;
         return r.ReadVector(v, CompressUnit);
       }},
      {"position",
       [](NetworkMessageRaw &r) {
         Vector3 v;
         return r.ReadVector(v, CompressPosition);
       }},
      {"matrix",
       [](NetworkMessageRaw &r) {
         Matrix3 v;
         return r.ReadMatrix(v, CompressNone);
       }},
      {"orientation",
       [](NetworkMessageRaw &r) {
         Matrix3 v;
         return r.ReadMatrix(v, CompressOrientation);
       }},
      {"raw matrix",
       [](NetworkMessageRaw &r) {
         Matrix3 v;
         return r.ReadMatrixRaw(v, CompressNone);
       }},
      {"record",
       [](NetworkMessageRaw &r) {
         NetworkRecord16 v;
         return r.ReadRecord16(v, CompressNone);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    in.SetPos(1);
    EXPECT_FALSE(c.read(in));
    EXPECT_EQ(in.GetPos(), 1);
  }
  // One-byte reads at the very end.
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  in.SetPos(3);
  bool flag;
  uint8_t byte;
  float value;
  EXPECT_FALSE(in.ReadBool(flag, CompressNone));
  EXPECT_FALSE(in.ReadByte(byte, CompressNone));
  EXPECT_FALSE(in.ReadFloat(value, CompressUnit));
  EXPECT_EQ(in.GetPos(), 3);
}

// --- Bools ---------------------------------------------------------------------------------------

TEST(NetworkMessageRaw, BoolAboveOneFailsAndReadsTrue) {
  testkit::RecordingLog log;
  const Bytes bytes = {0, 1, 2};
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  bool value = true;
  EXPECT_TRUE(in.ReadBool(value, CompressNone));
  EXPECT_FALSE(value);
  EXPECT_TRUE(in.ReadBool(value, CompressSigned));
  EXPECT_TRUE(value);
  value = false;
  EXPECT_FALSE(in.ReadBool(value, CompressNone));
  EXPECT_TRUE(value);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Received 2, expected bool"});
  EXPECT_EQ(Encode([](NetworkMessageRaw &raw) {
              raw.WriteBool(true, CompressNone);
              raw.WriteBool(false, CompressSigned);
            }),
            (Bytes{1, 0}));
}

// --- Floats --------------------------------------------------------------------------------------

TEST(NetworkMessageRaw, FloatKnownAnswers) {
  constexpr float Pi = 3.1415927f;
  struct Case {
    float value;
    NetworkCompression code;
    Bytes bytes;
    float readBack;
    float tolerance;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.5f, CompressUnit, {127}, 0.5f, 0},
      {1.0f, CompressUnit, {254}, 1.0f, 1e-6f},
      {-0.3f, CompressUnit, {0}, 0.0f, 0},
      {2.0f, CompressUnit, {254}, 1.0f, 1e-6f},
      // 190.5 rounds to the even 190.
      {1.5f, CompressUnitDouble, {190}, 1.496063f, 1e-6f},
      {-1.0f, CompressSignedUnit, {0}, -1.0f, 0},
      {0.0f, CompressSignedUnit, {127}, 0.0f, 1e-6f},
      {0.0f, CompressAngle, {127}, 0.0f, 1e-6f},
      {-Pi, CompressAngle, {0}, -Pi, 0},
      {0.0f, CompressUnitVarint, {0xFF, 0x01}, 0.0f, 0},
      {1.0f, CompressUnitVarint, {0xFE, 0x01}, 1.0f, 1e-6f},
      {-1.0f, CompressUnitVarint, {0xFB, 0x05}, -1.0f, 1e-6f},
      {0.0f, CompressAngleVarint, {0x00}, 0.0f, 1e-6f},
      // NaN counts as 0; infinities and huge values are held at the field's ends.
      {nan, CompressUnit, {0}, 0.0f, 0},
      {inf, CompressUnit, {254}, 1.0f, 1e-6f},
      {-inf, CompressSignedUnit, {0}, -1.0f, 0},
      {1e30f, CompressAngle, {254}, Pi, 1e-6f},
      {nan, CompressUnitVarint, {0xFF, 0x01}, 0.0f, 0},
      {nan, CompressSignedUnit, {127}, 0.0f, 1e-6f},
      // The varint codes hold the scaled value within +-2^22.
      {1e30f, CompressUnitVarint, {0x80, 0x80, 0x80, 0x04}, 16513.508f, 0.01f},
      {-1e30f, CompressUnitVarint, {0x81, 0x80, 0x80, 0x04}, -16512.508f, 0.01f},
      {-inf, CompressAngleVarint, {0x81, 0x80, 0x80, 0x04}, -103754.29f, 0.1f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " code " << c.code);
    EXPECT_EQ(Encode([&](NetworkMessageRaw &raw) { raw.WriteFloat(c.value, c.code); }), c.bytes);
    EXPECT_EQ(CalculateFloatSize(c.value, c.code), int32_t(c.bytes.size()));
    NetworkMessageRaw in(c.bytes.data(), int32_t(c.bytes.size()));
    float back = 99;
    ASSERT_TRUE(in.ReadFloat(back, c.code));
    EXPECT_NEAR(back, c.readBack, c.tolerance);
  }
}

TEST(NetworkMessageRaw, ByteCodesRead255OneStepPastTheRange) {
  const Bytes bytes = {255};
  NetworkMessageRaw in(bytes.data(), 1);
  float value = 0;
  ASSERT_TRUE(in.ReadFloat(value, CompressUnit));
  EXPECT_NEAR(value, 255.0f / 254.0f, 1e-6f);
}

// --- Vectors -------------------------------------------------------------------------------------

uint32_t Word(const Bytes &bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

TEST(NetworkMessageRaw, PositionKnownAnswers) {
  struct Case {
    Vector3 position;
    uint32_t level;
  };
  const Case cases[] = {
      {{6400, 500, 6400}, 0},    {{0, 0, 0}, 0},          {{16400, 500, 6400}, 1},
      {{6400, 1500, 6400}, 1},   {{6400, 4500, 6400}, 2}, {{55000, 500, 6400}, 2},
      {{-500000, 500, 6400}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
    const Bytes bytes =
        Encode([&](NetworkMessageRaw &raw) { raw.WriteVector(c.position, CompressPosition); });
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(Word(bytes) >> 30, c.level);
  }
  const Bytes centre = Encode(
      [](NetworkMessageRaw &raw) { raw.WriteVector(Vector3(6400, 500, 6400), CompressPosition); });
  EXPECT_EQ(centre, (Bytes{0, 0, 0, 0}));
  NetworkMessageRaw in(centre.data(), 4);
  Vector3 back;
  ASSERT_TRUE(in.ReadVector(back, CompressPosition));
  EXPECT_EQ(back, Vector3(6400, 500, 6400));

  const Bytes none = Encode(
      [](NetworkMessageRaw &raw) { raw.WriteVector(Vector3(-FLT_MAX, 3, 4), CompressPosition); });
  EXPECT_EQ(none, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  NetworkMessageRaw noneIn(none.data(), 4);
  ASSERT_TRUE(noneIn.ReadVector(back, CompressPosition));
  EXPECT_EQ(back, NetworkNoPosition);
}

TEST(NetworkMessageRaw, UnitVectorFieldsSitWhereDecided) {
  // x in bits 22-31 (scale 511), y in bits 11-21, z in bits 0-10 (scale 1023), negated.
  const Bytes bytes =
      Encode([](NetworkMessageRaw &raw) { raw.WriteVector(Vector3(-1, 0, 0), CompressUnit); });
  EXPECT_EQ(Word(bytes), 511u << 22);
  const Bytes z =
      Encode([](NetworkMessageRaw &raw) { raw.WriteVector(Vector3(0, 0, 1), CompressUnit); });
  EXPECT_EQ(Word(z), uint32_t(-1023) & 0x7FF);
}

// --- Orientations --------------------------------------------------------------------------------

TEST(NetworkMessageRaw, OrientationKnownAnswers) {
  const Bytes identity =
      Encode([](NetworkMessageRaw &raw) { raw.WriteMatrix(Matrix3Identity, CompressOrientation); });
  EXPECT_EQ(identity, (Bytes{0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}));
  NetworkMessageRaw in(identity.data(), 10);
  Matrix3 back;
  ASSERT_TRUE(in.ReadMatrix(back, CompressOrientation));
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(back.Data()[i], Matrix3Identity.Data()[i], 1e-6f) << i;

  Matrix3 zeroDirection = Matrix3Identity;
  zeroDirection.SetDirection(ZeroVector);
  const Bytes zeros =
      Encode([&](NetworkMessageRaw &raw) { raw.WriteMatrix(zeroDirection, CompressOrientation); });
  EXPECT_EQ(zeros, Bytes(10, 0));
  NetworkMessageRaw zeroIn(zeros.data(), 10);
  back = Matrix3Identity;
  ASSERT_TRUE(zeroIn.ReadMatrix(back, CompressOrientation));
  EXPECT_EQ(back, Matrix3Zero);

  Matrix3 nanDirection = Matrix3Identity;
  nanDirection.SetDirection(Vector3(std::nanf(""), 0, 1));
  EXPECT_EQ(
      Encode([&](NetworkMessageRaw &raw) { raw.WriteMatrix(nanDirection, CompressOrientation); }),
      Bytes(10, 0));
}

TEST(NetworkMessageRaw, CraftedOrientationsAreRefusedOrTakenAsSigns) {
  struct Case {
    const char *name;
    Bytes bytes;
    bool ok;
    Vector3 direction;
  };
  const Case cases[] = {
      // Byte 8 set, direction x = y = 0 and no z sign: no direction at all.
      {"zero direction", {0, 0, 0, 0x40, 0, 0, 0, 0, 1, 0}, false, {}},
      // Direction of length 0.25 in the plane.
      {"short direction", {0, 0, 0, 0x40, 0, 0x10, 0, 0, 1, 0}, false, {}},
      // Up (0, 0, 1) and direction (0, 0, -1): parallel.
      {"parallel up", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF}, false, {}},
      // Sign byte 5 is a plus sign, not a scale.
      {"sign byte 5", {0, 0, 0, 0x40, 0, 0, 0, 0, 1, 5}, true, {0, 0, 1}},
      {"sign byte -7", {0, 0, 0, 0x40, 0, 0, 0, 0, 1, 0xF9}, true, {0, 0, -1}},
      // A direction in the plane with z sign 0 is a valid horizontal direction.
      {"flat direction", {0, 0, 0, 0, 0, 0x40, 0, 0, 1, 0}, true, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkMessageRaw in(c.bytes.data(), 10);
    Matrix3 m;
    EXPECT_EQ(in.ReadMatrix(m, CompressOrientation), c.ok);
    EXPECT_EQ(in.GetPos(), 10);
    if (!c.ok)
      continue;
    EXPECT_NEAR(m.Direction().x, c.direction.x, 1e-6f);
    EXPECT_NEAR(m.Direction().y, c.direction.y, 1e-6f);
    EXPECT_NEAR(m.Direction().z, c.direction.z, 1e-6f);
    for (int i = 0; i < 9; ++i)
      EXPECT_TRUE(std::isfinite(m.Data()[i]));
  }
}

// --- Round trips ---------------------------------------------------------------------------------

constexpr int RoundTripCount = 100000;
constexpr uint32_t RoundTripSeed = 20261217;

TEST(NetworkMessageRaw, FloatCodesRoundTripWithinOneStep) {
  constexpr float Pi = 3.1415927f;
  struct Case {
    NetworkCompression code;
    float lowest;
    float highest;
    float step;
  };
  const Case cases[] = {
      {CompressUnit, 0, 1, 1.0f / 254},
      {CompressUnitDouble, 0, 2, 2.0f / 254},
      {CompressSignedUnit, -1, 1, 2.0f / 254},
      {CompressAngle, -Pi, Pi, 2 * Pi / 254},
      {CompressUnitVarint, -1000, 1000, 1.0f / 254},
      {CompressAngleVarint, -100, 100, 2 * Pi / 254},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " seed " << RoundTripSeed);
    std::mt19937 random(RoundTripSeed);
    std::uniform_real_distribution<float> values(c.lowest, c.highest);
    NetworkMessageRaw raw;
    raw.Reserve(RoundTripCount * 4);
    std::vector<float> sent(RoundTripCount);
    for (float &value : sent) {
      value = values(random);
      raw.WriteFloat(value, c.code);
    }
    NetworkMessageRaw in(raw.GetOwnedBytes().Data(), raw.GetOwnedBytes().Size());
    int failures = 0;
    for (float value : sent) {
      float back;
      ASSERT_TRUE(in.ReadFloat(back, c.code));
      // Half a step from rounding, and a little for the single-precision scaling.
      if (!(std::fabs(back - value) <= c.step * 0.5f + std::fabs(value) * 2e-6f + 1e-6f) &&
          failures++ < 5)
        ADD_FAILURE() << value << " came back as " << back;
    }
    EXPECT_EQ(in.GetPos(), raw.GetOwnedBytes().Size());
  }
}

TEST(NetworkMessageRaw, VectorCodesRoundTripWithinOneStep) {
  std::mt19937 random(RoundTripSeed);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_real_distribution<float> horizontal(0, 12800);
  std::uniform_real_distribution<float> vertical(0, 1000);
  int failures = 0;
  for (int i = 0; i < RoundTripCount; ++i) {
    const Vector3 direction(unit(random), unit(random), unit(random));
    const Vector3 position(horizontal(random), vertical(random), horizontal(random));
    NetworkMessageRaw raw;
    raw.WriteVector(direction, CompressUnit);
    raw.WriteVector(position, CompressPosition);
    NetworkMessageRaw in(raw.GetOwnedBytes().Data(), raw.GetOwnedBytes().Size());
    Vector3 directionBack;
    Vector3 positionBack;
    ASSERT_TRUE(in.ReadVector(directionBack, CompressUnit));
    ASSERT_TRUE(in.ReadVector(positionBack, CompressPosition));
    const bool near = std::fabs(directionBack.x - direction.x) <= 0.5f / 511 + 1e-6f &&
                      std::fabs(directionBack.y - direction.y) <= 0.5f / 1023 + 1e-6f &&
                      std::fabs(directionBack.z - direction.z) <= 0.5f / 1023 + 1e-6f &&
                      std::fabs(positionBack.x - position.x) <= 0.5f * 6400 / 1023 + 0.01f &&
                      std::fabs(positionBack.y - position.y) <= 0.5f * 500 / 127 + 0.01f &&
                      std::fabs(positionBack.z - position.z) <= 0.5f * 6400 / 1023 + 0.01f;
    if (!near && failures++ < 5)
      ADD_FAILURE() << "seed " << RoundTripSeed << " value " << i;
  }
}

Matrix3 Rotation(float yaw, float pitch, float roll) {
  Matrix3 y;
  Matrix3 x;
  Matrix3 z;
  y.SetRotationY(yaw);
  x.SetRotationX(pitch);
  z.SetRotationZ(roll);
  return y * x * z;
}

TEST(NetworkMessageRaw, OrientationsRoundTripWithinTheirPrecision) {
  std::mt19937 random(RoundTripSeed);
  std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
  int failures = 0;
  for (int i = 0; i < RoundTripCount; ++i) {
    const Matrix3 m = Rotation(angle(random), angle(random), angle(random));
    NetworkMessageRaw raw;
    raw.WriteMatrix(m, CompressOrientation);
    NetworkMessageRaw in(raw.GetOwnedBytes().Data(), raw.GetOwnedBytes().Size());
    Matrix3 back;
    ASSERT_TRUE(in.ReadMatrix(back, CompressOrientation));
    // The direction's x and y are sent with a step of 1/16384; the z components come from a
    // square root, which loses precision where they approach 0, so whole axes are compared by
    // angle (cosine) rather than component by component.
    const float step = 1.0f / 16384;
    const bool near = std::fabs(back.Direction().x - m.Direction().x) <= step &&
                      std::fabs(back.Direction().y - m.Direction().y) <= step &&
                      back.Direction().CosAngle(m.Direction()) > 0.9999f &&
                      back.Up().CosAngle(m.Up()) > 0.9999f &&
                      back.Aside().CosAngle(m.Aside()) > 0.9999f;
    if (!near && failures++ < 5)
      ADD_FAILURE() << "seed " << RoundTripSeed << " rotation " << i;
  }
}

TEST(NetworkMessageRaw, LosslessCodesRoundTripExactly) {
  std::mt19937 random(RoundTripSeed);
  NetworkMessageRaw raw;
  std::vector<uint32_t> words(RoundTripCount);
  for (uint32_t &word : words) {
    word = random() >> (random() % 32);
    raw.WriteInt(int32_t(word), CompressNone);
    raw.WriteInt(int32_t(word), CompressUnsigned);
    raw.WriteInt(int32_t(word), CompressSigned);
    raw.WriteInt64(int64_t(uint64_t(word) << 32 | ~word), CompressNone);
    raw.WriteTime(int32_t(word), CompressSigned);
    raw.WriteRef(NetworkId{int32_t(word), int32_t(~word)}, CompressNone);
    raw.WriteFloat(std::bit_cast<float>(word), CompressNone);
  }
  NetworkMessageRaw in(raw.GetOwnedBytes().Data(), raw.GetOwnedBytes().Size());
  for (uint32_t word : words) {
    int32_t plain, unsignedValue, signedValue, time;
    int64_t wide;
    NetworkId id;
    float value;
    ASSERT_TRUE(in.ReadInt(plain, CompressNone));
    ASSERT_TRUE(in.ReadInt(unsignedValue, CompressUnsigned));
    ASSERT_TRUE(in.ReadInt(signedValue, CompressSigned));
    ASSERT_TRUE(in.ReadInt64(wide, CompressNone));
    ASSERT_TRUE(in.ReadTime(time, CompressSigned));
    ASSERT_TRUE(in.ReadRef(id, CompressNone));
    ASSERT_TRUE(in.ReadFloat(value, CompressNone));
    ASSERT_EQ(uint32_t(plain), word);
    ASSERT_EQ(uint32_t(unsignedValue), word);
    ASSERT_EQ(signedValue, word == 0x80000000u ? 0 : int32_t(word));
    ASSERT_EQ(uint64_t(wide), uint64_t(word) << 32 | ~word);
    ASSERT_EQ(uint32_t(time), word);
    ASSERT_EQ(uint32_t(id.creator), word);
    ASSERT_EQ(uint32_t(id.id), ~word);
    ASSERT_EQ(std::bit_cast<uint32_t>(value), word);
  }
  EXPECT_EQ(in.GetPos(), raw.GetOwnedBytes().Size());
}

TEST(NetworkMessageRaw, RawMatricesAndRecordsKeepEveryBit) {
  Matrix3 m;
  for (int i = 0; i < 9; ++i)
    m.Set(i % 3, i / 3, float(i) - 4.5f);
  const NetworkRecord16 record{{0x01020304, 0xFFFFFFFF, 0, 0x80000000}};
  NetworkMessageRaw raw;
  raw.WriteMatrixRaw(m, CompressNone);
  raw.WriteMatrix(m, CompressSigned);
  raw.WriteRecord16(record, CompressNone);
  ASSERT_EQ(raw.GetOwnedBytes().Size(), 36 + 36 + 16);
  EXPECT_EQ(raw.GetOwnedBytes()[0], 0x00); // -4.5f = 0xC0900000, little-endian
  EXPECT_EQ(raw.GetOwnedBytes()[3], 0xC0);
  EXPECT_EQ(raw.GetOwnedBytes()[72], 0x04);
  NetworkMessageRaw in(raw.GetOwnedBytes().Data(), raw.GetOwnedBytes().Size());
  Matrix3 a, b;
  NetworkRecord16 r;
  ASSERT_TRUE(in.ReadMatrixRaw(a, CompressNone));
  ASSERT_TRUE(in.ReadMatrix(b, CompressSigned));
  ASSERT_TRUE(in.ReadRecord16(r, CompressNone));
  EXPECT_EQ(a, m);
  EXPECT_EQ(b, m);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(r.words[i], record.words[i]);
}

// --- Unaccepted codes ----------------------------------------------------------------------------

TEST(NetworkMessageRaw, UnacceptedCodesWriteNothingFailAndCountZero) {
  struct Case {
    const char *name;
    NetworkCompression code;
    void (*write)(NetworkMessageRaw &, NetworkCompression);
    bool (*read)(NetworkMessageRaw &, NetworkCompression);
    int32_t (*size)(NetworkCompression);
    LogChannel sizeChannel;
  };
  const Case cases[] = {
      {"bool", CompressUnsigned,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteBool(true, c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         bool v;
         return r.ReadBool(v, c);
       },
       [](NetworkCompression c) { return CalculateBoolSize(true, c); }, LogChannel::Debug},
      {"int", CompressUnit, [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteInt(1, c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         int32_t v;
         return r.ReadInt(v, c);
       },
       [](NetworkCompression c) { return CalculateIntSize(1, c); }, LogChannel::Report},
      {"int64", CompressSigned,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteInt64(1, c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         int64_t v;
         return r.ReadInt64(v, c);
       },
       [](NetworkCompression c) { return CalculateInt64Size(1, c); }, LogChannel::Debug},
      {"time", CompressUnsigned,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteTime(1, c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         int32_t v;
         return r.ReadTime(v, c);
       },
       [](NetworkCompression c) { return CalculateTimeSize(1, c); }, LogChannel::Report},
      {"float", CompressPosition,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteFloat(1, c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         float v;
         return r.ReadFloat(v, c);
       },
       [](NetworkCompression c) { return CalculateFloatSize(1, c); }, LogChannel::Debug},
      {"vector", CompressAngle,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteVector(Vector3(), c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         Vector3 v;
         return r.ReadVector(v, c);
       },
       [](NetworkCompression c) { return CalculateVectorSize(Vector3(), c); }, LogChannel::Report},
      {"matrix", NetworkCompression(11),
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteMatrix(Matrix3(), c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         Matrix3 v;
         return r.ReadMatrix(v, c);
       },
       [](NetworkCompression c) { return CalculateMatrixSize(Matrix3(), c); }, LogChannel::Report},
      {"raw matrix", CompressSigned,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteMatrixRaw(Matrix3(), c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         Matrix3 v;
         return r.ReadMatrixRaw(v, c);
       },
       [](NetworkCompression c) { return CalculateMatrixRawSize(Matrix3(), c); },
       LogChannel::Debug},
      {"ref", CompressUnsigned,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteRef(NetworkId(), c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         NetworkId v;
         return r.ReadRef(v, c);
       },
       [](NetworkCompression c) { return CalculateRefSize(NetworkId(), c); }, LogChannel::Report},
      {"string", CompressUnit,
       [](NetworkMessageRaw &r, NetworkCompression c) { r.WriteString("x", c); },
       [](NetworkMessageRaw &r, NetworkCompression c) {
         RefString v;
         return r.ReadString(v, c);
       },
       [](NetworkCompression c) { return CalculateStringSize("x", c); }, LogChannel::Report},
  };
  const Bytes data(64, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RecordingLog log;
    const std::string line = "Unsupported compression method " + std::to_string(int(c.code));
    NetworkMessageRaw out;
    c.write(out, c.code);
    EXPECT_EQ(out.GetOwnedBytes().Size(), 0);
    EXPECT_EQ(out.GetPos(), 0);
    NetworkMessageRaw in(data.data(), int32_t(data.size()));
    EXPECT_FALSE(c.read(in, c.code));
    EXPECT_EQ(in.GetPos(), 0);
    EXPECT_EQ(log.Lines(LogChannel::Debug), (std::vector<std::string>{line, line}));
    EXPECT_EQ(c.size(c.code), 0);
    EXPECT_EQ(log.Lines(c.sizeChannel).back(), line);
  }
}

} // namespace
