// The value codecs against the known-answer files that an independent generator writes from the
// wire description (value_fixtures.py): every record is encoded and compared byte for byte,
// then read back. A second test runs the generator again and compares its files with the
// committed ones.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/network_message_raw.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

const char *const FixtureFiles[] = {"ints.bin", "floats.bin", "vectors.bin", "matrices.bin",
                                    "refs.bin"};

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Hex(const std::string &bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof(part), "%02x ", c);
    text += part;
  }
  return text;
}

struct Record {
  NetworkCompression code;
  std::string input;
  std::string encoded;
  bool ok;
  std::string output;
};

std::vector<Record> ParseRecords(const std::string &data) {
  std::vector<Record> records;
  size_t pos = 0;
  auto take = [&](std::string &to) {
    if (pos >= data.size())
      return false;
    const size_t n = static_cast<unsigned char>(data[pos++]);
    if (pos + n > data.size())
      return false;
    to = data.substr(pos, n);
    pos += n;
    return true;
  };
  while (pos < data.size()) {
    Record record;
    record.code = NetworkCompression(static_cast<unsigned char>(data[pos++]));
    if (!take(record.input) || !take(record.encoded) || pos >= data.size())
      break;
    record.ok = data[pos++] != 0;
    if (!take(record.output))
      break;
    records.push_back(record);
  }
  return records;
}

template <class Value> Value Load(const std::string &bytes) {
  Value value{};
  std::memcpy(&value, bytes.data(), sizeof(Value));
  return value;
}

template <class Value> std::string Store(const Value &value) {
  return std::string(reinterpret_cast<const char *>(&value), sizeof(Value));
}

std::string Written(const NetworkMessageRaw &raw) {
  return std::string(reinterpret_cast<const char *>(raw.GetOwnedBytes().Data()),
                     size_t(raw.GetOwnedBytes().Size()));
}

// The codec of one file: write the input, read the bytes back into an output value.
struct Codec {
  size_t size;
  std::function<void(NetworkMessageRaw &, const std::string &, NetworkCompression)> write;
  std::function<bool(NetworkMessageRaw &, std::string &, NetworkCompression)> read;
  std::function<int32_t(const std::string &, NetworkCompression)> calculate;
};

template <class Value>
Codec MakeCodec(void (NetworkMessageRaw::*write)(const Value &, NetworkCompression),
                bool (NetworkMessageRaw::*read)(Value &, NetworkCompression),
                int32_t (*calculate)(const Value &, NetworkCompression)) {
  return {sizeof(Value),
          [write](NetworkMessageRaw &raw, const std::string &in, NetworkCompression code) {
            (raw.*write)(Load<Value>(in), code);
          },
          [read](NetworkMessageRaw &raw, std::string &out, NetworkCompression code) {
            Value value{};
            const bool ok = (raw.*read)(value, code);
            out = Store(value);
            return ok;
          },
          [calculate](const std::string &in, NetworkCompression code) {
            return calculate(Load<Value>(in), code);
          }};
}

template <class Value>
Codec MakeScalarCodec(void (NetworkMessageRaw::*write)(Value, NetworkCompression),
                      bool (NetworkMessageRaw::*read)(Value &, NetworkCompression),
                      int32_t (*calculate)(Value, NetworkCompression)) {
  return {sizeof(Value),
          [write](NetworkMessageRaw &raw, const std::string &in, NetworkCompression code) {
            (raw.*write)(Load<Value>(in), code);
          },
          [read](NetworkMessageRaw &raw, std::string &out, NetworkCompression code) {
            Value value{};
            const bool ok = (raw.*read)(value, code);
            out = Store(value);
            return ok;
          },
          [calculate](const std::string &in, NetworkCompression code) {
            return calculate(Load<Value>(in), code);
          }};
}

Codec CodecOf(const std::string &file) {
  if (file == "ints.bin")
    return MakeScalarCodec<int32_t>(&NetworkMessageRaw::WriteInt, &NetworkMessageRaw::ReadInt,
                                    &CalculateIntSize);
  if (file == "floats.bin")
    return MakeScalarCodec<float>(&NetworkMessageRaw::WriteFloat, &NetworkMessageRaw::ReadFloat,
                                  &CalculateFloatSize);
  if (file == "vectors.bin")
    return MakeCodec<Vector3>(&NetworkMessageRaw::WriteVector, &NetworkMessageRaw::ReadVector,
                              &CalculateVectorSize);
  if (file == "matrices.bin")
    return MakeCodec<Matrix3>(&NetworkMessageRaw::WriteMatrix, &NetworkMessageRaw::ReadMatrix,
                              &CalculateMatrixSize);
  return MakeCodec<NetworkId>(&NetworkMessageRaw::WriteRef, &NetworkMessageRaw::ReadRef,
                              &CalculateRefSize);
}

// Orientations are rebuilt through a normalisation with its own square-root approximation;
// every other value must come back bit for bit.
void ExpectSameOutput(const std::string &file, const Record &record, const std::string &actual) {
  if (file == "matrices.bin" && record.code == CompressOrientation) {
    const Matrix3 expected = Load<Matrix3>(record.output);
    const Matrix3 got = Load<Matrix3>(actual);
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(got.Data()[i], expected.Data()[i], 2e-5f) << "element " << i;
    return;
  }
  EXPECT_EQ(Hex(actual), Hex(record.output));
}

TEST(NetworkValueFixtures, EveryRecordEncodesAndDecodesAsGenerated) {
  testkit::RecordingLog log;
  for (const char *file : FixtureFiles) {
    const std::string data =
        ReadFile(testkit::FixturePath(std::string("network_messages/") + file));
    const std::vector<Record> records = ParseRecords(data);
    ASSERT_GT(records.size(), 10u) << file;
    const Codec codec = CodecOf(file);
    for (size_t i = 0; i < records.size(); ++i) {
      const Record &record = records[i];
      SCOPED_TRACE(testing::Message() << file << " record " << i << " code " << record.code
                                      << " input " << Hex(record.input));
      if (!record.input.empty()) {
        ASSERT_EQ(record.input.size(), codec.size);
        NetworkMessageRaw raw;
        codec.write(raw, record.input, record.code);
        EXPECT_EQ(Hex(Written(raw)), Hex(record.encoded));
        EXPECT_EQ(codec.calculate(record.input, record.code), int32_t(record.encoded.size()));
      }
      NetworkMessageRaw in(reinterpret_cast<const uint8_t *>(record.encoded.data()),
                           int32_t(record.encoded.size()));
      std::string output;
      EXPECT_EQ(codec.read(in, output, record.code), record.ok);
      EXPECT_EQ(in.GetPos(), int32_t(record.encoded.size()));
      if (record.ok)
        ExpectSameOutput(file, record, output);
    }
  }
  EXPECT_TRUE(log.Entries().empty());
}

TEST(NetworkValueFixtures, GeneratorReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(NETWORK_VALUE_GENERATOR, "network_messages",
                                     {std::begin(FixtureFiles), std::end(FixtureFiles)});
}

} // namespace
