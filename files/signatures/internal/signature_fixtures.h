// Test-only fixtures of the signature tests: RSA keys made with libgcrypt (cached per process),
// key contents, signatures made with the private exponent, key and signature files written
// field by field, and a test base that reads files through a file server in a fresh working
// directory.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace sigtest {

// A 20-byte SHA-1 digest.
using Digest = std::string;

class TestKey {
public:
  // A new key of `bits` bits with the public exponent `exponent`.
  TestKey(int bits, unsigned exponent);
  ~TestKey();
  TestKey(const TestKey &) = delete;
  TestKey &operator=(const TestKey &) = delete;

  // 16-byte header, the exponent (4 bytes little-endian), the modulus little-endian.
  const std::string &Content() const { return _content; }
  int ModulusBytes() const { return _modulusBytes; }
  // s = m^d mod n as ModulusBytes() little-endian bytes, where m holds the digest in its low
  // bytes (big-endian within them) and `high` above them (as many bytes as given, most
  // significant first; it must keep m below n).
  std::string Sign(const Digest &digest, const std::string &high = "") const;

private:
  void *_n = nullptr;
  void *_d = nullptr;
  int _modulusBytes = 0;
  std::string _content;
};

// Keys made once per process.
const TestKey &Key1024();
const TestKey &Key2048();
const TestKey &KeyExponent3();

// s with s^3 = digest modulo 2^160 (digest read big-endian, and odd), little-endian, 20 bytes.
std::string CubeRootForgery(const Digest &digest);

// SHA-1 of the bytes, by libgcrypt.
Digest Sha1(const std::string &bytes);

// Little-endian 32-bit value.
std::string Int32(int32_t value);
// A counted block: length, then the bytes.
std::string Block(const std::string &bytes);
std::string KeyFile(const std::string &name, const std::string &content);
// Passed as the version: the file ends after signature 1, as files of the first version do.
constexpr int32_t NoVersion = INT32_MIN;
std::string SignatureFile(const std::string &name, const std::string &keyContent,
                          const std::string &signature1, int32_t version = 2,
                          const std::string &signature2 = "", const std::string &signature3 = "");

// Runs inside a fresh working directory with a file server (made when none exists, and
// emptied around each test, since handles are kept by name).
class FileFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  bool Write(const std::string &name, const std::string &bytes) const {
    return _cwd.Dir().Write(name, bytes);
  }
  std::string Read(const std::string &name) const { return _cwd.Dir().Read(name); }

private:
  static bool _madeFileServer;
  testkit::ScopedWorkingDir _cwd;
};

} // namespace sigtest
