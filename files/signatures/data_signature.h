// Public keys (".zvkey") and data signatures (".zvsign"): the two file formats, their loading
// and the verification of a signature against a SHA-1 digest. Key and signature files are
// untrusted input. Keys and signatures are plain values owned by their callers; one thread at a
// time.
//
// Key file:        name (bytes up to a 0 byte; a 0xFF byte or the end of the file ends it too)
//                  content (counted block: int32 little-endian length n, then n bytes)
// Signature file:  name, key content (as in the key file: the signing key)
//                  signature 1 (counted block)
//                  version (int32 little-endian; the end of the file here means version 1)
//                  signature 2, signature 3 (counted blocks, only after a version)
// Key content:     bytes 0-15 a header; 16-19 the public exponent (uint32 little-endian);
//                  20-end the modulus (unsigned little-endian). Signatures are unsigned
//                  little-endian numbers.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "files/signatures/byte_block.h"

class QIStream;
class SerializeBinStream;

// Offsets inside a key content.
constexpr int32_t KeyExponentOffset = 16;
constexpr int32_t KeyModulusOffset = 20;
// The smallest public exponent accepted: without padding in the signed block, a small exponent
// (3) lets anyone compute a signature whose low bytes are a given digest.
constexpr uint32_t MinPublicExponent = 65537;
// The largest modulus accepted, in bytes (65536 bits), so that a hostile key cannot make one
// verification take seconds.
constexpr int32_t MaxModulusBytes = 8192;

class PublicKey {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  PublicKey() = default;
  PublicKey(PublicKey &&) noexcept = default;
  PublicKey &operator=(PublicKey &&) noexcept = default;

  // Name, then the content as a counted block.
  void Serialize(SerializeBinStream &stream);
  // The same key: equal names (case-sensitive) and contents of the same size and bytes.
  bool IsSameKey(const char *keyName, const ByteBlock &keyContent) const;

  RefString name;
  ByteBlock content;
};

class DataSignature {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  DataSignature() = default;
  DataSignature(DataSignature &&) noexcept = default;
  DataSignature &operator=(DataSignature &&) noexcept = default;

  // Name, key content, signature 1, the version; loading stops with version 1 when the data end
  // at the version, otherwise signatures 2 and 3 follow.
  void Serialize(SerializeBinStream &stream);

  // The name of the key that made the signature, and that key's content.
  RefString name;
  ByteBlock keyContent;
  int32_t version = 1;
  ByteBlock signature1;
  ByteBlock signature2;
  ByteBlock signature3;
};

// Whether a key content can verify anything: at least one modulus byte, at most
// `MaxModulusBytes`, and a public exponent of at least `MinPublicExponent`.
bool IsUsableKeyContent(const ByteBlock &content);

// Reads a key file. False for a missing file, a file cut inside a length, a block longer than
// the file, and a key that is not usable (IsUsableKeyContent); the key is unchanged then.
bool LoadPublicKey(PublicKey &key, const char *path);
bool LoadPublicKey(PublicKey &key, QIStream &in);
// Reads a signature file. False for a missing file, a file cut inside a length or the version,
// and a block longer than the file; the signature is unchanged then.
bool LoadDataSignature(DataSignature &signature, const char *path);
bool LoadDataSignature(DataSignature &signature, QIStream &in);

// Whether the signature signs the digest with the key content it carries: r = s^e mod n, true
// when the lowest digest-size bytes of r, read from the most significant one down, are the
// digest. Version 1 uses signature 1, version 2 signature 2. False for any other version, a
// key that is not usable, an empty digest or one longer than the modulus, and an empty
// signature or one not below the modulus.
bool VerifyDataSignature(const ByteBlock &digest, const DataSignature &signature);
