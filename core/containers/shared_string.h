// `SharedString`: a `RefString` interned in the one global `SharedStringBank`, so that equal
// texts share one block. Creating and dropping shared strings (and so every bank operation)
// happens on the thread that initialised the bank; a made string's block may be read and copied
// as a `RefString` on any thread. The bank lives from `InitSharedStringBank` to
// `ExitSharedStringBank`.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

class SharedStringBank;

// Builds the bank (15 buckets) and the static empty shared string, which leaves one null item
// for "" in the bank. Call once on the main thread before any shared string is made.
void InitSharedStringBank();
// Releases the static empty shared string and clears the bank (twice, with reset). Shared
// strings still held elsewhere survive as plain blocks freed by their last holder.
void ExitSharedStringBank();
// The bank, or null outside Init/Exit.
SharedStringBank *GetSharedStringBank();

class SharedString {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  SharedString() = default;
  // The bank's block for the text (entered when missing); a null text gives the null string
  // without touching the bank, "" gives null and leaves the null item in the bank.
  SharedString(const char *text);
  // The same for the string's text; the bank never adopts the caller's block.
  explicit SharedString(const RefString &text);
  // The same for the first length characters of a text (no terminator needed) whose
  // HashTextExact the caller worked out while reading it.
  SharedString(const char *text, int32_t length, uint32_t hash);
  SharedString(const SharedString &other) = default;
  SharedString(SharedString &&other) noexcept = default;
  ~SharedString() { Release(); }

  SharedString &operator=(const SharedString &other);
  SharedString &operator=(SharedString &&other) noexcept;
  SharedString &operator=(const char *text) { return *this = SharedString(text); }

  // Drops this reference; when only the bank's reference would remain, the text first leaves
  // the bank, so the block is freed. The string becomes null.
  void Release();

  // The characters, or "" when null.
  const char *Data() const { return _text.Data(); }
  operator const char *() const { return _text.Data(); }
  const RefString &GetRefString() const { return _text; }
  int32_t GetLength() const { return _text.GetLength(); }
  bool IsNull() const { return _text.IsNull(); }
  bool NotNull() const { return _text.NotNull(); }

  // Equal texts share one block, so equality is one pointer comparison.
  friend bool operator==(const SharedString &a, const SharedString &b) {
    return a._text.GetBlock() == b._text.GetBlock();
  }

private:
  void Intern(const char *text);
  void InternMeasured(const char *text, int32_t length, uint32_t hash);

  RefString _text;
};
