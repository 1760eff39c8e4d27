// Message encoding, decoding and sizing by format for four update and mission messages (70,
// 98 and 97 with their nested weapons 179 and magazines 113, and 16), side by side with a
// well-known wire library's coded streams writing and reading the same field values (each
// value a tagged field, nested messages inline) and with a memcpy of the encoded bytes as the
// upper bound. Also: sizing against encoding, the burst of 269 format messages a connecting
// client gets, and 100 small queued messages sent aggregated under the 512/256-byte budgets
// against sent singly (the counters give the bytes).
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include "core/containers/core_statics.h"
#include "network/component/network_component.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::ArrayInputStream;
using google::protobuf::io::ArrayOutputStream;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

class BenchServer : public NetworkComponent {
public:
  BenchServer() : NetworkComponent(nullptr) {}
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override {
    return GetComponentFormat(true, type, nullptr, 0);
  }
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override {
    return GetFormat(type);
  }
  NetworkObject *GetObject(const NetworkId &id) override {
    (void)id;
    return nullptr;
  }
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override {
    (void)to, (void)flags;
    bytesSent += frame.GetSize();
    framesSent++;
    messageId = 1;
    return true;
  }
  void DisplayDiagnostics() override {}
  void OnSimulate() override {}
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    (void)from, (void)message, (void)type;
  }
  int32_t ReleaseMessageMemory() override { return 0; }
  const char *GetName() const override { return "Server"; }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to, (void)message, (void)type;
  }
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to, (void)message, (void)type;
  }

  int64_t bytesSent = 0;
  int64_t framesSent = 0;
};

void InitOnce() {
  static bool done = [] {
    InitCoreStatics();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
    return true;
  }();
  (void)done;
}

// Plausible values in every bound member: small ints, unit floats, positions on the map,
// names of the item table, three-element arrays and present nested messages.
void Fill(NetworkMessage &message, const NetworkMessageFormatBase &format, std::mt19937 &random,
          int32_t depth) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (!item.member.IsBound())
      continue;
    void *member = item.member.access(message);
    const auto *nested = static_cast<const int32_t *>(item.defValue.GetStorage());
    switch (item.defValue.GetType()) {
    case DataBool:
      *static_cast<bool *>(member) = random() % 2;
      break;
    case DataInt:
      *static_cast<int32_t *>(member) = int32_t(random() % 300);
      break;
    case DataFloat:
      *static_cast<float *>(member) = unit(random);
      break;
    case DataString:
      *static_cast<RefString *>(member) = NetworkItemNames[random() % 200];
      break;
    case DataVector:
      *static_cast<Vector3 *>(member) = {unit(random) * 6000, unit(random) * 100,
                                         unit(random) * 6000};
      break;
    case DataMatrix:
      *static_cast<Matrix3 *>(member) = Matrix3Identity;
      break;
    case DataRef:
      *static_cast<NetworkId *>(member) = {2, int32_t(random() % 5000)};
      break;
    case DataIntArray:
      for (int n = 0; n < 3; n++)
        static_cast<AutoArray<int32_t> *>(member)->Add(int32_t(random() % 100));
      break;
    case DataStringArray:
      for (int n = 0; n < 3; n++)
        static_cast<AutoArray<RefString> *>(member)->Add(RefString(NetworkItemNames[n + 20]));
      break;
    case DataObject:
      if (depth < 2 && nested != nullptr) {
        NetworkMessage *inner = CreateNetworkMessage(*nested);
        *static_cast<Ref<NetworkMessage> *>(member) = inner;
        Fill(*inner, *MessageFormats[*nested], random, depth + 1);
      }
      break;
    case DataObjectArray:
      if (depth < 2 && nested != nullptr) {
        auto &array = *static_cast<AutoArray<Ref<NetworkMessage>> *>(member);
        array.Resize(4);
        for (Ref<NetworkMessage> &element : array) {
          element = CreateNetworkMessage(*nested);
          Fill(*element, *MessageFormats[*nested], random, depth + 1);
        }
      }
      break;
    default:
      break;
    }
  }
}

Ref<NetworkMessage> Sample(int32_t type) {
  InitOnce();
  std::mt19937 random{uint32_t(type)};
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  Fill(*message, *MessageFormats[type], random, 0);
  return message;
}

// The reference's view of a message: the same values as a list of tagged fields.
struct Field {
  enum Kind : uint8_t { Varint, Fixed32, Fixed64, Bytes };
  Kind kind;
  uint64_t value;
  RefString text;
};

void Flatten(const NetworkMessage &message, const NetworkMessageFormatBase &format,
             std::vector<Field> &fields) {
  auto &m = const_cast<NetworkMessage &>(message);
  const auto f32 = [&](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    fields.push_back({Field::Fixed32, bits, {}});
  };
  const auto varint = [&](uint64_t v) { fields.push_back({Field::Varint, v, {}}); };
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (!item.member.IsBound())
      continue;
    const void *member = item.member.access(m);
    const auto *nested = static_cast<const int32_t *>(item.defValue.GetStorage());
    switch (item.defValue.GetType()) {
    case DataBool:
      varint(*static_cast<const bool *>(member));
      break;
    case DataInt:
      varint(WireFormatLite::ZigZagEncode32(*static_cast<const int32_t *>(member)));
      break;
    case DataInt64:
      fields.push_back({Field::Fixed64, uint64_t(*static_cast<const int64_t *>(member)), {}});
      break;
    case DataFloat:
      f32(*static_cast<const float *>(member));
      break;
    case DataString:
      fields.push_back({Field::Bytes, 0, *static_cast<const RefString *>(member)});
      break;
    case DataVector: {
      const Vector3 &v = *static_cast<const Vector3 *>(member);
      f32(v.x), f32(v.y), f32(v.z);
      break;
    }
    case DataMatrix:
      for (int k = 0; k < 9; k++)
        f32(static_cast<const Matrix3 *>(member)->Data()[k]);
      break;
    case DataRef: {
      const NetworkId &id = *static_cast<const NetworkId *>(member);
      varint(uint32_t(id.creator)), varint(uint32_t(id.id));
      break;
    }
    case DataIntArray: {
      const auto &array = *static_cast<const AutoArray<int32_t> *>(member);
      varint(uint32_t(array.Size()));
      for (int32_t v : array)
        varint(WireFormatLite::ZigZagEncode32(v));
      break;
    }
    case DataStringArray: {
      const auto &array = *static_cast<const AutoArray<RefString> *>(member);
      varint(uint32_t(array.Size()));
      for (const RefString &v : array)
        fields.push_back({Field::Bytes, 0, v});
      break;
    }
    case DataObject: {
      const NetworkMessage *inner = static_cast<const Ref<NetworkMessage> *>(member)->GetRef();
      varint(inner != nullptr);
      if (inner != nullptr)
        Flatten(*inner, *MessageFormats[*nested], fields);
      break;
    }
    case DataObjectArray: {
      const auto &array = *static_cast<const AutoArray<Ref<NetworkMessage>> *>(member);
      varint(uint32_t(array.Size()));
      for (const Ref<NetworkMessage> &element : array)
        Flatten(*element, *MessageFormats[*nested], fields);
      break;
    }
    default:
      varint(0);
      break;
    }
  }
}

struct Prepared {
  Ref<NetworkMessage> message;
  std::vector<uint8_t> encoded;
  std::vector<Field> fields;
  std::vector<uint8_t> reference;
};

size_t WriteReference(const std::vector<Field> &fields, uint8_t *buffer, int size) {
  ArrayOutputStream stream(buffer, size);
  CodedOutputStream out(&stream);
  uint32_t number = 1;
  for (const Field &field : fields) {
    switch (field.kind) {
    case Field::Varint:
      out.WriteTag(number << 3 | 0);
      out.WriteVarint64(field.value);
      break;
    case Field::Fixed32:
      out.WriteTag(number << 3 | 5);
      out.WriteLittleEndian32(uint32_t(field.value));
      break;
    case Field::Fixed64:
      out.WriteTag(number << 3 | 1);
      out.WriteLittleEndian64(field.value);
      break;
    case Field::Bytes: {
      const uint32_t length = uint32_t(std::strlen(field.text.Data()));
      out.WriteTag(number << 3 | 2);
      out.WriteVarint32(length);
      out.WriteRaw(field.text.Data(), int(length));
      break;
    }
    }
    number = number % 15 + 1;
  }
  return size_t(out.ByteCount());
}

const Prepared &Prepare(int32_t type) {
  static std::vector<Prepared> cache(NetworkMessageTypeCount);
  Prepared &prepared = cache[size_t(type)];
  if (prepared.message.GetRef() != nullptr)
    return prepared;
  prepared.message = Sample(type);
  BenchServer server;
  NetworkMessageRaw out;
  out.WriteVarUInt(uint32_t(type));
  out.WriteTime(0, CompressNone);
  server.EncodeMessageItems(out, prepared.message.GetRef(), *MessageFormats[type]);
  prepared.encoded.assign(out.GetData(), out.GetData() + out.GetSize());
  Flatten(*prepared.message, *MessageFormats[type], prepared.fields);
  prepared.reference.resize(8192);
  prepared.reference.resize(
      WriteReference(prepared.fields, prepared.reference.data(), int(prepared.reference.size())));
  return prepared;
}

void Counters(benchmark::State &state, size_t bytes) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["bytes"] = double(bytes);
}

void BM_NetworkComponent_Encode(benchmark::State &state) {
  const int32_t type = int32_t(state.range(0));
  const Prepared &prepared = Prepare(type);
  BenchServer server;
  NetworkMessageRaw out;
  out.Reserve(4096);
  for (auto _ : state) {
    out.SetPos(0);
    out.WriteVarUInt(uint32_t(type));
    out.WriteTime(0, CompressNone);
    server.EncodeMessageItems(out, prepared.message.GetRef(), *MessageFormats[type]);
    benchmark::DoNotOptimize(out.GetOwnedBytes().Data());
  }
  Counters(state, prepared.encoded.size());
}

void BM_NetworkComponent_Decode(benchmark::State &state) {
  const int32_t type = int32_t(state.range(0));
  const Prepared &prepared = Prepare(type);
  BenchServer server;
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  for (auto _ : state) {
    NetworkMessageRaw in(prepared.encoded.data(), int32_t(prepared.encoded.size()));
    uint32_t id;
    int32_t time;
    in.ReadVarUInt(id);
    in.ReadTime(time, CompressNone);
    const bool ok = server.DecodeMessageItems(message.GetRef(), in, *MessageFormats[type], type);
    benchmark::DoNotOptimize(ok);
  }
  Counters(state, prepared.encoded.size());
}

void BM_NetworkComponent_CalculateMessageSize(benchmark::State &state) {
  const int32_t type = int32_t(state.range(0));
  const Prepared &prepared = Prepare(type);
  BenchServer server;
  for (auto _ : state)
    benchmark::DoNotOptimize(server.CalculateMessageSize(prepared.message.GetRef(), type));
  Counters(state, prepared.encoded.size());
}

void BM_CodedOutputStream_Encode(benchmark::State &state) {
  const Prepared &prepared = Prepare(int32_t(state.range(0)));
  std::vector<uint8_t> buffer(8192);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteReference(prepared.fields, buffer.data(), int(buffer.size())));
    benchmark::ClobberMemory();
  }
  Counters(state, prepared.reference.size());
}

void BM_CodedInputStream_Decode(benchmark::State &state) {
  const Prepared &prepared = Prepare(int32_t(state.range(0)));
  std::vector<uint64_t> values(prepared.fields.size());
  std::vector<std::string> texts(prepared.fields.size());
  for (auto _ : state) {
    CodedInputStream in(prepared.reference.data(), int(prepared.reference.size()));
    size_t i = 0;
    while (uint32_t tag = in.ReadTag()) {
      uint32_t word = 0;
      switch (tag & 7) {
      case 0:
        in.ReadVarint64(&values[i]);
        break;
      case 5:
        in.ReadLittleEndian32(&word);
        values[i] = word;
        break;
      case 1:
        in.ReadLittleEndian64(&values[i]);
        break;
      case 2:
        in.ReadVarint32(&word);
        in.ReadString(&texts[i], int(word));
        break;
      }
      i++;
    }
    benchmark::DoNotOptimize(values.data());
  }
  Counters(state, prepared.reference.size());
}

void BM_Memcpy_EncodedBytes(benchmark::State &state) {
  const Prepared &prepared = Prepare(int32_t(state.range(0)));
  std::vector<uint8_t> buffer(prepared.encoded.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), prepared.encoded.data(), prepared.encoded.size());
    benchmark::ClobberMemory();
  }
  Counters(state, prepared.encoded.size());
}

#define MESSAGE_TYPES ->Arg(70)->Arg(98)->Arg(97)->Arg(16)
BENCHMARK(BM_NetworkComponent_Encode) MESSAGE_TYPES;
BENCHMARK(BM_CodedOutputStream_Encode) MESSAGE_TYPES;
BENCHMARK(BM_NetworkComponent_Decode) MESSAGE_TYPES;
BENCHMARK(BM_CodedInputStream_Decode) MESSAGE_TYPES;
BENCHMARK(BM_NetworkComponent_CalculateMessageSize) MESSAGE_TYPES;
BENCHMARK(BM_Memcpy_EncodedBytes) MESSAGE_TYPES;

// The format messages of types 4..272 a server sends a client that connects, made and encoded.
void BM_NetworkComponent_FormatBurst(benchmark::State &state) {
  InitOnce();
  BenchServer server;
  for (auto _ : state) {
    for (int32_t type = 4; type < NetworkMessageTypeCount; type++) {
      Ref<NetworkMessage> message = CreateNetworkMessage(1);
      static_cast<NetworkMessageMsgFormat &>(*message).index = type;
      NetworkMessageContext context(message.GetRef(), &server, true);
      MessageFormats[type]->TransferMsg(context);
      server.SendMsgNow(5, message.GetRef(), 1, MsgGuaranteed);
    }
  }
  state.counters["bytes"] = double(server.bytesSent) / double(state.iterations());
}
BENCHMARK(BM_NetworkComponent_FormatBurst)->Unit(benchmark::kMicrosecond);

// 100 small messages (chat lines and client states) sent as the per-frame senders do: runs
// within the byte budget (512 guaranteed, 256 common) joined in aggregates, against one frame
// each.
void SendQueue(benchmark::State &state, bool aggregated) {
  InitOnce();
  const int32_t budget = int32_t(state.range(0));
  BenchServer server;
  AutoArray<NetworkMessageQueueItem> queue;
  std::mt19937 random(48);
  for (int i = 0; i < 100; i++) {
    NetworkMessageQueueItem &entry = queue[queue.Append()];
    if (i % 3 == 0) {
      auto *chat = static_cast<NetworkMessageChat *>(CreateNetworkMessage(12));
      chat->sender = {2, int32_t(random() % 200)};
      chat->text = "moving to the next waypoint";
      entry.type = 12;
      entry.message = chat;
    } else {
      auto *state5 = static_cast<NetworkMessageClientState *>(CreateNetworkMessage(5));
      state5->clientState = int32_t(random() % 12);
      entry.type = 5;
      entry.message = state5;
    }
    entry.message->SetSize(server.CalculateMessageSize(entry.message.GetRef(), entry.type));
  }
  const int32_t flags = budget == 512 ? MsgGuaranteed : 0;
  for (auto _ : state) {
    int32_t first = 0;
    while (first < queue.Size()) {
      int32_t end = first + 1;
      if (aggregated) {
        int32_t sum = queue[first].message->GetSize();
        while (end < queue.Size() && sum + queue[end].message->GetSize() <= budget)
          sum += queue[end++].message->GetSize();
      }
      server.SendMsgsAggregated(5, queue, first, end, flags);
      first = end;
    }
  }
  state.counters["bytes"] = double(server.bytesSent) / double(state.iterations());
  state.counters["frames"] = double(server.framesSent) / double(state.iterations());
}
void BM_NetworkComponent_SendMsgsAggregated(benchmark::State &state) { SendQueue(state, true); }
void BM_NetworkComponent_SendMsgNow(benchmark::State &state) { SendQueue(state, false); }
BENCHMARK(BM_NetworkComponent_SendMsgsAggregated)->Arg(512)->Arg(256);
BENCHMARK(BM_NetworkComponent_SendMsgNow)->Arg(512)->Arg(256);

} // namespace
