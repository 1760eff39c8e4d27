#include "files/signatures/internal/signature_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <gcrypt.h>

#include "files/fileserver/file_server.h"

namespace sigtest {

namespace {

void InitGcrypt() {
  static const bool ready = [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(GCRYPT_VERSION);
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  (void)ready;
}

gcry_mpi_t Mpi(void *p) { return static_cast<gcry_mpi_t>(p); }

gcry_mpi_t TakeMpi(gcry_sexp_t key, const char *token) {
  gcry_sexp_t part = gcry_sexp_find_token(key, token, 0);
  if (part == nullptr)
    std::abort();
  gcry_mpi_t value = gcry_sexp_nth_mpi(part, 1, GCRYMPI_FMT_USG);
  gcry_sexp_release(part);
  return value;
}

// The number's bytes, most significant first, without leading zeros.
std::string BigEndian(gcry_mpi_t value) {
  unsigned char *buffer = nullptr;
  size_t length = 0;
  if (gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, value) != 0)
    std::abort();
  std::string bytes(reinterpret_cast<char *>(buffer), length);
  gcry_free(buffer);
  // A zero prints as one 0 byte.
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0)
    ++first;
  return bytes.substr(first);
}

// The number as exactly `size` little-endian bytes.
std::string LittleEndian(gcry_mpi_t value, size_t size) {
  std::string big = BigEndian(value);
  if (big.size() > size)
    std::abort();
  std::string little(big.rbegin(), big.rend());
  little.resize(size, '\0');
  return little;
}

gcry_mpi_t FromBigEndian(const std::string &bytes) {
  gcry_mpi_t value = nullptr;
  if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes.data(), bytes.size(), nullptr) != 0)
    std::abort();
  return value;
}

} // namespace

TestKey::TestKey(int bits, unsigned exponent) {
  InitGcrypt();
  char text[128];
  std::snprintf(text, sizeof(text), "(genkey (rsa (nbits %zu:%d)(rsa-use-e %zu:%u)))",
                std::to_string(bits).size(), bits, std::to_string(exponent).size(), exponent);
  gcry_sexp_t parameters = nullptr;
  gcry_sexp_t key = nullptr;
  if (gcry_sexp_new(&parameters, text, 0, 1) != 0 || gcry_pk_genkey(&key, parameters) != 0)
    std::abort();
  gcry_sexp_release(parameters);
  gcry_mpi_t n = TakeMpi(key, "n");
  _n = n;
  _d = TakeMpi(key, "d");
  gcry_sexp_release(key);
  _modulusBytes = int((gcry_mpi_get_nbits(n) + 7) / 8);
  _content = std::string("signature tests", 16) + Int32(int32_t(exponent)) +
             LittleEndian(n, size_t(_modulusBytes));
}

TestKey::~TestKey() {
  gcry_mpi_release(Mpi(_n));
  gcry_mpi_release(Mpi(_d));
}

std::string TestKey::Sign(const Digest &digest, const std::string &high) const {
  gcry_mpi_t m = FromBigEndian(high + digest);
  gcry_mpi_t s = gcry_mpi_new(0);
  gcry_mpi_powm(s, m, Mpi(_d), Mpi(_n));
  std::string signature = LittleEndian(s, size_t(_modulusBytes));
  gcry_mpi_release(m);
  gcry_mpi_release(s);
  return signature;
}

const TestKey &Key1024() {
  static const TestKey key(1024, 65537);
  return key;
}

const TestKey &Key2048() {
  static const TestKey key(2048, 65537);
  return key;
}

const TestKey &KeyExponent3() {
  static const TestKey key(1024, 3);
  return key;
}

std::string CubeRootForgery(const Digest &digest) {
  InitGcrypt();
  gcry_mpi_t d = FromBigEndian(digest);
  if (!gcry_mpi_test_bit(d, 0))
    std::abort();
  gcry_mpi_t s = gcry_mpi_set_ui(nullptr, 1);
  gcry_mpi_t cube = gcry_mpi_new(0);
  // Hensel lifting one bit at a time: for odd s, adding 2^i flips bit i of s^3 and leaves the
  // bits below it.
  for (unsigned i = 1; i < 160; ++i) {
    gcry_mpi_mul(cube, s, s);
    gcry_mpi_mul(cube, cube, s);
    if (gcry_mpi_test_bit(cube, i) != gcry_mpi_test_bit(d, i))
      gcry_mpi_set_bit(s, i);
  }
  std::string forged = LittleEndian(s, 20);
  gcry_mpi_release(d);
  gcry_mpi_release(s);
  gcry_mpi_release(cube);
  return forged;
}

Digest Sha1(const std::string &bytes) {
  InitGcrypt();
  std::string digest(20, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string Int32(int32_t value) {
  const auto v = uint32_t(value);
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Block(const std::string &bytes) { return Int32(int32_t(bytes.size())) + bytes; }

std::string KeyFile(const std::string &name, const std::string &content) {
  return name + std::string(1, '\0') + Block(content);
}

std::string SignatureFile(const std::string &name, const std::string &keyContent,
                          const std::string &signature1, int32_t version,
                          const std::string &signature2, const std::string &signature3) {
  std::string file = KeyFile(name, keyContent) + Block(signature1);
  if (version != NoVersion)
    file += Int32(version) + Block(signature2) + Block(signature3);
  return file;
}

bool FileFixture::_madeFileServer = false;

void FileFixture::SetUpTestSuite() {
  if (GFileServer == nullptr) {
    InitFileServer();
    _madeFileServer = true;
  }
}

void FileFixture::TearDownTestSuite() {
  if (_madeFileServer)
    ExitFileServer();
  _madeFileServer = false;
}

void FileFixture::SetUp() { GFileServer->Clear(); }

void FileFixture::TearDown() { GFileServer->Clear(); }

} // namespace sigtest
