// The value codecs side by side with a well-known wire library's coded streams on the same
// values: unsigned and signed (zigzag) varints, and floats quantised to steps of 1/254 (ours as
// one byte, code 4, or a signed varint of steps, code 8; the reference as its varints). String-id
// lookups of the item-name table, hits and misses, against std::unordered_map<std::string, int>
// given ready std::string keys. Every benchmark handles 1024 values per iteration.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include "core/containers/core_statics.h"
#include "core/containers/dyn_enum.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_string_tables.h"

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::ArrayOutputStream;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

constexpr int ValueCount = 1024;
constexpr int BufferBytes = ValueCount * 5;

// Integers of every varint length, small ones most often, as ids and counts are.
const std::vector<int32_t> &Ints() {
  static const std::vector<int32_t> values = [] {
    std::mt19937 random(46);
    std::vector<int32_t> made(ValueCount);
    for (int32_t &value : made) {
      const int bits = int(random() % 32);
      value = int32_t(random() >> (31 - bits)) * (random() % 2 ? 1 : -1);
    }
    return made;
  }();
  return values;
}

const std::vector<float> &Floats() {
  static const std::vector<float> values = [] {
    std::mt19937 random(46);
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    std::vector<float> made(ValueCount);
    for (float &value : made)
      value = unit(random);
    return made;
  }();
  return values;
}

// --- Encoding ------------------------------------------------------------------------------------

void EncodeOurs(benchmark::State &state, NetworkCompression code) {
  const std::vector<int32_t> &values = Ints();
  NetworkMessageRaw raw;
  raw.Reserve(BufferBytes);
  for (auto _ : state) {
    raw.SetPos(0);
    for (int32_t value : values) {
      if (code == CompressSigned)
        raw.WriteVarInt(value);
      else
        raw.WriteVarUInt(uint32_t(value));
    }
    benchmark::DoNotOptimize(raw.GetOwnedBytes().Data());
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_NetworkMessageRaw_EncodeVarUInt(benchmark::State &state) {
  EncodeOurs(state, CompressUnsigned);
}
BENCHMARK(BM_NetworkMessageRaw_EncodeVarUInt);

void BM_NetworkMessageRaw_EncodeVarInt(benchmark::State &state) {
  EncodeOurs(state, CompressSigned);
}
BENCHMARK(BM_NetworkMessageRaw_EncodeVarInt);

template <bool Signed> void EncodeReference(benchmark::State &state) {
  const std::vector<int32_t> &values = Ints();
  std::vector<uint8_t> buffer(BufferBytes);
  for (auto _ : state) {
    ArrayOutputStream array(buffer.data(), BufferBytes);
    CodedOutputStream out(&array);
    for (int32_t value : values)
      out.WriteVarint32(Signed ? WireFormatLite::ZigZagEncode32(value) : uint32_t(value));
    out.Trim();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_CodedOutputStream_EncodeVarUInt(benchmark::State &state) { EncodeReference<false>(state); }
BENCHMARK(BM_CodedOutputStream_EncodeVarUInt);

void BM_CodedOutputStream_EncodeVarInt(benchmark::State &state) { EncodeReference<true>(state); }
BENCHMARK(BM_CodedOutputStream_EncodeVarInt);

void EncodeOurFloats(benchmark::State &state, NetworkCompression code) {
  const std::vector<float> &values = Floats();
  NetworkMessageRaw raw;
  raw.Reserve(BufferBytes);
  for (auto _ : state) {
    raw.SetPos(0);
    for (float value : values)
      raw.WriteFloat(value, code);
    benchmark::DoNotOptimize(raw.GetOwnedBytes().Data());
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_NetworkMessageRaw_EncodeFloatUnit(benchmark::State &state) {
  EncodeOurFloats(state, CompressUnit);
}
BENCHMARK(BM_NetworkMessageRaw_EncodeFloatUnit);

void BM_NetworkMessageRaw_EncodeFloatUnitVarint(benchmark::State &state) {
  EncodeOurFloats(state, CompressUnitVarint);
}
BENCHMARK(BM_NetworkMessageRaw_EncodeFloatUnitVarint);

// The reference quantises as the codes do (steps of 1/254, clamped) and sends the steps as the
// library's varints: plain for code 4, zigzag for code 8.
template <bool Signed> void EncodeReferenceFloats(benchmark::State &state) {
  const std::vector<float> &values = Floats();
  std::vector<uint8_t> buffer(BufferBytes);
  for (auto _ : state) {
    ArrayOutputStream array(buffer.data(), BufferBytes);
    CodedOutputStream out(&array);
    for (float value : values) {
      if (Signed)
        out.WriteVarint32(WireFormatLite::ZigZagEncode32(
            int32_t(std::lrint(std::clamp(value * 254.0f - 127.0f, -4194304.0f, 4194304.0f)))));
      else
        out.WriteVarint32(uint32_t(std::lrint(std::clamp(value * 254.0f, 0.0f, 254.0f))));
    }
    out.Trim();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_CodedOutputStream_EncodeFloatUnit(benchmark::State &state) {
  EncodeReferenceFloats<false>(state);
}
BENCHMARK(BM_CodedOutputStream_EncodeFloatUnit);

void BM_CodedOutputStream_EncodeFloatUnitVarint(benchmark::State &state) {
  EncodeReferenceFloats<true>(state);
}
BENCHMARK(BM_CodedOutputStream_EncodeFloatUnitVarint);

// --- Decoding ------------------------------------------------------------------------------------

std::vector<uint8_t> Encoded(NetworkCompression code, bool floats) {
  NetworkMessageRaw raw;
  if (floats)
    for (float value : Floats())
      raw.WriteFloat(value, code);
  else
    for (int32_t value : Ints())
      raw.WriteInt(value, code);
  return std::vector<uint8_t>(raw.GetOwnedBytes().Data(),
                              raw.GetOwnedBytes().Data() + raw.GetOwnedBytes().Size());
}

void DecodeOurs(benchmark::State &state, NetworkCompression code) {
  const std::vector<uint8_t> bytes = Encoded(code, false);
  for (auto _ : state) {
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    int32_t sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
      int32_t value = 0;
      if (code == CompressSigned) {
        in.ReadVarInt(value);
      } else {
        uint32_t bits = 0;
        in.ReadVarUInt(bits);
        value = int32_t(bits);
      }
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_NetworkMessageRaw_DecodeVarUInt(benchmark::State &state) {
  DecodeOurs(state, CompressUnsigned);
}
BENCHMARK(BM_NetworkMessageRaw_DecodeVarUInt);

void BM_NetworkMessageRaw_DecodeVarInt(benchmark::State &state) {
  DecodeOurs(state, CompressSigned);
}
BENCHMARK(BM_NetworkMessageRaw_DecodeVarInt);

template <bool Signed> void DecodeReference(benchmark::State &state) {
  // The same bytes: our unsigned varints and our signed ones are the library's plain and zigzag
  // varints.
  const std::vector<uint8_t> bytes = Encoded(Signed ? CompressSigned : CompressUnsigned, false);
  for (auto _ : state) {
    CodedInputStream in(bytes.data(), int(bytes.size()));
    int32_t sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
      uint32_t value;
      in.ReadVarint32(&value);
      sum += Signed ? WireFormatLite::ZigZagDecode32(value) : int32_t(value);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_CodedInputStream_DecodeVarUInt(benchmark::State &state) { DecodeReference<false>(state); }
BENCHMARK(BM_CodedInputStream_DecodeVarUInt);

void BM_CodedInputStream_DecodeVarInt(benchmark::State &state) { DecodeReference<true>(state); }
BENCHMARK(BM_CodedInputStream_DecodeVarInt);

void DecodeOurFloats(benchmark::State &state, NetworkCompression code) {
  const std::vector<uint8_t> bytes = Encoded(code, true);
  for (auto _ : state) {
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    float sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
      float value;
      in.ReadFloat(value, code);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_NetworkMessageRaw_DecodeFloatUnit(benchmark::State &state) {
  DecodeOurFloats(state, CompressUnit);
}
BENCHMARK(BM_NetworkMessageRaw_DecodeFloatUnit);

void BM_NetworkMessageRaw_DecodeFloatUnitVarint(benchmark::State &state) {
  DecodeOurFloats(state, CompressUnitVarint);
}
BENCHMARK(BM_NetworkMessageRaw_DecodeFloatUnitVarint);

template <bool Signed> void DecodeReferenceFloats(benchmark::State &state) {
  // Our code 4 writes the steps as single bytes, which are the library's one-byte varints up to
  // 127; the reference reads its own encoding of the same steps.
  std::vector<uint8_t> bytes(BufferBytes);
  int written = 0;
  {
    ArrayOutputStream array(bytes.data(), BufferBytes);
    CodedOutputStream out(&array);
    for (float value : Floats()) {
      if (Signed)
        out.WriteVarint32(WireFormatLite::ZigZagEncode32(
            int32_t(std::lrint(std::clamp(value * 254.0f - 127.0f, -4194304.0f, 4194304.0f)))));
      else
        out.WriteVarint32(uint32_t(std::lrint(std::clamp(value * 254.0f, 0.0f, 254.0f))));
    }
    out.Trim();
    written = int(out.ByteCount());
  }
  for (auto _ : state) {
    CodedInputStream in(bytes.data(), written);
    float sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
      uint32_t steps;
      in.ReadVarint32(&steps);
      sum += Signed ? float(WireFormatLite::ZigZagDecode32(steps) + 127) * 0.003937008f
                    : float(steps) * 0.003937008f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_CodedInputStream_DecodeFloatUnit(benchmark::State &state) {
  DecodeReferenceFloats<false>(state);
}
BENCHMARK(BM_CodedInputStream_DecodeFloatUnit);

void BM_CodedInputStream_DecodeFloatUnitVarint(benchmark::State &state) {
  DecodeReferenceFloats<true>(state);
}
BENCHMARK(BM_CodedInputStream_DecodeFloatUnitVarint);

// --- String-id lookups ---------------------------------------------------------------------------

// Hits: every table name in a shuffled order; misses: the same names lowered, most of which
// are not in the table.
std::vector<std::string> LookupKeys(bool hits) {
  std::vector<std::string> keys(NetworkItemNames, NetworkItemNames + NetworkItemNameCount);
  if (!hits)
    for (std::string &key : keys)
      for (char &c : key)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(46));
  keys.resize(ValueCount > int(keys.size()) ? keys.size() : ValueCount);
  return keys;
}

void LookupOurs(benchmark::State &state, bool hits) {
  static bool ready = [] {
    InitCoreStatics();
    InitNetworkStringTables();
    return true;
  }();
  (void)ready;
  const DynEnum &table = *GetNetworkStringTable(CompressSigned);
  const std::vector<std::string> keys = LookupKeys(hits);
  for (auto _ : state) {
    int32_t sum = 0;
    for (const std::string &key : keys)
      sum += table.GetValue(key.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_NetworkStringTable_LookupHit(benchmark::State &state) { LookupOurs(state, true); }
BENCHMARK(BM_NetworkStringTable_LookupHit);

void BM_NetworkStringTable_LookupMiss(benchmark::State &state) { LookupOurs(state, false); }
BENCHMARK(BM_NetworkStringTable_LookupMiss);

void LookupReference(benchmark::State &state, bool hits) {
  std::unordered_map<std::string, int> table;
  for (int i = 0; i < NetworkItemNameCount; ++i)
    table.emplace(NetworkItemNames[i], i);
  const std::vector<std::string> keys = LookupKeys(hits);
  for (auto _ : state) {
    int32_t sum = 0;
    for (const std::string &key : keys) {
      const auto found = table.find(key);
      sum += found == table.end() ? -1 : found->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_UnorderedMap_LookupHit(benchmark::State &state) { LookupReference(state, true); }
BENCHMARK(BM_UnorderedMap_LookupHit);

void BM_UnorderedMap_LookupMiss(benchmark::State &state) { LookupReference(state, false); }
BENCHMARK(BM_UnorderedMap_LookupMiss);

} // namespace
