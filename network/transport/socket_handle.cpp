#include "network/transport/socket_handle.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SystemResolve(const char *name, uint32_t &address, char *canonical, size_t canonicalSize) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  if (canonical)
    hints.ai_flags = AI_CANONNAME;
  addrinfo *answer = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &answer) != 0 || !answer)
    return false;
  bool found = false;
  for (addrinfo *a = answer; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      address = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  }
  if (found && canonical && canonicalSize > 0) {
    const char *official = answer->ai_canonname ? answer->ai_canonname : name;
    strncpy(canonical, official, canonicalSize);
    canonical[canonicalSize - 1] = 0;
  }
  freeaddrinfo(answer);
  return found;
}

constinit std::atomic<HostResolver> Resolver{&SystemResolve};

// Dotted notation in every form inet_aton takes ("255.255.255.255" included).
bool ParseDotted(const char *name, uint32_t &address) {
  in_addr parsed{};
  if (inet_aton(name, &parsed) == 0)
    return false;
  address = parsed.s_addr;
  return true;
}

// select's three conditions, read with poll so that any descriptor number works.
int PollOne(int descriptor, short events, short found) {
  pollfd entry{};
  entry.fd = descriptor;
  entry.events = events;
  int result = poll(&entry, 1, 0);
  if (result <= 0)
    return result;
  return (entry.revents & found) ? 1 : 0;
}

} // namespace

HostResolver SetHostResolverForTesting(HostResolver resolver) {
  return Resolver.exchange(resolver ? resolver : &SystemResolve);
}

bool SocketHandle::CreateSocket(int type, int protocol) {
  CloseSocket();
  _descriptor = socket(AF_INET, type, protocol);
  if (_descriptor < 0)
    _descriptor = -1;
  return _descriptor != -1;
}

bool SocketHandle::CreateSocketOfKind(int kind) {
  if (kind == 1)
    return CreateSocket(SOCK_STREAM, IPPROTO_TCP);
  return CreateSocket(SOCK_DGRAM, IPPROTO_UDP);
}

int SocketHandle::CloseSocket() {
  if (_descriptor == -1)
    return 0;
  int result = close(_descriptor);
  _descriptor = -1;
  return result;
}

int SocketHandle::Bind(const sockaddr_in &address) {
  return bind(_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

int SocketHandle::Connect(const sockaddr_in &address) {
  return connect(_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

int SocketHandle::Listen(int backlog) { return listen(_descriptor, backlog); }

int SocketHandle::Accept(sockaddr_in &address) {
  socklen_t size = sizeof(address);
  return accept(_descriptor, reinterpret_cast<sockaddr *>(&address), &size);
}

int SocketHandle::Shutdown(int how) { return shutdown(_descriptor, how); }

int SocketHandle::Send(const void *data, int length) {
  return int(send(_descriptor, data, size_t(length < 0 ? 0 : length), 0));
}

int SocketHandle::Recv(void *buffer, int size) {
  return int(recv(_descriptor, buffer, size_t(size < 0 ? 0 : size), 0));
}

int SocketHandle::SendTo(const void *data, int length, const sockaddr_in &address) {
  return int(sendto(_descriptor, data, size_t(length < 0 ? 0 : length), 0,
                    reinterpret_cast<const sockaddr *>(&address), sizeof(address)));
}

int SocketHandle::RecvFrom(void *buffer, int size, sockaddr_in &address) {
  socklen_t addressSize = sizeof(address);
  return int(recvfrom(_descriptor, buffer, size_t(size < 0 ? 0 : size), 0,
                      reinterpret_cast<sockaddr *>(&address), &addressSize));
}

int SocketHandle::GetName(sockaddr_in &address) {
  socklen_t size = sizeof(address);
  return getsockname(_descriptor, reinterpret_cast<sockaddr *>(&address), &size);
}

int SocketHandle::SetOption(int level, int name, const void *value, int length) {
  return setsockopt(_descriptor, level, name, value, socklen_t(length < 0 ? 0 : length));
}

int SocketHandle::GetOption(int level, int name, void *value, int &length) {
  socklen_t size = socklen_t(length < 0 ? 0 : length);
  int result = getsockopt(_descriptor, level, name, value, &size);
  length = int(size);
  return result;
}

int SocketHandle::Ioctl(unsigned long request, void *argument) {
  return ioctl(_descriptor, request, argument);
}

int SocketHandle::PollSocket(bool *readable, bool *writable, bool *error) {
  int sum = 0;
  if (readable) {
    int result = PollOne(_descriptor, POLLIN, POLLIN | POLLHUP | POLLERR);
    *readable = result == 1;
    sum += result;
  }
  if (writable) {
    int result = PollOne(_descriptor, POLLOUT, POLLOUT | POLLHUP | POLLERR);
    *writable = result == 1;
    sum += result;
  }
  if (error) {
    int result = PollOne(_descriptor, POLLPRI, POLLPRI);
    *error = result == 1;
    sum += result;
  }
  return sum;
}

bool ResolveAddress(sockaddr_in &out, const char *host, uint16_t port) {
  out.sin_family = AF_INET;
  uint32_t address = 0;
  if (!host || !*host)
    address = INADDR_NONE;
  else if (!ParseDotted(host, address) && !Resolver.load()(host, address, nullptr, 0))
    return false;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = address;
  return true;
}

bool GetLocalHostAddress(sockaddr_in &out, uint16_t port) {
  out.sin_family = AF_INET;
  char name[128];
  if (gethostname(name, sizeof(name)) != 0)
    return false;
  name[sizeof(name) - 1] = 0;
  uint32_t address = 0;
  if (!Resolver.load()(name, address, nullptr, 0) && !ParseDotted(name, address))
    return false;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = address;
  return true;
}

bool GetLocalHostName(char *buffer, size_t length) {
  if (!buffer || length == 0 || gethostname(buffer, length) != 0)
    return false;
  buffer[length - 1] = 0;
  char official[256];
  uint32_t address = 0;
  if (Resolver.load()(buffer, address, official, sizeof(official))) {
    strncpy(buffer, official, length);
    buffer[length - 1] = 0;
  }
  return true;
}
