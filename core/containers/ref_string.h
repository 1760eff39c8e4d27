// Immutable reference-counted text (`RefString`), the "%" argument substitution and the
// C-string helpers that fold only the ASCII letters A-Z. String blocks may be shared between
// threads (their counts are atomic); one `RefString` variable must not be assigned on two
// threads at once.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

// One allocation from `MainAllocator`: count, size in bytes with the terminator, then the
// characters and their terminator. The count changes only by the atomic counter operations.
struct RefStringBlock {
  int32_t count;
  int32_t size;

  char *Text() { return reinterpret_cast<char *>(this + 1); }
  const char *Text() const { return reinterpret_cast<const char *>(this + 1); }
};
static_assert(sizeof(RefStringBlock) == 8, "the characters follow the two 32-bit words");

// A pointer to a string block, or null. Null reads as "" (never a null character pointer) and
// is the only form of the empty text: no block is ever made for "".
class RefString {
public:
  RefString() = default;
  // A copy of the text; null or "" gives the null string.
  RefString(const char *text);
  // The first n characters of the text; n <= 0 or an empty text gives the null string.
  RefString(const char *text, int32_t n);
  RefString(const RefString &other) : _block(other._block) { AddRefBlock(_block); }
  RefString(RefString &&other) noexcept : _block(other._block) { other._block = nullptr; }
  ~RefString() { Release(); }

  RefString &operator=(const RefString &other) { return Assign(other._block); }
  RefString &operator=(RefString &&other) noexcept;
  RefString &operator=(const char *text) { return *this = RefString(text); }

  // Adds a reference to the new block first, then releases the old one.
  RefString &Assign(const RefString &other) { return Assign(other._block); }
  RefString &Assign(RefStringBlock *block);
  // Drops the reference; the last one frees the block. The string becomes null.
  void Release() {
    RefStringBlock *old = _block;
    if (old) {
      _block = nullptr;
      ReleaseBlock(old);
    }
  }

  // The characters, or "" when null.
  const char *Data() const { return _block ? _block->Text() : ""; }
  operator const char *() const { return Data(); }
  // Length up to the terminator.
  int32_t GetLength() const;
  bool IsNull() const { return _block == nullptr; }
  bool NotNull() const { return _block != nullptr; }

  // The two texts joined in a new block; two empty texts give null.
  RefString operator+(const RefString &other) const;

  // The block itself, for the shared-string bank and tests; null when the text is empty.
  RefStringBlock *GetBlock() const { return _block; }
  // The block's reference count, 0 for the null string.
  int32_t GetRefCount() const;
  // A string holding a new reference of an existing block (null gives null).
  static RefString FromBlock(RefStringBlock *block);

  // Text and pointer comparisons are not the same thing; compare texts with the C-string
  // helpers below or the blocks with `GetBlock`.
  friend bool operator==(const RefString &, const RefString &) = delete;

private:
  static void AddRefBlock(RefStringBlock *block) {
    if (block)
      AtomicIncrement(&block->count);
  }
  static void ReleaseBlock(RefStringBlock *block) {
    if (AtomicDecrement(&block->count) == 0)
      FreeBlock(block);
  }
  static void FreeBlock(RefStringBlock *block);

  RefStringBlock *_block = nullptr;
};

// The argument source of `SubstituteArgs`.
class ITextArgs {
public:
  // Called with the read position just behind a "%"; returns the replacement and moves the
  // position past whatever it consumed.
  virtual RefString FormatArg(const char **position) = 0;

protected:
  ~ITextArgs() = default;
};

// The text with every "%%" turned into "%" and every other "%" replaced by what the argument
// source gives for it. An empty result is the null string.
RefString SubstituteArgs(const char *text, ITextArgs &args);

// C-string helpers. Only A-Z fold to a-z; every other byte (128-255 included) stays, and bytes
// compare as signed 8-bit values. A null text reads as "".
char *StrLwr(char *text);
// Only a-z fold to A-Z, in place; returns the text.
char *StrUpr(char *text);
int StrCmpI(const char *a, const char *b);
int StrICmp(const char *a, const char *b);
// As StrCmpI over at most n characters; n <= 0 gives 0.
int StrNICmp(const char *a, const char *b, int32_t n);
// True when the suffix is null or empty; false when the text is null or empty; otherwise an
// exact comparison of the text's end.
bool StrEndsWith(const char *text, const char *suffix);
// A copy from the C library's malloc (release with free); null for a null text or on failure.
char *StrDup(const char *text);
