// Test support: a tiny HTTP server on 127.0.0.1 and a port of the system's choice, for the
// tests of the document fetcher and of its users. Test-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

inline void SendText(int fd, const std::string &text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += size_t(n);
  }
}

// A tiny HTTP server on 127.0.0.1 and a port of the system's choice. Connections are served one
// after the other on its own thread: the request is read up to its blank line (bounded in size
// and time), then the handler answers; the connection is closed afterwards.
class HttpTestServer {
public:
  // index: the connection's number from 0; request: what arrived (empty when dropped first).
  using Handler = std::function<void(int fd, int index)>;

  explicit HttpTestServer(Handler handler, bool readRequest = true)
      : _handler(std::move(handler)), _readRequest(readRequest) {
    _listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    EXPECT_EQ(bind(_listen, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(_listen, 32), 0);
    socklen_t length = sizeof(address);
    getsockname(_listen, reinterpret_cast<sockaddr *>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Run(); });
  }
  ~HttpTestServer() {
    _stop = true;
    _thread.join();
    close(_listen);
  }

  int Port() const { return _port; }
  std::string Url(const std::string &path) const {
    return "127.0.0.1:" + std::to_string(_port) + path;
  }
  int Connections() const { return _connections; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(_lock);
    return _requests;
  }

private:
  void Run() {
    while (!_stop) {
      pollfd item{_listen, POLLIN, 0};
      if (poll(&item, 1, 20) <= 0)
        continue;
      int fd = accept(_listen, nullptr, nullptr);
      if (fd < 0)
        continue;
      int index = _connections++;
      std::string request = _readRequest ? ReadRequest(fd) : std::string();
      {
        std::lock_guard<std::mutex> lock(_lock);
        _requests.push_back(request);
      }
      _handler(fd, index);
      close(fd);
    }
  }
  static std::string ReadRequest(int fd) {
    std::string request;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192 &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd item{fd, POLLIN, 0};
      if (poll(&item, 1, 50) <= 0)
        continue;
      char buffer[1024];
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        break;
      request.append(buffer, size_t(n));
    }
    return request;
  }

  Handler _handler;
  bool _readRequest;
  int _listen = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<int> _connections{0};
  std::mutex _lock;
  std::vector<std::string> _requests;
  std::thread _thread;
};

} // namespace testkit
