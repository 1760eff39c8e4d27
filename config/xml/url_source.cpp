#include "config/xml/url_source.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "core/containers/ref_string.h"
#include "core/platform/paths.h"

namespace {

std::atomic<bool> AllowPrivate{false};

constexpr int BufferSize = 4096;
constexpr int MaxTarget = 511;
constexpr int MaxHost = 639;
constexpr int ToleratedRecvFailures = 12;
const char UserAgent[] = "Korvalen/1.91";

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies at most max bytes and terminates.
void CopyCut(char *dst, const char *src, int max) {
  int n = static_cast<int>(strnlen(src, static_cast<size_t>(max)));
  memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = 0;
}

// Decimal port of exactly the bytes [begin, end): 1..65535, else 0.
int ParsePort(const char *begin, const char *end) {
  if (begin == end || end - begin > 5)
    return 0;
  int port = 0;
  for (const char *p = begin; p < end; ++p) {
    if (!IsDigit(*p))
      return 0;
    port = port * 10 + (*p - '0');
  }
  return port <= 65535 ? port : 0;
}

bool SetHost(URLParts &parts, const char *begin, const char *end) {
  long length = end - begin;
  if (length <= 0 || length > MaxHost)
    return false;
  for (const char *p = begin; p < end; ++p)
    if (!IsAsciiAlnum(*p) && *p != '.' && *p != '-')
      return false;
  memcpy(parts.host, begin, static_cast<size_t>(length));
  parts.host[length] = 0;
  return true;
}

// Loopback, this-network, private, link-local, shared address space and 224.0.0.0/3.
bool IsPrivateAddress(uint32_t address) {
  const uint8_t a = address >> 24, b = (address >> 16) & 0xFF;
  return a == 0 || a == 127 || a == 10 || (a == 169 && b == 254) ||
         (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) ||
         (a == 100 && (b & 0xC0) == 64) || a >= 224;
}

// Resolves an IPv4 address (host order); numericOnly accepts only literals.
bool Resolve(const char *host, bool numericOnly, uint32_t &address) {
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (numericOnly)
    hints.ai_flags = AI_NUMERICHOST;
  addrinfo *result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
    return false;
  bool found = false;
  for (addrinfo *item = result; item; item = item->ai_next) {
    if (item->ai_family == AF_INET && item->ai_addrlen >= sizeof(sockaddr_in)) {
      address = ntohl(reinterpret_cast<const sockaddr_in *>(item->ai_addr)->sin_addr.s_addr);
      found = true;
      break;
    }
  }
  freeaddrinfo(result);
  return found;
}

// Waits until the socket is readable or writable; false on time-out or error.
bool WaitFor(int socket, bool write, int timeoutMs) {
  if (socket >= FD_SETSIZE)
    return false;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval timeout;
  timeout.tv_sec = timeoutMs / 1000;
  timeout.tv_usec = (timeoutMs % 1000) * 1000;
  int result = write ? select(socket + 1, nullptr, &set, nullptr, &timeout)
                     : select(socket + 1, &set, nullptr, nullptr, &timeout);
  return result > 0;
}

bool SetBlocking(int socket, bool blocking) {
  int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0)
    return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(socket, F_SETFL, flags) == 0;
}

class SocketHolder {
public:
  explicit SocketHolder(int socket) : _socket(socket) {}
  ~SocketHolder() {
    if (_socket >= 0)
      close(_socket);
  }
  int Get() const { return _socket; }

private:
  int _socket;
};

int Connect(uint32_t address, int port, int timeoutMs) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0)
    return -1;
  if (!SetBlocking(s, false)) {
    close(s);
    return -1;
  }
  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(address);
  if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) != 0 &&
      errno != EINPROGRESS) {
    close(s);
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof(error);
  if (!WaitFor(s, true, timeoutMs) || getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
      error != 0 || !SetBlocking(s, true)) {
    close(s);
    return -1;
  }
  return s;
}

// Appends the request target with the unsafe bytes written as "%XX".
int AppendEscaped(char *buffer, int pos, int capacity, const char *target) {
  static const char Unsafe[] = " \"#%<>[\\]^`{|}~";
  for (const char *p = target; *p && pos < capacity; ++p) {
    if (strchr(Unsafe, *p)) {
      char escaped[4];
      snprintf(escaped, sizeof(escaped), "%%%02X", static_cast<unsigned char>(*p));
      for (int i = 0; i < 3 && pos < capacity; ++i)
        buffer[pos++] = escaped[i];
    } else {
      buffer[pos++] = *p;
    }
  }
  return pos;
}

int AppendText(char *buffer, int pos, int capacity, const char *text) {
  for (const char *p = text; *p && pos < capacity; ++p)
    buffer[pos++] = *p;
  return pos;
}

bool SendAll(int socket, const char *bytes, int size, int timeoutMs) {
  int sent = 0;
  while (sent < size) {
    if (!WaitFor(socket, true, timeoutMs))
      return false;
    // MSG_NOSIGNAL: a peer that went away fails this fetch alone (EPIPE), no signal.
    ssize_t n = send(socket, bytes + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return false;
    }
    sent += static_cast<int>(n);
  }
  return true;
}

// "HTTP/1.x" followed by a 2xx status code.
bool StatusIsSuccess(const char *header) {
  if (strncmp(header, "HTTP/1.", 7) != 0 || !IsDigit(header[7]) || header[8] != ' ')
    return false;
  const char *code = header + 9;
  while (*code == ' ')
    ++code;
  return code[0] == '2' && IsDigit(code[1]) && IsDigit(code[2]) &&
         (code[3] == ' ' || code[3] == '\r' || code[3] == 0);
}

// The "Content-length" value: a plain decimal from 0 to max; -1 when missing or malformed.
int64_t ContentLength(const char *header, int64_t max) {
  static const char Name[] = "\r\nContent-length:";
  const int nameLength = sizeof(Name) - 1;
  const char *found = nullptr;
  for (const char *p = header; *p; ++p) {
    if (StrNICmp(p, Name, nameLength) == 0) {
      found = p + nameLength;
      break;
    }
  }
  if (!found)
    return -1;
  while (*found == ' ' || *found == '\t')
    ++found;
  if (!IsDigit(*found))
    return -1;
  int64_t length = 0;
  for (; IsDigit(*found); ++found) {
    length = length * 10 + (*found - '0');
    if (length > max)
      return -1;
  }
  while (*found == ' ' || *found == '\t')
    ++found;
  return *found == '\r' || *found == 0 ? length : -1;
}

} // namespace

bool ParseURL(const char *url, bool throughProxy, URLParts &parts) {
  memset(&parts, 0, sizeof(parts));
  if (!url || !*url)
    return false;
  for (const char *p = url; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F)
      return false;
  }
  // A scheme is what precedes "://" when that comes before the first '/'.
  const char *rest = url;
  const char *colon = strchr(url, ':');
  const char *slash = strchr(url, '/');
  bool hasScheme = colon && colon[1] == '/' && colon[2] == '/' && (!slash || colon < slash);
  if (hasScheme) {
    if (colon - url != 4 || StrNICmp(url, "http", 4) != 0)
      return false;
    rest = colon + 3;
  }
  const char *path = strchr(rest, '/');
  const char *hostEnd = path ? path : rest + strlen(rest);
  const char *portColon = static_cast<const char *>(memchr(rest, ':', hostEnd - rest));
  parts.port = 80;
  if (portColon) {
    parts.port = ParsePort(portColon + 1, hostEnd);
    if (parts.port == 0)
      return false;
    hostEnd = portColon;
  }
  if (!SetHost(parts, rest, hostEnd))
    return false;
  if (throughProxy) {
    if (hasScheme) {
      CopyCut(parts.target, url, MaxTarget);
    } else {
      char target[MaxTarget + 1];
      snprintf(target, sizeof(target), "http://%s", url);
      CopyCut(parts.target, target, MaxTarget);
    }
  } else {
    CopyCut(parts.target, path ? path : "/", MaxTarget);
  }
  return true;
}

void URLSource::SetAllowPrivateDestinations(bool allow) { AllowPrivate.store(allow); }
bool URLSource::GetAllowPrivateDestinations() { return AllowPrivate.load(); }

void URLSource::Clear() {
  free(data);
  cursor = data = end = nullptr;
  valid = false;
}

const uint8_t *URLSource::GetData(int &size) const {
  if (!valid || !data)
    return nullptr;
  size = static_cast<int>(end - data);
  return data;
}

int URLSource::GetChar() {
  if (!valid || !cursor || cursor >= end)
    return -1;
  return *cursor++;
}

void URLSource::UngetChar() {
  if (data && cursor > data)
    --cursor;
}

void URLSource::Open(const char *url, const char *proxy, const URLFetchOptions &options) {
  Clear();
  const bool throughProxy = proxy && *proxy;
  URLParts parts;
  if (!ParseURL(url, throughProxy, parts))
    return;
  const bool allowPrivate = AllowPrivate.load();
  uint32_t address = 0;
  int port = parts.port;
  if (throughProxy) {
    // The proxy is the operator's setting; the URL's host must still not name a local target.
    if (!allowPrivate) {
      uint32_t literal = 0;
      if (StrCmpI(parts.host, "localhost") == 0 ||
          (Resolve(parts.host, true, literal) && IsPrivateAddress(literal)))
        return;
    }
    char proxyHost[MaxHost + 1];
    const char *proxyColon = strchr(proxy, ':');
    size_t hostLength = proxyColon ? size_t(proxyColon - proxy) : strlen(proxy);
    if (hostLength == 0 || hostLength > MaxHost)
      return;
    memcpy(proxyHost, proxy, hostLength);
    proxyHost[hostLength] = 0;
    port = 80;
    if (proxyColon && IsDigit(proxyColon[1])) {
      long value = strtol(proxyColon + 1, nullptr, 10);
      if (value < 1 || value > 65535)
        return;
      port = static_cast<int>(value);
    }
    if (!Resolve(proxyHost, false, address))
      return;
  } else {
    if (!Resolve(parts.host, false, address))
      return;
    if (!allowPrivate && IsPrivateAddress(address))
      return;
  }

  SocketHolder socket(Connect(address, port, options.connectTimeoutMs));
  if (socket.Get() < 0)
    return;

  // The request and then the response header share one buffer.
  char buffer[BufferSize];
  int length = AppendText(buffer, 0, BufferSize - 1, "GET ");
  length = AppendEscaped(buffer, length, BufferSize - 1, parts.target);
  length = AppendText(buffer, length, BufferSize - 1, " HTTP/1.0\r\n");
  if (!throughProxy) {
    length = AppendText(buffer, length, BufferSize - 1, "Host: ");
    length = AppendText(buffer, length, BufferSize - 1, parts.host);
    length = AppendText(buffer, length, BufferSize - 1, "\r\n");
  }
  length = AppendText(buffer, length, BufferSize - 1, "User-Agent: ");
  length = AppendText(buffer, length, BufferSize - 1, UserAgent);
  length = AppendText(buffer, length, BufferSize - 1, "\r\n\r\n");
  if (!SendAll(socket.Get(), buffer, length, options.sendTimeoutMs))
    return;

  int received = 0;
  int failures = 0;
  char *blank = nullptr;
  while (!blank) {
    if (received >= BufferSize - 1)
      return;
    if (!WaitFor(socket.Get(), false, options.headerTimeoutMs))
      return;
    ssize_t n = recv(socket.Get(), buffer + received, size_t(BufferSize - 1 - received), 0);
    if (n < 0) {
      if (++failures > ToleratedRecvFailures)
        return;
      continue;
    }
    if (n == 0)
      return;
    received += static_cast<int>(n);
    blank = static_cast<char *>(memmem(buffer, size_t(received), "\r\n\r\n", 4));
  }
  const char *bodyStart = blank + 4;
  const int bodyReceived = static_cast<int>(buffer + received - bodyStart);
  *blank = 0;
  if (!StatusIsSuccess(buffer))
    return;
  const int64_t contentLength = ContentLength(buffer, options.maxContentLength);
  if (contentLength < 0)
    return;
  const int size = static_cast<int>(contentLength);
  uint8_t *body = static_cast<uint8_t *>(malloc(size > 0 ? size_t(size) : 1));
  if (!body)
    return;
  int held = bodyReceived < size ? bodyReceived : size;
  memcpy(body, bodyStart, size_t(held));
  failures = 0;
  while (held < size) {
    if (!WaitFor(socket.Get(), false, options.bodyTimeoutMs))
      break;
    ssize_t n = recv(socket.Get(), body + held, size_t(size - held), 0);
    if (n < 0) {
      if (++failures > ToleratedRecvFailures)
        break;
      continue;
    }
    if (n == 0)
      break;
    held += static_cast<int>(n);
  }
  data = cursor = body;
  end = body + held;
  valid = true;
}

bool DownloadToFile(const char *url, const char *path, const char *proxy,
                    const URLFetchOptions &options) {
  URLSource source;
  source.Open(url, proxy, options);
  int size = 0;
  const uint8_t *body = source.GetData(size);
  if (!body || !path)
    return false;
  char unixPath[MaxPathLength + 1];
  CopyCut(unixPath, path, MaxPathLength);
  ConvertToUnixPath(unixPath);
  int file = open(unixPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0)
    return false;
  int written = 0;
  while (written < size) {
    ssize_t n = write(file, body + written, size_t(size - written));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += static_cast<int>(n);
  }
  bool closed = close(file) == 0;
  return closed && written == size;
}

void *DownloadToMemory(const char *url, int &size, const char *proxy,
                       const URLFetchOptions &options) {
  size = 0;
  URLSource source;
  source.Open(url, proxy, options);
  int bodySize = 0;
  const uint8_t *body = source.GetData(bodySize);
  if (!body)
    return nullptr;
  void *copy = malloc(bodySize > 0 ? size_t(bodySize) : 1);
  if (!copy)
    return nullptr;
  memcpy(copy, body, size_t(bodySize));
  size = bodySize;
  return copy;
}
