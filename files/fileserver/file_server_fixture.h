// Test-only fixture of the file server tests: a server of its own (no worker thread unless a
// test starts it), installed as the program's server, in a fresh working directory, with the
// recording log sink; and objects that count the notices they get.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "files/fileserver/file_server_st.h"
#include "files/fileserver/file_server_test_peer.h"
#include "files/fileserver/installed_test_server.h"
#include "files/fileserver/requestable_object.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace filetest {

// Counts the notices it gets.
class CountingTarget final : public RequestableObject {
public:
  explicit CountingTarget(int32_t thread = -1, bool atOnce = false)
      : _thread(thread), _atOnce(atOnce) {}

  int32_t RequestThread() const override { return _thread; }
  void RequestDone(RequestContext *context, bool failed) override {
    ++done;
    if (failed)
      ++failures;
    lastContext = context;
  }
  bool DeliverAtOnce() const override { return _atOnce; }

  int done = 0;
  int failures = 0;
  RequestContext *lastContext = nullptr;

private:
  int32_t _thread;
  bool _atOnce;
};

// Counts its destruction.
class CountingContext final : public RequestContext {
public:
  explicit CountingContext(int *deleted) : _deleted(deleted) {}
  ~CountingContext() override { ++*_deleted; }

private:
  int *_deleted;
};

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = random();
    std::memcpy(&bytes[i], &word, size - i < 8 ? size - i : 8);
  }
  return bytes;
}

class FileServerFixture : public ::testing::Test {
protected:
  // Writes a file of random bytes in the working directory and answers its content.
  std::string WriteFile(const std::string &name, size_t size, uint32_t seed = 1) {
    std::string bytes = RandomBytes(size, seed);
    EXPECT_TRUE(cwd.Dir().Write(name, bytes));
    return bytes;
  }
  std::string PageBytes(const std::string &content, int32_t start, int32_t size) {
    return content.substr(size_t(start), size_t(size));
  }

  testkit::RecordingLog log;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
  FileServerTestPeer peer{server};
};

} // namespace filetest
