#include "config/xml/url_source.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/xml/http_test_server.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

using testkit::SendText;
using TestServer = testkit::HttpTestServer;

TestServer::Handler Reply(const std::string &response) {
  return [response](int fd, int) { SendText(fd, response); };
}

const char Ok5[] = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";

URLFetchOptions ShortTimeouts() {
  URLFetchOptions options;
  options.connectTimeoutMs = 2000;
  options.sendTimeoutMs = 2000;
  options.headerTimeoutMs = 2000;
  options.bodyTimeoutMs = 500;
  return options;
}

std::string Body(const URLSource &source) {
  int size = -1;
  const uint8_t *data = source.GetData(size);
  return data ? std::string(reinterpret_cast<const char *>(data), size_t(size)) : "(none)";
}

class URLSourceTest : public ::testing::Test {
protected:
  void SetUp() override { URLSource::SetAllowPrivateDestinations(true); }
  void TearDown() override { URLSource::SetAllowPrivateDestinations(false); }
};

TEST_F(URLSourceTest, SendsTheRequestAndReadsTheBody) {
  TestServer server(Reply(Ok5));
  URLSource source;
  source.Open(server.Url("/x y").c_str(), nullptr, ShortTimeouts());
  ASSERT_TRUE(source.valid);
  EXPECT_EQ(Body(source), "hello");
  EXPECT_EQ(server.Requests(),
            (std::vector<std::string>{
                "GET /x%20y HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Korvalen/1.91\r\n\r\n"}));
  // Byte access and clearing.
  EXPECT_EQ(source.GetChar(), 'h');
  source.UngetChar();
  EXPECT_EQ(source.GetChar(), 'h');
  source.Clear();
  EXPECT_FALSE(source.valid);
  EXPECT_EQ(source.GetChar(), -1);
  EXPECT_EQ(Body(source), "(none)");
}

TEST_F(URLSourceTest, RequestTargets) {
  const struct {
    std::string path; // appended to "127.0.0.1:<port>", or a whole URL when scheme is set
    bool scheme;
    std::string line; // the expected request line
  } cases[] = {
      {"/a%20b", false, "GET /a%2520b HTTP/1.0"},
      {"", false, "GET / HTTP/1.0"},
      {"/q?x=\"#<>[\\]^`{|}~", false, "GET /q?x=%22%23%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7E HTTP/1.0"},
      {"/\xC3\xA9", false, "GET /\xC3\xA9 HTTP/1.0"},
      {"/s", true, "GET /s HTTP/1.0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    TestServer server(Reply(Ok5));
    std::string url = (c.scheme ? "HTTP://" : "") + server.Url(c.path);
    URLSource source;
    source.Open(url.c_str(), "", ShortTimeouts());
    EXPECT_TRUE(source.valid);
    ASSERT_EQ(server.Requests().size(), 1u);
    std::string request = server.Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.line);
  }
}

TEST_F(URLSourceTest, ProxyGetsTheAbsoluteTargetAndNoHostLine) {
  // The proxy is the operator's own setting: reachable on loopback whatever the policy.
  URLSource::SetAllowPrivateDestinations(false);
  TestServer proxy(Reply(Ok5));
  std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  for (const char *url : {"example.invalid/doc.xml", "http://example.invalid:8080/doc.xml"}) {
    SCOPED_TRACE(url);
    URLSource source;
    source.Open(url, proxyText.c_str(), ShortTimeouts());
    EXPECT_TRUE(source.valid);
    EXPECT_EQ(Body(source), "hello");
  }
  EXPECT_EQ(proxy.Requests(),
            (std::vector<std::string>{
                "GET http://example.invalid/doc.xml HTTP/1.0\r\nUser-Agent: Korvalen/1.91\r\n\r\n",
                "GET http://example.invalid:8080/doc.xml HTTP/1.0\r\nUser-Agent: "
                "Korvalen/1.91\r\n\r\n"}));
  // Through the proxy, the URL still may not name a local destination.
  for (const char *url :
       {"localhost/x", "LOCALHOST:80/x", "127.0.0.1/x", "http://10.0.0.1/", "192.168.1.1/a"}) {
    SCOPED_TRACE(url);
    URLSource source;
    source.Open(url, proxyText.c_str(), ShortTimeouts());
    EXPECT_FALSE(source.valid);
  }
  EXPECT_EQ(proxy.Connections(), 2);
}

TEST_F(URLSourceTest, Responses) {
  const std::string big(5000, 'h');
  const struct {
    const char *name;
    std::string response;
    bool valid;
    std::string body;
  } cases[] = {
      {"no length", "HTTP/1.0 200 OK\r\n\r\nbody follows", false, ""},
      {"length in any case, short body", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 5\r\n\r\nabc", true,
       "abc"},
      {"zero length", "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n", true, ""},
      {"extra bytes are not read", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", true,
       "ab"},
      {"closed before the blank line", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", false, ""},
      {"header longer than the buffer", "HTTP/1.0 200 OK\r\nX: " + big + "\r\n\r\n", false, ""},
      {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 5\r\n\r\nerror", false, ""},
      {"redirect", "HTTP/1.0 302 Found\r\nContent-Length: 0\r\nLocation: /x\r\n\r\n", false, ""},
      {"not http", "SSH-2.0\r\nContent-Length: 1\r\n\r\nx", false, ""},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", false, ""},
      {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 1099511627776\r\n\r\n", false, ""},
      {"above the cap", "HTTP/1.0 200 OK\r\nContent-Length: 2097152\r\n\r\n", false, ""},
      {"malformed length", "HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false, ""},
      {"binary body", std::string("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n\0\r\n", 42), true,
       std::string("\0\r\n", 3)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(Reply(c.response));
    URLSource source;
    auto start = Clock::now();
    source.Open(server.Url("/").c_str(), nullptr, ShortTimeouts());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(source.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(Body(source), c.body);
    }
  }
}

TEST_F(URLSourceTest, HeaderArrivingInPieces) {
  TestServer server([](int fd, int) {
    for (const char *piece : {"HTTP/1.0 200 OK\r\nConte", "nt-Length: 4\r\n\r", "\nab", "cd"}) {
      SendText(fd, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  URLSource source;
  source.Open(server.Url("/p").c_str(), nullptr, ShortTimeouts());
  ASSERT_TRUE(source.valid);
  EXPECT_EQ(Body(source), "abcd");
}

TEST_F(URLSourceTest, RefusedURLsSendNothing) {
  TestServer server(Reply(Ok5));
  const std::string port = std::to_string(server.Port());
  const std::string urls[] = {
      "127.0.0.1:" + port + "/a\r\nX: y",
      "127.0.0.1:" + port + "/a\nb",
      "127.0.0.1:" + port + "/a\x7F",
      "ftp://127.0.0.1:" + port + "/",
      "https://127.0.0.1:" + port + "/",
      "gopher://127.0.0.1:" + port + "/",
      "127.0.0.1 x:" + port + "/",
      "127.0.0.1_x:" + port + "/",
      "127.0.0.1:0/",
      "127.0.0.1:70000/",
      "127.0.0.1:" + port + "x/",
      "127.0.0.1:/",
      ":" + port + "/",
      "http:///x",
      "",
      std::string(640, 'a') + ".b/",
  };
  for (const std::string &url : urls) {
    SCOPED_TRACE(url);
    URLSource source;
    source.Open(url.c_str(), nullptr, ShortTimeouts());
    EXPECT_FALSE(source.valid);
    int size = -1;
    EXPECT_EQ(DownloadToMemory(url.c_str(), size, nullptr, ShortTimeouts()), nullptr);
    EXPECT_EQ(size, 0);
  }
  URLSource nullUrl;
  nullUrl.Open(nullptr, nullptr);
  EXPECT_FALSE(nullUrl.valid);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(URLSourceTest, PrivateDestinationsAreRefusedByDefault) {
  TestServer server(Reply(Ok5));
  URLSource::SetAllowPrivateDestinations(false);
  URLFetchOptions options = ShortTimeouts();
  options.connectTimeoutMs = 200;
  for (const std::string &url :
       {server.Url("/"), std::string("localhost:") + std::to_string(server.Port()) + "/",
        std::string("10.1.2.3/"), std::string("169.254.1.1/"), std::string("192.168.0.1/"),
        std::string("172.16.5.5/"), std::string("100.64.0.1/"), std::string("0.0.0.0/"),
        std::string("224.0.0.1/"), std::string("255.255.255.255/")}) {
    SCOPED_TRACE(url);
    URLSource source;
    auto start = Clock::now();
    source.Open(url.c_str(), nullptr, options);
    EXPECT_FALSE(source.valid);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(150));
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST(URLParts, SplitsHostPortAndTarget) {
  const struct {
    const char *url;
    bool proxy;
    bool ok;
    const char *host;
    int port;
    const char *target;
  } cases[] = {
      {"squads.example.org/a/b.xml", false, true, "squads.example.org", 80, "/a/b.xml"},
      {"squads.example.org:8080/x", false, true, "squads.example.org", 8080, "/x"},
      {"Http://h-1.example", false, true, "h-1.example", 80, "/"},
      {"h:65535", false, true, "h", 65535, "/"},
      {"h/p?u=ftp://x", false, true, "h", 80, "/p?u=ftp://x"},
      {"h/p", true, true, "h", 80, "http://h/p"},
      {"http://h:81/p", true, true, "h", 81, "http://h:81/p"},
      {"h:65536", false, false, "", 0, ""},
      {"h:-1/", false, false, "", 0, ""},
      {"h\t/", false, false, "", 0, ""},
      {"h:p@x/", false, false, "", 0, ""},
      {"user@h/", false, false, "", 0, ""},
      {"file://h/", false, false, "", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    URLParts parts;
    ASSERT_EQ(ParseURL(c.url, c.proxy, parts), c.ok);
    if (!c.ok)
      continue;
    EXPECT_STREQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_STREQ(parts.target, c.target);
  }
  // Targets are cut to 511 bytes; hosts up to 639 bytes are taken.
  std::string longPath = "h/" + std::string(600, 'p');
  URLParts parts;
  ASSERT_TRUE(ParseURL(longPath.c_str(), false, parts));
  EXPECT_EQ(strlen(parts.target), 511u);
  std::string longHost = std::string(639, 'a') + "/";
  EXPECT_TRUE(ParseURL(longHost.c_str(), false, parts));
}

TEST_F(URLSourceTest, DownloadHelpers) {
  TestServer server(Reply(Ok5));
  int size = 0;
  void *block = DownloadToMemory(server.Url("/m").c_str(), size, nullptr, ShortTimeouts());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(block), size_t(size)), "hello");
  free(block);

  testkit::ScopedWorkingDir dir;
  ASSERT_TRUE(dir.Dir().Write("squad.xml", "old contents that are longer"));
  EXPECT_TRUE(DownloadToFile(server.Url("/f").c_str(), "Squad.XML", nullptr, ShortTimeouts()));
  EXPECT_EQ(dir.Dir().Read("squad.xml"), "hello");
  struct stat info;
  ASSERT_EQ(stat("squad.xml", &info), 0);
  EXPECT_TRUE(DownloadToFile(server.Url("/g").c_str(), "fresh.xml", nullptr, ShortTimeouts()));
  ASSERT_EQ(stat("fresh.xml", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A failed fetch writes nothing; an unwritable path fails.
  EXPECT_FALSE(DownloadToFile("ftp://127.0.0.1/", "nothing.xml", nullptr, ShortTimeouts()));
  EXPECT_NE(stat("nothing.xml", &info), 0);
  EXPECT_FALSE(
      DownloadToFile(server.Url("/h").c_str(), "missing/dir/x.xml", nullptr, ShortTimeouts()));
}

// Twelve download threads at once; the server drops one connection before answering. That
// broken connection must not end any other fetch.
TEST(URLSourceConcurrency, OneDroppedConnectionEndsOnlyItsOwnFetch) {
  URLSource::SetAllowPrivateDestinations(true);
  constexpr int Threads = 12;
  TestServer server([](int fd, int index) {
    if (index == 5)
      return; // closed without an answer
    SendText(fd, Ok5);
  });
  std::vector<int> results(Threads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i) {
    threads.emplace_back([&, i] {
      URLSource source;
      source.Open(server.Url("/c" + std::to_string(i)).c_str(), nullptr, ShortTimeouts());
      results[size_t(i)] = source.valid && Body(source) == "hello" ? 1 : 0;
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  int ok = 0;
  for (int r : results)
    ok += r;
  EXPECT_EQ(ok, Threads - 1);
  EXPECT_EQ(server.Connections(), Threads);
  URLSource::SetAllowPrivateDestinations(false);
}

} // namespace
