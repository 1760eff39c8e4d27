#include "core/containers/ref_string.h"

#include <cstdlib>
#include <cstring>

#include "core/containers/ref_count.h"
#include "core/memory/mem_functions.h"

namespace {

// A new block with count 1 holding the n bytes of `a` then the m bytes of `b`; null when the
// text would be empty.
RefStringBlock *NewBlock(const char *a, size_t n, const char *b = nullptr, size_t m = 0) {
  size_t length = n + m;
  if (length == 0)
    return nullptr;
  if (length >= static_cast<size_t>(INT32_MAX) - sizeof(RefStringBlock))
    OutOfMemory(static_cast<int64_t>(length + 1 + sizeof(RefStringBlock)));
  int32_t size = static_cast<int32_t>(length + 1);
  auto *block = static_cast<RefStringBlock *>(
      AllocateChecked(MainAllocator, static_cast<int32_t>(sizeof(RefStringBlock)) + size));
  block->count = 1;
  block->size = size;
  char *text = block->Text();
  if (n)
    memcpy(text, a, n);
  if (m)
    memcpy(text + n, b, m);
  text[length] = 0;
  return block;
}

} // namespace

RefString::RefString(const char *text) {
  if (text != nullptr && *text != 0)
    _block = NewBlock(text, strlen(text));
}

RefString::RefString(const char *text, int32_t n) {
  if (text != nullptr && n > 0 && *text != 0)
    _block = NewBlock(text, static_cast<size_t>(n));
}

void RefString::FreeBlock(RefStringBlock *block) { MainAllocator->Free(block); }

RefString &RefString::operator=(RefString &&other) noexcept {
  if (this != &other) {
    RefStringBlock *old = _block;
    _block = other._block;
    other._block = nullptr;
    if (old)
      ReleaseBlock(old);
  }
  return *this;
}

RefString &RefString::Assign(RefStringBlock *block) {
  AddRefBlock(block);
  RefStringBlock *old = _block;
  _block = block;
  if (old)
    ReleaseBlock(old);
  return *this;
}

int32_t RefString::GetLength() const {
  return _block ? static_cast<int32_t>(strlen(_block->Text())) : 0;
}

int32_t RefString::GetRefCount() const { return _block ? AtomicRead(&_block->count) : 0; }

RefString RefString::FromBlock(RefStringBlock *block) {
  RefString result;
  result.Assign(block);
  return result;
}

RefString RefString::operator+(const RefString &other) const {
  const char *a = Data();
  const char *b = other.Data();
  RefString result;
  result._block = NewBlock(a, strlen(a), b, strlen(b));
  return result;
}

RefString SubstituteArgs(const char *text, ITextArgs &args) {
  const char *position = text ? text : "";
  RefString result;
  for (;;) {
    const char *percent = strchr(position, '%');
    if (percent == nullptr)
      break;
    result = result + RefString(position, static_cast<int32_t>(percent - position));
    position = percent + 1;
    if (*position == '%') {
      result = result + RefString("%");
      ++position;
    } else {
      RefString arg = args.FormatArg(&position);
      result = result + arg;
    }
  }
  return result + RefString(position);
}

namespace {

inline int FoldAscii(char c) {
  signed char s = static_cast<signed char>(c);
  return (s >= 'A' && s <= 'Z') ? s + ('a' - 'A') : s;
}

} // namespace

char *StrLwr(char *text) {
  if (text == nullptr)
    return text;
  for (char *c = text; *c; ++c)
    *c = static_cast<char>(FoldAscii(*c));
  return text;
}

char *StrUpr(char *text) {
  if (text == nullptr)
    return text;
  for (char *c = text; *c; ++c)
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  return text;
}

int StrCmpI(const char *a, const char *b) {
  if (a == nullptr)
    a = "";
  if (b == nullptr)
    b = "";
  for (;; ++a, ++b) {
    int ca = FoldAscii(*a);
    int cb = FoldAscii(*b);
    if (ca != cb)
      return ca - cb;
    if (ca == 0)
      return 0;
  }
}

int StrICmp(const char *a, const char *b) { return StrCmpI(a, b); }

int StrNICmp(const char *a, const char *b, int32_t n) {
  if (a == nullptr)
    a = "";
  if (b == nullptr)
    b = "";
  for (; n > 0; --n, ++a, ++b) {
    int ca = FoldAscii(*a);
    int cb = FoldAscii(*b);
    if (ca != cb)
      return ca - cb;
    if (ca == 0)
      return 0;
  }
  return 0;
}

bool StrEndsWith(const char *text, const char *suffix) {
  if (suffix == nullptr || *suffix == 0)
    return true;
  if (text == nullptr || *text == 0)
    return false;
  size_t textLength = strlen(text);
  size_t suffixLength = strlen(suffix);
  return textLength >= suffixLength &&
         memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

char *StrDup(const char *text) {
  if (text == nullptr)
    return nullptr;
  size_t size = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(size));
  if (copy)
    memcpy(copy, text, size);
  return copy;
}
