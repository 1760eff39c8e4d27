#include "core/containers/bit_mask.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/memory/mem_functions.h"

namespace {

// Index arithmetic runs in 64 bits: windows reach from INT32_MIN to `EndLimit`, and distances
// across them do not fit 32 bits.
constexpr int64_t LowestFirst = INT32_MIN;
constexpr int64_t EndLimit = int64_t(BitMask::MaxIndex) + 1; // a multiple of 32

constexpr int64_t FloorToWord(int64_t i) { return i & ~int64_t(31); }

// The first index of a window of `span` bits placed as near to `first` as the limits allow.
int64_t ClampFirst(int64_t first, int64_t span) {
  return std::max(LowestFirst, std::min(first, EndLimit - span));
}

// Ones in the bits [from, to) of a word, 0 <= from < to <= 32.
uint32_t WordBits(int64_t from, int64_t to) {
  const uint32_t below = to >= 32 ? ~0u : (1u << to) - 1;
  return below & ~((1u << from) - 1);
}

void *WordBlock(MemFunctions *allocator, int32_t n) {
  const int64_t bytes = int64_t(n) * 4;
  if (bytes > INT32_MAX)
    OutOfMemory(bytes);
  return AllocateChecked(allocator, int32_t(bytes));
}

} // namespace

BitMask::BitMask(const BitMask &other) : RefCount() { Assign(other); }

BitMask::~BitMask() { Clear(); }

uint32_t *BitMask::AllocWords(int32_t n) {
  return n == 0 ? nullptr : static_cast<uint32_t *>(WordBlock(MainAllocator, n));
}

void BitMask::FreeWords(uint32_t *&words) {
  if (words)
    MainAllocator->Free(words);
  words = nullptr;
}

void BitMask::Assign(const BitMask &other) {
  if (&other == this)
    return;
  Clear();
  _first = other._first;
  _end = other._end;
  _wordCount = other._wordCount;
  if (_wordCount != 0) {
    _words = AllocWords(_wordCount);
    std::memcpy(_words, other._words, size_t(_wordCount) * 4);
  }
}

bool BitMask::Get(int32_t i) const {
  if (i < _first || i >= _end)
    return false;
  const int64_t offset = int64_t(i) - _first;
  return (_words[offset >> 5] >> (offset & 31)) & 1;
}

int32_t BitMask::CountSet() const {
  int32_t count = 0;
  for (int32_t k = 0; k < _wordCount; ++k)
    count += std::popcount(_words[k]);
  return count;
}

int32_t BitMask::SetFrom(int64_t start) const {
  const int64_t offset = start > _first ? start - _first : 0;
  if (offset >= int64_t(_wordCount) * 32)
    return None;
  int32_t k = int32_t(offset >> 5);
  // The rest of the word that holds the start...
  if (const uint32_t rest = _words[k] >> (offset & 31))
    return int32_t(_first + offset + std::countr_zero(rest));
  // ...then zero words skipped two at a time.
  for (++k; k + 1 < _wordCount; k += 2) {
    const uint64_t pair = _words[k] | uint64_t(_words[k + 1]) << 32;
    if (pair != 0)
      return int32_t(_first + int64_t(k) * 32 + std::countr_zero(pair));
  }
  if (k < _wordCount && _words[k] != 0)
    return int32_t(_first + int64_t(k) * 32 + std::countr_zero(_words[k]));
  return None;
}

BitMask::Cursor BitMask::WalkFrom(int64_t start) const {
  Cursor cursor;
  cursor._at = SetFrom(start);
  if (cursor._at == None)
    return cursor;
  const int64_t offset = int64_t(cursor._at) - _first;
  const int32_t k = int32_t(offset >> 6) * 2;
  // An answer in a last word without a partner holds no place.
  if (k + 1 >= _wordCount)
    return cursor;
  const int32_t bit = int32_t(offset - int64_t(k) * 32);
  cursor._words = _words;
  cursor._first = _first;
  cursor._count = _wordCount;
  cursor._pair = _words + k;
  cursor._pairsEnd = _words + (_wordCount & ~1);
  cursor._base = _first + int64_t(k) * 32;
  cursor._bits = PairAt(cursor._pair);
  cursor._rest = cursor._bits & (~uint64_t(0) << bit << 1);
  return cursor;
}

int32_t BitMask::FirstSet() const { return _words ? SetFrom(_first) : None; }

int32_t BitMask::LastSet() const {
  for (int32_t k = _wordCount - 1; k >= 0; --k)
    if (_words[k] != 0)
      return int32_t(_first + int64_t(k) * 32 + 31 - std::countl_zero(_words[k]));
  return None;
}

void BitMask::SetBit(int32_t i) {
  Extend(i);
  if (i < _first || i >= _end)
    return; // above MaxIndex
  const int64_t offset = int64_t(i) - _first;
  _words[offset >> 5] |= 1u << (offset & 31);
}

void BitMask::ResetBit(int32_t i) {
  if (i < _first || i >= _end)
    return;
  const int64_t offset = int64_t(i) - _first;
  _words[offset >> 5] &= ~(1u << (offset & 31));
}

void BitMask::SetBitValue(int32_t i, bool value) {
  if (value)
    SetBit(i);
  else
    ResetBit(i);
}

void BitMask::Clear() {
  FreeWords(_words);
  _wordCount = 0;
  _first = 0;
  _end = 0;
}

void BitMask::Extend(int32_t i) {
  if (i > MaxIndex)
    return;
  if (!_words) {
    _words = AllocWords(1);
    _words[0] = 0;
    _wordCount = 1;
    _first = int32_t(FloorToWord(i));
    _end = int32_t(int64_t(_first) + 32);
    return;
  }
  if (i < _first) {
    const int64_t added = (int64_t(_first) - i + 31) / 32;
    uint32_t *words = AllocWords(int32_t(added + _wordCount));
    std::memset(words, 0, size_t(added) * 4);
    std::memcpy(words + added, _words, size_t(_wordCount) * 4);
    FreeWords(_words);
    _words = words;
    _wordCount = int32_t(_wordCount + added);
    _first = int32_t(_first - added * 32);
  } else if (i >= _end) {
    const int64_t needed = (int64_t(i) - _first + 32) / 32;
    uint32_t *words = AllocWords(int32_t(needed));
    std::memcpy(words, _words, size_t(_wordCount) * 4);
    FreeWords(_words);
    std::memset(words + _wordCount, 0, size_t(needed - _wordCount) * 4);
    _words = words;
    _wordCount = int32_t(needed);
    _end = int32_t(_first + needed * 32);
  }
}

void BitMask::ClearSpan(int64_t start, int64_t end) {
  start = std::max(start, int64_t(_first));
  end = std::min(end, int64_t(_end));
  for (int64_t i = start; i < end;) {
    const int64_t offset = i - _first;
    const int64_t wordEnd = std::min(end, FloorToWord(i) + 32);
    _words[offset >> 5] &= ~WordBits(offset & 31, (offset & 31) + (wordEnd - i));
    i = wordEnd;
  }
}

void BitMask::SetRange(int32_t start, int32_t n, bool value) {
  if (n <= 0)
    return;
  const int64_t end = int64_t(start) + n;
  if (!value) {
    ClearSpan(start, end);
    return;
  }
  if (start > MaxIndex)
    return;
  const int64_t last = std::min(end - 1, int64_t(MaxIndex));
  Extend(start);
  Extend(int32_t(last));
  // Partial words bit by bit in masks, whole words at once.
  for (int64_t i = start; i <= last;) {
    const int64_t offset = i - _first;
    const int64_t wordEnd = std::min(last + 1, FloorToWord(i) + 32);
    _words[offset >> 5] |= WordBits(offset & 31, (offset & 31) + (wordEnd - i));
    i = wordEnd;
  }
}

void BitMask::Compact() {
  const int32_t first = FirstSet();
  if (first == None) {
    Clear();
    return;
  }
  const int64_t low = FloorToWord(first);
  const int64_t high = FloorToWord(int64_t(LastSet()) + 32);
  const int64_t n = (high - low) / 32;
  if (n == _wordCount)
    return;
  uint32_t *words = AllocWords(int32_t(n));
  std::memcpy(words, _words + (low - _first) / 32, size_t(n) * 4);
  FreeWords(_words);
  _words = words;
  _wordCount = int32_t(n);
  _first = int32_t(low);
  _end = int32_t(high);
}

void BitMask::MoveWindow(int64_t first) {
  const int64_t span = int64_t(_wordCount) * 32;
  first = ClampFirst(first, span);
  _first = int32_t(first);
  _end = int32_t(first + span);
}

void BitMask::ClearAll(bool anchorLow, int32_t bit) {
  if (!_words)
    return;
  if (_wordCount > 1) {
    const int64_t span = int64_t(_wordCount) * 32;
    if (anchorLow)
      MoveWindow(bit == None ? int64_t(_end) - 32 : FloorToWord(bit));
    else
      MoveWindow((bit == None ? int64_t(_first) + 32 : FloorToWord(bit) + 32) - span);
  }
  std::memset(_words, 0, size_t(_wordCount) * 4);
}

void BitMask::Slide(bool up, int32_t bit) {
  if (!_words)
    return;
  if (up) {
    const int32_t first = FirstSet();
    if (first == None) {
      if (bit != None)
        MoveWindow(FloorToWord(bit));
      return;
    }
    // The window may not pass the highest end.
    const int64_t shift = std::min(FloorToWord(int64_t(first) - _first), EndLimit - _end);
    if (shift < 32)
      return;
    const int64_t words = shift / 32;
    std::memmove(_words, _words + words, size_t(_wordCount - words) * 4);
    std::memset(_words + (_wordCount - words), 0, size_t(words) * 4);
    _first = int32_t(_first + shift);
    _end = int32_t(_end + shift);
  } else {
    const int32_t last = LastSet();
    if (last == None) {
      if (bit != None)
        MoveWindow(FloorToWord(int64_t(bit) + 31) - int64_t(_wordCount) * 32);
      return;
    }
    const int64_t shift =
        std::min(FloorToWord(int64_t(_end) - 1 - last), int64_t(_first) - LowestFirst);
    if (shift < 32)
      return;
    const int64_t words = shift / 32;
    std::memmove(_words + words, _words, size_t(_wordCount - words) * 4);
    std::memset(_words, 0, size_t(words) * 4);
    _first = int32_t(_first - shift);
    _end = int32_t(_end - shift);
  }
}

template <class Operation> void BitMask::Combine(const BitMask &other, Operation operation) {
  const int32_t first = other.FirstSet();
  if (first == None)
    return;
  const int32_t last = other.LastSet();
  Extend(first);
  Extend(last);
  const int64_t base = FloorToWord(first);
  const int64_t count = (last - base + 32) / 32;
  uint32_t *target = _words + (base - _first) / 32;
  const uint32_t *source = other._words + (base - other._first) / 32;
  for (int64_t k = 0; k < count; ++k)
    target[k] = operation(target[k], source[k]);
}

void BitMask::Or(const BitMask &other) {
  Combine(other, [](uint32_t a, uint32_t b) { return a | b; });
}

void BitMask::Xor(const BitMask &other) {
  Combine(other, [](uint32_t a, uint32_t b) { return a ^ b; });
}

void BitMask::AndNot(const BitMask &other) {
  Combine(other, [](uint32_t a, uint32_t b) { return a & ~b; });
}

void BitMask::And(const BitMask &other) {
  if (!_words)
    return;
  const int32_t first = other.FirstSet();
  if (first == None) {
    Clear();
    return;
  }
  const int32_t last = other.LastSet();
  Extend(first);
  Extend(last);
  ClearSpan(_first, first);
  ClearSpan(int64_t(last) + 1, _end);
  Combine(other, [](uint32_t a, uint32_t b) { return a & b; });
}

BitMaskMTS::~BitMaskMTS() {
  // The base destructor would reach only its own FreeWords; the words go back here.
  FreeWords(_words);
  _wordCount = 0;
  _first = 0;
  _end = 0;
}

uint32_t *BitMaskMTS::AllocWords(int32_t n) {
  return n == 0 ? nullptr : static_cast<uint32_t *>(WordBlock(SafeAllocator, n));
}

void BitMaskMTS::FreeWords(uint32_t *&words) {
  if (words)
    SafeAllocator->Free(words);
  words = nullptr;
}
