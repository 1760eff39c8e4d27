// SHA-1 (FIPS 180-1) behind the hash interface `hashwrapper`. The routines follow RFC 3174's
// reset, input and result, with its result codes and its handling of misuse; full 64-byte blocks
// are taken straight from the caller's memory. Objects are reference-counted and belong to one
// thread at a time.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

// Result codes of the hash routines (RFC 3174).
enum ShaResult : int32_t {
  ShaSuccess = 0,
  // A null context, data or digest pointer.
  ShaNull = 1,
  // The message passed 2^64 - 1 bits (RFC 3174 marks the context with 1 then).
  ShaInputTooLong = 2,
  // Input arrived after the result had been taken.
  ShaStateError = 3,
};

constexpr int32_t Sha1DigestSize = 20;

class hashwrapper : public RefCount {
public:
  // Adds `length` bytes. Length 0 is success; a negative length counts as a null input.
  virtual int32_t Input(const void *data, int32_t length) = 0;
  // Starts a new message; clears the computed and corrupted marks.
  virtual int32_t Reset() = 0;
  // Writes the digest; later calls give the same digest until `Reset`.
  virtual int32_t Result(uint8_t *digest) = 0;
};

// The RFC 3174 context.
struct Sha1Context {
  uint32_t intermediateHash[5];
  uint32_t lengthLow;
  uint32_t lengthHigh;
  int16_t messageBlockIndex;
  uint8_t messageBlock[64];
  int32_t computed;
  // 0, or the code every later `Input` and `Result` answers.
  int32_t corrupted;
};

class sha1wrapper final : public hashwrapper {
public:
  sha1wrapper() { Reset(); }

  int32_t Input(const void *data, int32_t length) override;
  int32_t Reset() override;
  int32_t Result(uint8_t *digest) override;

private:
  Sha1Context _context;
};

// The compression function over `blocks` consecutive 64-byte blocks (the processor's SHA
// instructions where it has them).
void Sha1ProcessBlocks(uint32_t state[5], const uint8_t *data, int64_t blocks);
// The same in plain C, for processors without them.
void Sha1ProcessBlocksPortable(uint32_t state[5], const uint8_t *data, int64_t blocks);
