#include "network/transport/net_peer_to_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>

#include "core/memory/mem_functions.h"
#include "settings/options.h"

namespace {
// The longest wait for a datagram; the idle callback runs after each.
constexpr int PollWaitMs = 20;
constexpr unsigned ThreadStackSize = 65536;
} // namespace

void *PcPeerToPeerChannel::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void PcPeerToPeerChannel::operator delete(void *block) { SafeAllocator->Free(block); }

PcPeerToPeerChannel::~PcPeerToPeerChannel() {
  _stop.store(true, std::memory_order_release);
  if (_threadStarted)
    JoinThread(_thread, nullptr);
  _receiveHandler.store(nullptr);
  _idleHandler.store(nullptr);
  _socket.CloseSocket();
}

bool PcPeerToPeerChannel::Init(int32_t firstPort) { return InitOn(firstPort, GetBindAddress()); }

bool PcPeerToPeerChannel::InitOn(int32_t firstPort, uint32_t bindAddress) {
  if (_threadStarted)
    return false;
  if (!_socket.CreateSocketOfKind(0))
    return false;
  int32_t bound = -1;
  for (int32_t i = 0; i < PortTries && bound < 0; ++i) {
    const int32_t port = firstPort + i * PortStep;
    if (port < 0 || port > 65535)
      continue;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = bindAddress;
    if (_socket.Bind(local) == 0)
      bound = port;
  }
  if (bound < 0)
    return false;
  int nonBlocking = 1;
  _socket.Ioctl(FIONBIO, &nonBlocking);
  // The port read back: a first port of 0 leaves the choice to the system.
  sockaddr_in local{};
  _port = _socket.GetName(local) == 0 ? ntohs(local.sin_port) : bound;
  _stop.store(false);
  if (StartThread(&_thread, ThreadStackSize, &PcPeerToPeerChannel::ThreadEntryPoint, this)) {
    _threadStarted = true;
    SetThreadPriority(_thread, 2);
  }
  return true;
}

void PcPeerToPeerChannel::SetReceiveHandler(PeerToPeerReceiveHandler handler, void *context) {
  _handlerContext.store(context, std::memory_order_release);
  _receiveHandler.store(handler, std::memory_order_release);
}

void PcPeerToPeerChannel::SetIdleHandler(PeerToPeerIdleHandler handler) {
  _idleHandler.store(handler, std::memory_order_release);
}

void PcPeerToPeerChannel::SendTo(const sockaddr_in &destination, const void *data, int32_t length) {
  if (!data || length < 0)
    return;
  ScopedLock lock(_sendLock);
  _socket.SendTo(data, length, destination);
}

void *PcPeerToPeerChannel::ThreadEntryPoint(void *argument) {
  static_cast<PcPeerToPeerChannel *>(argument)->ReceiveLoop();
  return nullptr;
}

void PcPeerToPeerChannel::ReceiveLoop() {
  uint8_t buffer[ReceiveBufferSize];
  while (!_stop.load(std::memory_order_acquire)) {
    // Waits on the socket instead of sleeping, so a datagram is taken as soon as it arrives.
    pollfd entry{};
    entry.fd = _socket.Descriptor();
    entry.events = POLLIN;
    const int ready = poll(&entry, 1, PollWaitMs);
    if (ready > 0) {
      sockaddr_in sender{};
      int received;
      {
        ScopedLock lock(_sendLock);
        received = _socket.RecvFrom(buffer, sizeof(buffer), sender);
      }
      if (received > 0) {
        PeerToPeerReceiveHandler handler = _receiveHandler.load(std::memory_order_acquire);
        if (handler)
          handler(buffer, received, sender, _handlerContext.load(std::memory_order_acquire));
      } else if (entry.revents & (POLLNVAL | POLLERR)) {
        // A broken socket stays ready: wait out the pass instead of spinning.
        poll(nullptr, 0, PollWaitMs);
      }
    }
    if (PeerToPeerIdleHandler idle = _idleHandler.load(std::memory_order_acquire))
      idle(_handlerContext.load(std::memory_order_acquire));
  }
}
