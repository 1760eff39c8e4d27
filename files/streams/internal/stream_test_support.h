// Test-only helpers of the stream tests: a stream that hands out small pieces (so that every
// reader meets block boundaries), the file server for tests that read files, and byte helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/temp_dir.h"

namespace streamtest {

// Serves a text in pieces of `chunk` bytes aligned to multiples of the chunk.
class ChunkStream : public QIStream {
public:
  ChunkStream(std::string data, int chunk) : _data(std::move(data)), _chunk(chunk) {}

  BufferPiece ReadBuffer(Ref<QIStreamBuffer> &current, int pos) override {
    current = nullptr;
    BufferPiece piece;
    const int size = static_cast<int>(_data.size());
    if (pos >= size) {
      piece.start = pos;
      return piece;
    }
    const int start = pos - pos % _chunk;
    const int n = std::min(_chunk, size - start);
    piece.buffer = new QIStreamBuffer(n);
    memcpy(piece.buffer->Data(), _data.data() + start, n);
    piece.start = start;
    piece.size = n;
    _pieces++;
    return piece;
  }
  bool PreloadBuffer(RequestableObject *, RequestContext *, int, int, int) override { return true; }
  int GetDataSize() const override { return static_cast<int>(_data.size()); }
  QIStream *Clone() const override {
    auto *copy = new ChunkStream(_data, _chunk);
    copy->CopyStateFrom(*this);
    return copy;
  }
  int Pieces() const { return _pieces; }

private:
  std::string _data;
  int _chunk;
  int _pieces = 0;
};

// Builds the file server for the tests of this binary that read files (when nobody else did)
// and takes it down after them.
class FileServerEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (GFileServer == nullptr) {
      InitFileServer();
      _mine = true;
    }
  }
  void TearDown() override {
    if (_mine)
      ExitFileServer();
    _mine = false;
  }

private:
  bool _mine = false;
};

// A test inside a fresh working directory with an empty file server (handles are kept by
// name, and the same names recur in other tests' folders).
class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (GFileServer == nullptr)
      InitFileServer();
    GFileServer->Clear();
  }
  void TearDown() override { GFileServer->Clear(); }

  const testkit::TempDir &Dir() const { return _cwd.Dir(); }
  bool WriteFile(const std::string &name, const std::string &bytes) const {
    return Dir().Write(name, bytes);
  }
  std::string ReadFile(const std::string &name) const { return Dir().Read(name); }

private:
  testkit::ScopedWorkingDir _cwd;
};

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, 0);
  for (char &c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

// Words and line ends: compresses the way text does.
inline std::string TextBytes(size_t n, uint32_t seed) {
  static const char *const words[] = {"class ",      "vehicle", " = ",      "{",   "};\n", "weapon",
                                      "magazine",    "\"",      "0.5",      ", ",  "init", "scope ",
                                      "displayName", "model",   "\\data\\", "\r\n"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < n)
    text += words[random() % (sizeof(words) / sizeof(words[0]))];
  text.resize(n);
  return text;
}

// Everything an output stream holds.
inline std::string Contents(const QOStrStream &out) {
  return std::string(out.GetData(), out.GetLength());
}

} // namespace streamtest
