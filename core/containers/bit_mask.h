// Windowed sets of bit indexes (`BitMask`): only the 32-bit words around the bits in use are
// stored, and the window grows at either end, shrinks to the set bits, or slides along the
// index axis; bits outside it read as clear. The network channels keep their acknowledgements
// in them. A mask is used by one thread at a time; `BitMaskMTS` only takes its words from
// `SafeAllocator`, for masks the channels use away from the main thread. `FlagBits32` is a
// plain word of flags.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/ref_count.h"

// Bit i (first <= i < end) is bit (i - first) % 32 of word (i - first) / 32. The window's first
// index is a multiple of 32 (it may be negative) and end = first + 32 * word count; an empty
// mask has no words and first = end = 0. Indexes run from INT32_MIN to `MaxIndex`; setting a
// bit above `MaxIndex` does nothing, so that the window's end stays representable.
class BitMask : public RefCount {
public:
  // Answer of the searches when there is no such bit.
  static constexpr int32_t None = 0x7fffffff;
  static constexpr int32_t MaxIndex = 0x7fffffdf;

  BitMask() = default;
  BitMask(const BitMask &other);
  BitMask &operator=(const BitMask &other) {
    Assign(other);
    return *this;
  }
  ~BitMask() override;

  // Takes the other's window and bits, with storage from this mask's own allocator.
  void Assign(const BitMask &other);

  void GetRange(int32_t &first, int32_t &end) const {
    first = _first;
    end = _end;
  }
  int32_t GetWordCount() const { return _wordCount; }
  // Whether bit i is set; bits outside the window are clear.
  bool Get(int32_t i) const;
  int32_t CountSet() const;
  // The smallest set index above i, or `None`. Walks over set bits are hot: the bits within
  // 64 of the start are looked at inline, farther ones in `SetFrom`.
  int32_t NextSet(int32_t i) const {
    const int64_t offset = int64_t(i) + 1 - _first;
    if (offset >= 0 && offset < int64_t(_wordCount - 1) * 32) {
      const int64_t k = offset >> 5;
      const uint64_t pair = (_words[k] | uint64_t(_words[k + 1]) << 32) >> (offset & 31);
      if (pair != 0)
        return int32_t(_first + offset + __builtin_ctzll(pair));
    }
    return SetFrom(int64_t(i) + 1);
  }
  // Where a walk over the set bits stands between steps of `NextSet(i, cursor)`: the pair of
  // words that holds its last answer. Default-made for a new walk; any cursor gives right
  // answers, one that does not fit the step only makes that step slower.
  class Cursor {
  private:
    friend class BitMask;
    // The mask's words, window start and count when the place was taken.
    const uint32_t *_words = nullptr;
    int32_t _first = 0;
    // -1: the cursor holds no place.
    int32_t _count = -1;
    int32_t _at = 0;
    // The pair of words the last answer lies in, the index of its bit 0, its bits as last read
    // and those of them above the answer; the end of the whole pairs.
    const uint32_t *_pair = nullptr;
    const uint32_t *_pairsEnd = nullptr;
    int64_t _base = 0;
    uint64_t _bits = 0;
    uint64_t _rest = 0;
  };
  // The same answer as `NextSet(i)`, whatever changed in the mask. When i is the cursor's last
  // answer and the mask still has the same words, the step goes on from the cursor's pair
  // instead of locating i: a walk then does not wait, step after step, for the load of the
  // word its previous answer lies in.
  int32_t NextSet(int32_t i, Cursor &cursor) const {
    // One test for the mask's words, window and count being those of the cursor.
    const uint64_t changed =
        (reinterpret_cast<uintptr_t>(cursor._words) ^ reinterpret_cast<uintptr_t>(_words)) |
        uint32_t(cursor._first ^ _first) | uint32_t(cursor._count ^ _wordCount);
    if (i != cursor._at || changed != 0) {
      cursor = WalkFrom(int64_t(i) + 1);
      return cursor._at;
    }
    const uint32_t *pair = cursor._pair;
    int64_t base = cursor._base;
    uint64_t rest = cursor._rest;
    const uint64_t now = PairAt(pair);
    if (now != cursor._bits) {
      // Bits of the pair changed since it was read: its bits above the last answer, read anew.
      cursor._bits = now;
      rest = now & (~uint64_t(0) << (i - base) << 1);
    }
    while (rest == 0) {
      pair += 2;
      base += 64;
      if (pair >= cursor._pairsEnd) {
        cursor = WalkFrom(base);
        return cursor._at;
      }
      rest = PairAt(pair);
      cursor._bits = rest;
    }
    cursor._pair = pair;
    cursor._base = base;
    cursor._at = int32_t(base + __builtin_ctzll(rest));
    cursor._rest = rest & (rest - 1);
    return cursor._at;
  }
  int32_t FirstSet() const;
  int32_t LastSet() const;

  // Extends the window to i and sets the bit.
  void SetBit(int32_t i);
  // Clears bit i; outside the window nothing happens and nothing is allocated.
  void ResetBit(int32_t i);
  void SetBitValue(int32_t i, bool value);

  // Frees the words; the mask becomes empty.
  void Clear();
  // Makes bit i part of the window, adding whole zero words at the low or high end.
  void Extend(int32_t i);
  // Sets or clears n bits from start. Clearing touches only the part inside the window and
  // never allocates; setting extends the window first.
  void SetRange(int32_t start, int32_t n, bool value);
  // Shrinks the window to the words that hold set bits; without set bits the mask becomes empty.
  void Compact();
  // Clears every bit, keeps the storage and re-anchors the window: with anchorLow its first
  // word holds `bit` (none: the old last word), else its last word does (none: the old first).
  // A window of one word is only cleared.
  void ClearAll(bool anchorLow, int32_t bit);
  // Drops whole empty words at the low end (up) or the high end (down) and moves the window by
  // as many bits; no set bit is dropped and nothing is allocated. Without set bits the window
  // moves so that its first (up) or end (down) is `bit` rounded to a word, unless `bit` is none.
  void Slide(bool up, int32_t bit);

  // In place: this |= other, this ^= other, this &= ~other, this &= other.
  void Or(const BitMask &other);
  void Xor(const BitMask &other);
  void AndNot(const BitMask &other);
  void And(const BitMask &other);

  double GetMemoryUsed() const override { return _wordCount * 4.0; }

protected:
  // Every word block of a mask is taken and given back through these two, so that a derived
  // mask never mixes allocators. Storage for n words (not initialised), null for 0.
  virtual uint32_t *AllocWords(int32_t n);
  // Frees the block (when not null) and sets the pointer to null.
  virtual void FreeWords(uint32_t *&words);

  uint32_t *_words = nullptr;
  int32_t _wordCount = 0;
  int32_t _first = 0;
  int32_t _end = 0;

private:
  // The smallest set index at or above start, or `None`.
  int32_t SetFrom(int64_t start) const;
  // A cursor whose `_at` is `SetFrom(start)`, holding the answer's place when it has one. (The
  // cursor is handed back by value so that a walk can keep it in registers.)
  Cursor WalkFrom(int64_t start) const;
  // Two words as one 64-bit value, the first in the low half.
  static uint64_t PairAt(const uint32_t *words) {
    uint64_t pair;
    std::memcpy(&pair, words, sizeof(pair));
    return pair;
  }
  template <class Operation> void Combine(const BitMask &other, Operation operation);
  // Clears the bits [start, end) that lie inside the window.
  void ClearSpan(int64_t start, int64_t end);
  // Moves the window without touching the words.
  void MoveWindow(int64_t first);
};

// A `BitMask` whose words come from `SafeAllocator`; the mask object itself still comes from
// `MainAllocator`.
class BitMaskMTS : public BitMask {
public:
  BitMaskMTS() = default;
  BitMaskMTS(const BitMaskMTS &other) : BitMask() { Assign(other); }
  explicit BitMaskMTS(const BitMask &other) : BitMask() { Assign(other); }
  BitMaskMTS &operator=(const BitMaskMTS &other) {
    Assign(other);
    return *this;
  }
  ~BitMaskMTS() override;

protected:
  uint32_t *AllocWords(int32_t n) override;
  void FreeWords(uint32_t *&words) override;
};

// One 32-bit word of flags. Indexes outside 0-31 read as clear.
class FlagBits32 {
public:
  constexpr FlagBits32() = default;
  constexpr explicit FlagBits32(uint32_t word) : _word(word) {}

  uint32_t GetWord() const { return _word; }
  void SetWord(uint32_t word) { _word = word; }
  bool IsEmpty() const { return _word == 0; }
  // The word ANDed with bit i.
  uint32_t TestMask(int32_t i) const { return uint32_t(i) < 32 ? _word & (1u << i) : 0; }
  // Bit i as 0 or 1.
  uint32_t Get(int32_t i) const { return uint32_t(i) < 32 ? (_word >> i) & 1 : 0; }

private:
  uint32_t _word = 0;
};
