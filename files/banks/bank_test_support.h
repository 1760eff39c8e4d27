// Test-only helpers of the bank tests: byte builders for bank files made by hand, an independent
// SHA-1 (libgcrypt) for digests, and a fixture with its own file server (no worker thread, so
// every read happens on the test's thread), the bank list, the recording log and a fresh working
// directory.
#pragma once

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/banks/bank_entry.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/file_buffer.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace banktest {

inline std::string Word(uint32_t word) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = char((word >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string RawEntry(const std::string &name, uint32_t method, uint32_t unpacked,
                            uint32_t offset, uint32_t time, uint32_t size) {
  return name + std::string(1, '\0') + Word(method) + Word(unpacked) + Word(offset) + Word(time) +
         Word(size);
}

inline std::string EndEntry(uint32_t size = 0) { return RawEntry("", 0, 0, 0, 0, size); }

using Properties = std::vector<std::pair<std::string, std::string>>;

inline std::string VersionHeader(const Properties &properties) {
  std::string bytes = RawEntry("", BankMethodVersion, 0, 0, 0, 0);
  for (const auto &[name, value] : properties)
    bytes += name + std::string(1, '\0') + value + std::string(1, '\0');
  return bytes + std::string(1, '\0');
}

struct File {
  std::string name;
  std::string data;
  uint32_t method = 0;
  uint32_t unpacked = 0;
  uint32_t time = 0;
};

// Header entries (after `header`), the end entry, then the data of every file in order.
inline std::string MakeBank(const std::vector<File> &files, const std::string &header = "") {
  std::string bytes = header;
  std::string data;
  for (const File &file : files) {
    bytes +=
        RawEntry(file.name, file.method, file.unpacked, 0, file.time, uint32_t(file.data.size()));
    data += file.data;
  }
  return bytes + EndEntry() + data;
}

inline std::string Sha1(const std::string &bytes) {
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
  std::string digest(20, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), bytes.data(), bytes.size());
  return digest;
}

inline std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Compressed as the banks store it.
inline std::string Lzss(const std::string &data) {
  static LzssEncodeWork work;
  QOStrStream out;
  LzssEncodeMemory(work, out, data.data(), int32_t(data.size()));
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 4) {
    uint32_t word = uint32_t(random());
    for (size_t j = i; j < i + 4 && j < size; ++j, word >>= 8)
      bytes[j] = char(word & 0xFF);
  }
  return bytes;
}

inline std::string TextBytes(size_t size, uint32_t seed) {
  static const char *const words[] = {"class ", "vehicle", " = ", "{",  "};\n",        "init",
                                      "weapon", "\"",      "0.5", ", ", "displayName", "model"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size)
    text += words[random() % (sizeof(words) / sizeof(words[0]))];
  text.resize(size);
  return text;
}

// Everything a buffer holds.
inline std::string Contents(IFileBuffer *buffer) {
  if (buffer == nullptr)
    return "<null>";
  std::string bytes(size_t(buffer->GetSize()), '\0');
  int32_t read = buffer->ReadBytes(bytes.data(), 0, buffer->GetSize());
  bytes.resize(size_t(read > 0 ? read : 0));
  return bytes;
}

class BankTest : public ::testing::Test {
protected:
  BankTest() {
    InitBanks();
    GBanksEnabled = true;
    GFilePatching = true;
  }
  ~BankTest() override {
    GetBankList()->ClearBeforeUnload();
    ReleaseAllBanks();
    GBanksEnabled = false;
    GFilePatching = true;
    server.Clear();
  }

  bool Write(const std::string &name, const std::string &bytes) const {
    return cwd.Dir().Write(name, bytes);
  }
  std::string Read(const std::string &name) const { return cwd.Dir().Read(name); }
  // Runs every read the server has queued (there is no worker thread).
  void Drain() {
    while (server.GetWorker().CurrentRequest().NotNull())
      server.WaitForCurrent(0);
  }

  testkit::RecordingLog log;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
};

} // namespace banktest
