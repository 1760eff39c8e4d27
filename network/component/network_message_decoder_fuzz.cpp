// Runs the server's frame decoder over arbitrary bytes with the server's own formats. Every
// message that decodes is sized, encoded again (the size must match the bytes written),
// decoded again from those bytes, copied and dumped.
#include <cstddef>
#include <cstdint>

#include "core/containers/core_statics.h"
#include "network/component/network_component.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"

namespace {

class FuzzServer : public NetworkComponent {
public:
  FuzzServer() : NetworkComponent(nullptr) {}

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
    (void)to;
    (void)flags;
    lastFrame.Copy(frame.GetData(), frame.GetSize());
    messageId = 1;
    return true;
  }
  void DisplayDiagnostics() override {}
  void OnSimulate() override {}
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    if (nested)
      return;
    const int32_t size = CalculateMessageSize(message, type);
    lastFrame.Clear();
    if (SendMsgNow(from, message, type, MsgGuaranteed) < 0 || lastFrame.Size() != size)
      __builtin_trap();
    // What was written reads back.
    AutoArray<uint8_t> frame;
    frame.Move(lastFrame);
    nested = true;
    NetworkMessageRaw in(frame.Data(), frame.Size());
    DecodeMessage(from, in);
    nested = false;
    Ref<NetworkMessage> copy = CreateNetworkMessage(type);
    if (copy.GetRef() != nullptr)
      CopyMessage(copy.GetRef(), message, *GetFormat(type));
    NetworkMessageContext context(message, this, false);
    DumpMessage(context, *GetFormat(type), 4, RefString());
  }
  int32_t ReleaseMessageMemory() override { return 0; }
  const char *GetName() const override { return "Server"; }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to, (void)message, (void)type;
  }
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to, (void)message, (void)type;
  }

  AutoArray<uint8_t> lastFrame;
  bool nested = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
    return true;
  }();
  (void)initialised;
  if (size > (1 << 16))
    return 0;
  FuzzServer server;
  NetworkMessageRaw in(data, int32_t(size));
  server.DecodeMessage(3, in);
  if (in.GetPos() < 0 || in.GetPos() > int32_t(size))
    __builtin_trap();
  return 0;
}
