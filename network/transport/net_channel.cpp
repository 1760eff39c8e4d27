#include "network/transport/net_channel.h"

#include <atomic>
#include <cstdio>

namespace {
constinit std::atomic<uint32_t> NextChannelNumber{0};
} // namespace

NetChannel::NetChannel() : _channelNumber(NextChannelNumber.fetch_add(1)) {}

NetChannel::~NetChannel() {
  _inTransmission = nullptr;
  _flagCallbacks.Clear();
}

namespace {
const char *CopyText(char *buffer, size_t size, const char *text) {
  if (buffer && size > 0)
    snprintf(buffer, size, "%s", text);
  return buffer;
}
} // namespace

const char *NetChannel::GetDescription(char *buffer, size_t size) {
  return CopyText(buffer, size, "local channel (DirectChannel)");
}

const char *NetChannel::GetDiagnostics(char *buffer, size_t size) {
  return CopyText(buffer, size, "local channel (DirectChannel)");
}

void NetChannel::SetReceiveCallback(NetMessageCallback callback, uintptr_t context) {
  ScopedLock lock(_channelLock);
  _receiveCallback = callback;
  _receiveContext = context;
}

void NetChannel::AddFlagCallback(const FlagCallback &entry) {
  ScopedLock lock(_channelLock);
  RemoveFlagCallback(entry);
  _flagCallbacks.Add(entry);
}

Ref<NetMessage> NetChannel::GetLastGuaranteedState(bool urgent, uint16_t &flags, uint32_t &serial) {
  Ref<NetMessage> last = GetLastGuaranteed(urgent);
  flags = last.NotNull() ? last->GetFlags() : 0;
  serial = last.NotNull() ? last->GetSerial() : 0;
  return last;
}

bool NetChannel::RemoveFlagCallback(const FlagCallback &entry) {
  ScopedLock lock(_channelLock);
  for (int32_t i = 0; i < _flagCallbacks.Size(); ++i) {
    if (_flagCallbacks[i].mask == entry.mask && _flagCallbacks[i].value == entry.value) {
      _flagCallbacks.Delete(i);
      return true;
    }
  }
  return false;
}

Ref<NetMessage> NetChannel::GetMessageInTransmission() {
  ScopedLock lock(_channelLock);
  return _inTransmission;
}
