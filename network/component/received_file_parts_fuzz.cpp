// Feeds arbitrary parts to the file reassembly of a component: each record of the input is a
// sender byte, then totSize, offset, totSegments and curSegment (32 bits each, little-endian), a
// 16-bit data length and the data. Every file is named "." so nothing reaches the disk. The
// records of a sender stay within the cap and their buffers within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/core_statics.h"
#include "network/component/network_component.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

constexpr int32_t MaxSize = 4096;
constexpr int32_t MaxUnfinished = 4;

class FuzzComponent : public NetworkComponent {
public:
  FuzzComponent() : NetworkComponent(nullptr) {}

  const NetworkMessageFormatBase *GetFormat(int32_t type) const override {
    (void)type;
    return nullptr;
  }
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override {
    (void)type;
    return nullptr;
  }
  NetworkObject *GetObject(const NetworkId &id) override {
    (void)id;
    return nullptr;
  }
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override {
    (void)to, (void)frame, (void)messageId, (void)flags;
    return false;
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
};

int32_t Word(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    return true;
  }();
  (void)initialised;
  if (size > (1 << 16))
    return 0;
  FuzzComponent component;
  Ref<NetworkMessageTransferFile> part = new NetworkMessageTransferFile();
  part->path = RefString(".");
  constexpr size_t Header = 19;
  for (size_t pos = 0; pos + Header <= size;) {
    const uint8_t *p = data + pos;
    const int32_t sender = p[0] & 3;
    part->totSize = Word(p + 1);
    part->offset = Word(p + 5);
    part->totSegments = Word(p + 9);
    part->curSegment = Word(p + 13);
    size_t length = size_t(p[17]) | size_t(p[18]) << 8;
    pos += Header;
    if (length > size - pos)
      length = size - pos;
    part->data.Resize(int32_t(length));
    if (length > 0)
      std::memcpy(part->data.Data(), data + pos, length);
    pos += length;
    const int32_t result = component.ReceiveFilePart(sender, *part, MaxSize, MaxUnfinished);
    if (result < 0 || result > 1)
      __builtin_trap();
    const AutoArray<ReceivingFile> &files = component.GetFileTransfers();
    int32_t perSender[4] = {};
    for (int32_t i = 0; i < files.Size(); ++i) {
      if (files[i].data.Size() > MaxSize || ++perSender[files[i].sender & 3] > MaxUnfinished)
        __builtin_trap();
    }
  }
  component.DropFileTransfers(0);
  return 0;
}
