#include "files/signatures/hash_writer.h"

#include "files/signatures/byte_block.h"
#include "files/streams/input_stream.h"
#include "files/streams/plain_files.h"

void HashWriter::Reset() {
  _valid = true;
  _hash = new sha1wrapper();
  Start();
}

void HashWriter::Start() {
  if (_hash.NotNull())
    _hash->Reset();
  _valid = _hash.NotNull();
}

void HashWriter::Write(const void *data, int32_t length) {
  if (_hash.NotNull())
    _hash->Input(data, length);
}

bool HashWriter::GetResult(AutoArray<uint8_t> &result) {
  if (!_valid || _hash.IsNull())
    return false;
  result.Resize(Sha1DigestSize);
  _hash->Result(result.Data());
  return true;
}

void HashWriter::Release() {
  _hash.Release();
  _valid = false;
}

bool ComputeFileHash(const char *path, ByteBlock &block) {
  // A missing file would open as an empty stream; it is a failure here, not the empty digest.
  if (!PlainFileExists(path))
    return false;
  Ref<hashwrapper> hash = new sha1wrapper();
  QIFStream in;
  in.Open(path);
  if (in.fail())
    return false;
  const int32_t expected = in.GetDataSize();
  int32_t total = 0;
  uint8_t buffer[4096];
  for (;;) {
    int n = in.Read(buffer, sizeof(buffer));
    if (n > 0) {
      hash->Input(buffer, n);
      total += n;
    }
    if (in.eof() || in.fail() || n <= 0)
      break;
  }
  if (total != expected)
    return false;
  uint8_t digest[Sha1DigestSize];
  hash->Result(digest);
  return block.Assign(digest, Sha1DigestSize);
}
