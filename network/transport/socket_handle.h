// `SocketHandle`: one socket descriptor and the BSD socket calls on it; every operation returns
// the platform result unchanged (-1 on failure) and logs nothing. The address helpers fill an
// IPv4 socket address (family, port and address only) from a host name or the local host.
// Any thread: names are resolved with getaddrinfo, which keeps no shared buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

class SocketHandle {
public:
  explicit SocketHandle(int descriptor = -1) : _descriptor(descriptor) {}
  SocketHandle(int type, int protocol) { CreateSocket(type, protocol); }
  ~SocketHandle() { CloseSocket(); }
  SocketHandle(const SocketHandle &) = delete;
  SocketHandle &operator=(const SocketHandle &) = delete;

  // Closes a held socket first; true when the new descriptor is valid.
  bool CreateSocket(int type, int protocol);
  // Kind 1: a TCP stream socket; any other kind: a UDP datagram socket.
  bool CreateSocketOfKind(int kind);
  // Closes a valid descriptor (the result of close); 0 when there is none.
  int CloseSocket();
  bool IsValid() const { return _descriptor != -1; }
  int Descriptor() const { return _descriptor; }

  int Bind(const sockaddr_in &address);
  int Connect(const sockaddr_in &address);
  int Listen(int backlog);
  int Accept(sockaddr_in &address);
  int Shutdown(int how);
  int Send(const void *data, int length);
  int Recv(void *buffer, int size);
  int SendTo(const void *data, int length, const sockaddr_in &address);
  int RecvFrom(void *buffer, int size, sockaddr_in &address);
  int GetName(sockaddr_in &address);
  int SetOption(int level, int name, const void *value, int length);
  int GetOption(int level, int name, void *value, int &length);
  int Ioctl(unsigned long request, void *argument);
  // Checks each condition asked for without waiting (any descriptor number); an output is true
  // when its check found the condition. Returns the sum of the checks' results.
  int PollSocket(bool *readable, bool *writable, bool *error);

private:
  int _descriptor = -1;
};

// Family AF_INET; on success also the port (network order) and the address. A null or empty
// name gives 255.255.255.255; dotted numbers are read without a lookup; other names take the
// resolver's first IPv4 answer, false without one.
bool ResolveAddress(sockaddr_in &out, const char *host, uint16_t port);
// The local host's address by its name (or its name read as dotted numbers), with the port.
bool GetLocalHostAddress(sockaddr_in &out, uint16_t port);
// The local host's official name (its plain name when it does not resolve), cut to
// `length` - 1 characters and terminated. False for no buffer or a failing host name.
bool GetLocalHostName(char *buffer, size_t length);

// The name lookup behind the helpers: the first IPv4 address (network order) and, when
// `canonical` is given, the official name. Tests install a counting one; null restores the
// system's.
using HostResolver = bool (*)(const char *name, uint32_t &address, char *canonical,
                              size_t canonicalSize);
HostResolver SetHostResolverForTesting(HostResolver resolver);
