// Test support: server and client components with a recording transport, recording handlers
// and plain send queues, an owner that links them, and a fixture that registers the message
// formats and string tables. Test-only; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/network_component.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "testing/recording_log.h"

namespace testkit {

class TestOwner : public INetworkComponentOwner {
public:
  NetworkComponent *server = nullptr;
  NetworkComponent *client = nullptr;
  NetworkComponent *GetServerComponent() const override { return server; }
  NetworkComponent *GetClientComponent() const override { return client; }
};

class TestComponent : public NetworkComponent {
public:
  struct Frame {
    int32_t to;
    int32_t flags;
    std::vector<uint8_t> bytes;
  };
  struct SentFile {
    int32_t to;
    std::string path;
    std::string localFile;
  };
  struct Handled {
    int32_t from;
    int32_t type;
    Ref<NetworkMessage> message;
    int32_t time;
    int32_t size;
  };

  TestComponent(INetworkComponentOwner *owner, bool server)
      : NetworkComponent(owner), _server(server) {}

  const NetworkMessageFormatBase *GetFormat(int32_t type) const override {
    if (formatOverride)
      if (const NetworkMessageFormatBase *format = formatOverride(type))
        return format;
    return GetComponentFormat(_server, type, received.data(), int32_t(received.size()));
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
    const uint8_t *data = frame.GetData();
    frames.push_back({to, flags, std::vector<uint8_t>(data, data + frame.GetSize())});
    if (refuse)
      return false;
    messageId = int32_t(frames.size());
    return true;
  }
  void DisplayDiagnostics() override {}
  void OnSimulate() override { ProcessLocalMessages(); }
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    handled.push_back({from, type, message, message->GetTime(), message->GetSize()});
    if (onMessage)
      onMessage(from, message, type);
  }
  int32_t ReleaseMessageMemory() override { return 0; }
  int32_t SendFile(int32_t to, const RefString &path, const RefString &localFile) override {
    sentFiles.push_back({to, path.Data(), localFile.Data()});
    return 0;
  }
  bool IsLocalClient(int32_t player) const override {
    return _server && player == LocalClientPlayerId;
  }
  const char *GetName() const override { return _server ? "Server" : "Client"; }
  void SetFormatDefaults(NetworkMessage *message, int32_t type) override {
    defaultsAsked.push_back(type);
    if (!_server)
      SetOwnFormatDefaults(message, type);
  }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to;
    NetworkMessageQueueItem &entry = guaranteed[guaranteed.Append()];
    entry.type = type;
    entry.message = message;
  }
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to;
    NetworkMessageQueueItem &entry = common[common.Append()];
    entry.type = type;
    entry.message = message;
  }

  // Stores a received format as the client does: index 4..272, read out of the message and
  // bound by the type's binder. False when the message was refused.
  bool StoreFormat(NetworkMessage *formatMessage, int32_t index) {
    if (index < 4 || index >= NetworkMessageTypeCount)
      return false;
    if (int32_t(received.size()) <= index - 4) {
      owned.resize(size_t(index - 3));
      received.resize(size_t(index - 3), nullptr);
    }
    auto format = std::make_unique<NetworkMessageFormatBase>();
    NetworkMessageContext context(formatMessage, this, false);
    if (format->TransferMsg(context) != 0)
      return false;
    const NetworkMessageTypeInfo *info = FindMessageTypeInfo(index);
    if (info != nullptr && info->bind != nullptr)
      info->bind(*format);
    received[size_t(index - 4)] = format.get();
    owned[size_t(index - 4)] = std::move(format);
    return true;
  }
  // As if the server had sent this program's own format of every type.
  void UseOwnFormats() {
    formatOverride = [](int32_t type) -> const NetworkMessageFormatBase * {
      return type >= 0 && type < NetworkMessageTypeCount ? MessageFormats[type] : nullptr;
    };
  }
  // Puts a format in place of the received one of the type (the client's view).
  NetworkMessageFormatBase &ReceivedFormat(int32_t type) {
    if (int32_t(received.size()) <= type - 4) {
      owned.resize(size_t(type - 3));
      received.resize(size_t(type - 3), nullptr);
    }
    owned[size_t(type - 4)] = std::make_unique<NetworkMessageFormatBase>();
    received[size_t(type - 4)] = owned[size_t(type - 4)].get();
    return *owned[size_t(type - 4)];
  }

  bool refuse = false;
  std::vector<Frame> frames;
  std::vector<Handled> handled;
  std::vector<SentFile> sentFiles;
  std::vector<int32_t> defaultsAsked;
  std::function<void(int32_t, NetworkMessage *, int32_t)> onMessage;
  std::function<const NetworkMessageFormatBase *(int32_t)> formatOverride;
  AutoArray<NetworkMessageQueueItem> guaranteed;
  AutoArray<NetworkMessageQueueItem> common;
  std::vector<NetworkMessageFormatBase *> received;
  std::vector<std::unique_ptr<NetworkMessageFormatBase>> owned;

private:
  bool _server;
};

// Registers the formats and the string tables for each test and removes them after; records
// the log.
class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
  }
  void TearDown() override {
    SetGlobalGameTimeSource(nullptr);
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
  }

  RecordingLog log;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int value : values)
    bytes.push_back(uint8_t(value));
  return bytes;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto &part : parts)
    bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

inline std::vector<uint8_t> OwnedBytes(const NetworkMessageRaw &raw) {
  return std::vector<uint8_t>(raw.GetData(), raw.GetData() + raw.GetSize());
}

} // namespace testkit
