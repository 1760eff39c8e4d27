// `HashWriter`: the object through which code feeds bytes into a SHA-1 digest (the bank writer,
// network answers, the world's checks), and `ComputeFileHash`, the digest of a whole plain file.
// One thread at a time.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "files/signatures/sha1.h"

class ByteBlock;

class HashWriter {
public:
  // A writer ready for input (`Reset`).
  HashWriter() { Reset(); }
  ~HashWriter() { Release(); }
  HashWriter(const HashWriter &) = delete;
  HashWriter &operator=(const HashWriter &) = delete;

  // A new SHA-1 object becomes the hash, then `Start`.
  void Reset();
  // Starts a new message on the hash held.
  void Start();
  // Adds bytes; the routine's result code is not looked at.
  void Write(const void *data, int32_t length);
  // The 20-byte digest into `result` (resized); false, and `result` untouched, when the writer
  // holds no hash.
  bool GetResult(AutoArray<uint8_t> &result);
  // Drops the hash; `GetResult` is false afterwards.
  void Release();

private:
  bool _valid = false;
  Ref<hashwrapper> _hash;
};

// The SHA-1 digest of a whole plain file, read in 4096-byte pieces. False when the file cannot
// be opened or a read fails before its end (the block is then unchanged); an empty file gives
// the digest of the empty message.
bool ComputeFileHash(const char *path, ByteBlock &block);
