// Test support of the texture tests: the source factories with the file server and bank list
// that file sources read through (made only when the process has none yet), optionally an empty
// texture-header table, and the committed texture fixtures. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/texture/texture_headers.h"
#include "engine/texture/texture_source.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "testing/fixtures.h"

namespace texturetest {

// The path of a committed texture fixture ("a_co.paa").
inline std::string Fixture(const std::string &name) {
  return testkit::FixturePath("textures/" + name);
}

// The whole file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string &path) {
  std::string bytes;
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
    bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

class TextureServicesTest : public ::testing::Test {
protected:
  explicit TextureServicesTest(bool withHeaders) : _withHeaders(withHeaders) {}

  void SetUp() override {
    InitTextureSourceFactories();
    if (_withHeaders)
      InitTextureHeaders();
    if (GFileServer == nullptr) {
      InitFileServer();
      _server = true;
    }
    if (GetBankList() == nullptr) {
      InitBanks();
      _banks = true;
    }
  }
  void TearDown() override {
    if (_withHeaders)
      SetTexHeadersEnabled(true);
    if (_banks)
      ExitBanks();
    if (_server)
      ExitFileServer();
    DoneTextureSourceFactories();
  }

private:
  bool _withHeaders;
  bool _server = false;
  bool _banks = false;
};

} // namespace texturetest
