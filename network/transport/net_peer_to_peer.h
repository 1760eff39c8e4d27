// The peer-to-peer channel: a bare UDP endpoint of its own, apart from the session's peer (no
// channel protocol, checksum or acknowledgement), that carries the voice packets players'
// clients exchange directly. Its receive thread hands every datagram, and after each datagram or
// idle wait of up to 20 ms the idle callback, to the handlers the voice client installs.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "core/threads/critical_section.h"
#include "core/threads/raw_threads.h"
#include "core/threads/ref_count_safe.h"
#include "network/transport/socket_handle.h"

// (data, length, sender, context): called on the channel's receive thread.
using PeerToPeerReceiveHandler = void (*)(const uint8_t *data, int32_t length,
                                          const sockaddr_in &sender, void *context);
using PeerToPeerIdleHandler = void (*)(void *context);

class NetPeerToPeerChannel : public RefCountSafe {
public:
  // Binds the first free port of p, p + 12, ... p + 168 and starts receiving.
  virtual bool Init(int32_t firstPort) = 0;
  virtual void SetReceiveHandler(PeerToPeerReceiveHandler handler, void *context) = 0;
  virtual void SetIdleHandler(PeerToPeerIdleHandler handler) { (void)handler; }
  virtual int32_t GetPort() = 0;
  virtual int GetSocket() = 0;
  // Sends the bytes as they are; the outcome is not reported.
  virtual void SendTo(const sockaddr_in &destination, const void *data, int32_t length) = 0;

protected:
  // Serialises every use of the socket; a leaf: nothing is called while it is held.
  CriticalSection _sendLock;
};

class PcPeerToPeerChannel final : public NetPeerToPeerChannel {
public:
  // How many ports `Init` tries, and how far apart.
  static constexpr int32_t PortTries = 15;
  static constexpr int32_t PortStep = 12;
  // The receive buffer: longer datagrams arrive cut to this.
  static constexpr int32_t ReceiveBufferSize = 2048;

  PcPeerToPeerChannel() = default;
  // Ends the receive thread (within one wait), then closes the socket.
  ~PcPeerToPeerChannel() override;

  static void *operator new(size_t size);
  static void operator delete(void *block);

  // Binds on the address of the command line's "ip=" (any address without it).
  bool Init(int32_t firstPort) override;
  // As `Init`, on a given address (network order).
  bool InitOn(int32_t firstPort, uint32_t bindAddress);
  // The context is published before the handler, so the thread never sees a handler without
  // its context. Datagrams that arrive while no handler is set are read and dropped.
  void SetReceiveHandler(PeerToPeerReceiveHandler handler, void *context) override;
  void SetIdleHandler(PeerToPeerIdleHandler handler) override;
  int32_t GetPort() override { return _port; }
  int GetSocket() override { return _socket.Descriptor(); }
  void SendTo(const sockaddr_in &destination, const void *data, int32_t length) override;

private:
  static void *ThreadEntryPoint(void *argument);
  void ReceiveLoop();

  SocketHandle _socket;
  int32_t _port = 0;
  ThreadHandle _thread{};
  bool _threadStarted = false;
  std::atomic<bool> _stop{false};
  std::atomic<PeerToPeerReceiveHandler> _receiveHandler{nullptr};
  std::atomic<PeerToPeerIdleHandler> _idleHandler{nullptr};
  std::atomic<void *> _handlerContext{nullptr};
};
