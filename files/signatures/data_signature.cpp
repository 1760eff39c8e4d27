#include "files/signatures/data_signature.h"

#include <cstring>

#include "files/signatures/rsa_public.h"
#include "files/signatures/transfer_block.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

uint32_t ReadUint32(const uint8_t *bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

bool SameBytes(const ByteBlock &a, const ByteBlock &b) {
  return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

// The significant length of a little-endian number (high zero bytes left out).
int32_t SignificantLength(const uint8_t *bytes, int32_t length) {
  while (length > 0 && bytes[length - 1] == 0)
    --length;
  return length;
}

// a < b for unsigned little-endian numbers of any lengths.
bool LessThan(const uint8_t *a, int32_t aLength, const uint8_t *b, int32_t bLength) {
  aLength = SignificantLength(a, aLength);
  bLength = SignificantLength(b, bLength);
  if (aLength != bLength)
    return aLength < bLength;
  for (int32_t i = aLength - 1; i >= 0; --i)
    if (a[i] != b[i])
      return a[i] < b[i];
  return false;
}

bool OpenFile(QIFStream &in, const char *path) {
  in.Open(path);
  return !in.fail();
}

} // namespace

void PublicKey::Serialize(SerializeBinStream &stream) {
  stream.Transfer(name);
  TransferBlock(stream, content);
}

bool PublicKey::IsSameKey(const char *keyName, const ByteBlock &keyContent) const {
  return std::strcmp(name.Data(), keyName != nullptr ? keyName : "") == 0 &&
         SameBytes(content, keyContent);
}

void DataSignature::Serialize(SerializeBinStream &stream) {
  stream.Transfer(name);
  TransferBlock(stream, keyContent);
  TransferBlock(stream, signature1);
  if (QIStream *in = stream.GetInput()) {
    uint8_t bytes[4];
    in->Read(bytes, 4);
    // Files of the first version end here; a version cut in the middle has failed the stream.
    if (in->eof()) {
      version = 1;
      signature2.Free();
      signature3.Free();
      return;
    }
    version = static_cast<int32_t>(ReadUint32(bytes));
  } else {
    stream.TransferValue(version);
  }
  TransferBlock(stream, signature2);
  TransferBlock(stream, signature3);
}

bool IsUsableKeyContent(const ByteBlock &content) {
  const int32_t modulusLength = content.Size() - KeyModulusOffset;
  return modulusLength >= 1 && modulusLength <= MaxModulusBytes &&
         ReadUint32(content.Data() + KeyExponentOffset) >= MinPublicExponent;
}

bool LoadPublicKey(PublicKey &key, QIStream &in) {
  PublicKey loaded;
  SerializeBinStream stream(&in);
  loaded.Serialize(stream);
  if (in.fail() || !IsUsableKeyContent(loaded.content))
    return false;
  key = static_cast<PublicKey &&>(loaded);
  return true;
}

bool LoadPublicKey(PublicKey &key, const char *path) {
  QIFStream in;
  return OpenFile(in, path) && LoadPublicKey(key, in);
}

bool LoadDataSignature(DataSignature &signature, QIStream &in) {
  DataSignature loaded;
  SerializeBinStream stream(&in);
  loaded.Serialize(stream);
  if (in.fail())
    return false;
  signature = static_cast<DataSignature &&>(loaded);
  return true;
}

bool LoadDataSignature(DataSignature &signature, const char *path) {
  QIFStream in;
  return OpenFile(in, path) && LoadDataSignature(signature, in);
}

bool VerifyDataSignature(const ByteBlock &digest, const DataSignature &signature) {
  const ByteBlock &key = signature.keyContent;
  if (!IsUsableKeyContent(key))
    return false;
  const ByteBlock *s = nullptr;
  if (signature.version == 1)
    s = &signature.signature1;
  else if (signature.version == 2)
    s = &signature.signature2;
  else
    return false;
  const int32_t n = key.Size() - KeyModulusOffset;
  const uint8_t *modulus = key.Data() + KeyModulusOffset;
  const int32_t m = digest.Size();
  if (m <= 0 || m > n || s->Size() <= 0 || !LessThan(s->Data(), s->Size(), modulus, n))
    return false;
  ByteBlock result;
  if (!result.Allocate(n) ||
      !RSAPublicOperation(result.Data(), s->Data(), s->Size(), key.Data(), n))
    return false;
  for (int32_t j = 0; j < m; ++j)
    if (digest.Data()[j] != result.Data()[m - 1 - j])
      return false;
  return true;
}
