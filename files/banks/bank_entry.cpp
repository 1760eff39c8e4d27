#include "files/banks/bank_entry.h"

#include <cstring>
#include <new>

#include "core/containers/map_string_to_class.h"
#include "core/memory/mem_functions.h"
#include "files/streams/input_stream.h"

namespace {

// Reads a zero-terminated text of at most `BankMaxNameLength` bytes into `buffer`; the bytes
// beyond the limit stay in the stream only for names (`consumeRest` false). Answers the length;
// `ended` is set when the stream ended before the zero byte.
int32_t ReadText(QIStream &in, char *buffer, bool consumeRest, bool &ended) {
  ended = false;
  int32_t length = 0;
  for (;;) {
    if (length == BankMaxNameLength) {
      if (!consumeRest)
        break;
      // Strings keep 1023 characters; the rest up to the zero byte is skipped.
      int c;
      while ((c = in.Get()) > 0) {
      }
      ended = c < 0;
      break;
    }
    int c = in.Get();
    if (c < 0) {
      ended = true;
      break;
    }
    if (c == 0)
      break;
    buffer[length++] = char(c);
  }
  buffer[length] = 0;
  return length;
}

} // namespace

bool ReadHeaderEntry(BankEntry &entry, QIStream &in, bool *truncated) {
  char name[BankMaxNameLength + 1];
  bool ended = false;
  const int32_t start = in.TellG();
  int32_t length = ReadText(in, name, false, ended);
  if (ended && length == 0 && in.TellG() == start) {
    entry.name = RefString();
    entry.method = 0;
    entry.unpackedSize = 0;
    entry.offset = 0;
    entry.timeStamp = 0;
    entry.dataSize = 0;
    entry.patched = false;
    return false;
  }
  for (char *c = name; *c; ++c) {
    if (*c >= 'A' && *c <= 'Z')
      *c = char(*c - 'A' + 'a');
    else if (*c == '/')
      *c = '\\';
  }
  entry.name = RefString(name, length);
  entry.patched = false;
  uint8_t bytes[20];
  bool complete = !ended && in.Read(bytes, 20) == 20;
  uint32_t *words[5] = {&entry.method, &entry.unpackedSize, &entry.offset, &entry.timeStamp,
                        &entry.dataSize};
  for (int i = 0; i < 5; ++i)
    *words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
  if (truncated != nullptr && !complete)
    *truncated = true;
  return entry.name.IsNull() && entry.method == BankMethodVersion && entry.timeStamp == 0 &&
         entry.dataSize == 0;
}

RefString ReadHeaderString(QIStream &in, bool *truncated) {
  char text[BankMaxNameLength + 1];
  bool ended = false;
  int32_t length = ReadText(in, text, true, ended);
  if (ended && truncated != nullptr)
    *truncated = true;
  return RefString(text, length);
}

RefString NormalizeEntryName(const RefString &name) {
  const char *text = name.Data();
  if (std::strchr(text, '/') == nullptr)
    return name;
  RefString copy(text, name.GetLength());
  for (char *c = const_cast<char *>(copy.Data()); *c; ++c)
    if (*c == '/')
      *c = '\\';
  return copy;
}

// BankEntryTable

namespace {

inline int32_t BucketIndex(uint32_t hash, int32_t buckets) {
  return int32_t(hash % uint32_t(buckets));
}

} // namespace

bool BankEntryTable::Grow(Bucket &bucket, int32_t capacity) {
  if (capacity > INT32_MAX / int32_t(sizeof(Item)))
    return false;
  void *block = MainAllocator->Allocate(capacity * int32_t(sizeof(Item)));
  if (block == nullptr)
    return false;
  auto *items = static_cast<Item *>(block);
  // Entries move by a plain copy of their bytes (their names are single pointers).
  if (bucket.count > 0)
    std::memcpy(static_cast<void *>(items), static_cast<const void *>(bucket.items),
                size_t(bucket.count) * sizeof(Item));
  MainAllocator->Free(bucket.items);
  bucket.items = items;
  bucket.capacity = capacity;
  return true;
}

bool BankEntryTable::Rehash(int32_t buckets) {
  if (_buckets == nullptr) {
    _bucketCount = buckets;
    return true;
  }
  if (buckets > INT32_MAX / int32_t(sizeof(Bucket)))
    return false;
  auto *fresh = static_cast<Bucket *>(MainAllocator->Allocate(buckets * int32_t(sizeof(Bucket))));
  if (fresh == nullptr)
    return false;
  std::memset(static_cast<void *>(fresh), 0, size_t(buckets) * sizeof(Bucket));
  for (int32_t b = 0; b < _bucketCount; ++b) {
    Bucket &old = _buckets[b];
    for (int32_t i = 0; i < old.count; ++i) {
      Bucket &bucket = fresh[BucketIndex(old.items[i].hash, buckets)];
      if (bucket.count == bucket.capacity &&
          !Grow(bucket, bucket.capacity < 1 ? 1 : bucket.capacity * 2)) {
        // The items were only copied: the old table stays whole.
        for (int32_t f = 0; f < buckets; ++f)
          MainAllocator->Free(fresh[f].items);
        MainAllocator->Free(fresh);
        return false;
      }
      std::memcpy(static_cast<void *>(bucket.items + bucket.count),
                  static_cast<const void *>(old.items + i), sizeof(Item));
      ++bucket.count;
    }
  }
  for (int32_t b = 0; b < _bucketCount; ++b)
    MainAllocator->Free(_buckets[b].items);
  MainAllocator->Free(_buckets);
  _buckets = fresh;
  _bucketCount = buckets;
  return true;
}

bool BankEntryTable::Reserve(int32_t count) {
  if (int64_t(_bucketCount) * ItemsPerBucket >= int64_t(count))
    return true;
  int64_t buckets = int64_t(_bucketCount) + 1;
  do
    buckets *= 2;
  while ((buckets - 1) * ItemsPerBucket < int64_t(count));
  if (buckets - 1 > INT32_MAX)
    return false;
  return Rehash(int32_t(buckets - 1));
}

bool BankEntryTable::Insert(const BankEntry &entry) {
  const uint32_t hash = HashTextExact(entry.name.Data());
  if (_buckets != nullptr) {
    Bucket &bucket = _buckets[BucketIndex(hash, _bucketCount)];
    for (int32_t i = 0; i < bucket.count; ++i) {
      Item &item = bucket.items[i];
      if (item.hash != hash || std::strcmp(item.entry.name.Data(), entry.name.Data()) != 0)
        continue;
      item.entry.method = entry.method;
      item.entry.unpackedSize = entry.unpackedSize;
      item.entry.offset = entry.offset;
      item.entry.timeStamp = entry.timeStamp;
      item.entry.dataSize = entry.dataSize;
      item.entry.patched = entry.patched;
      return true;
    }
  }
  if (!Reserve(_itemCount + 1))
    return false;
  if (_buckets == nullptr) {
    auto *buckets =
        static_cast<Bucket *>(MainAllocator->Allocate(_bucketCount * int32_t(sizeof(Bucket))));
    if (buckets == nullptr)
      return false;
    std::memset(static_cast<void *>(buckets), 0, size_t(_bucketCount) * sizeof(Bucket));
    _buckets = buckets;
  }
  Bucket &bucket = _buckets[BucketIndex(hash, _bucketCount)];
  if (bucket.count == bucket.capacity &&
      !Grow(bucket, bucket.capacity < 1 ? 1 : bucket.capacity * 2))
    return false;
  Item *item = bucket.items + bucket.count;
  ::new (static_cast<void *>(&item->entry)) BankEntry(entry);
  item->hash = hash;
  ++bucket.count;
  ++_itemCount;
  return true;
}

const BankEntry *BankEntryTable::Find(const char *name) const {
  if (_buckets == nullptr || _itemCount == 0)
    return nullptr;
  const uint32_t hash = HashTextExact(name);
  const Bucket &bucket = _buckets[BucketIndex(hash, _bucketCount)];
  for (int32_t i = 0; i < bucket.count; ++i)
    if (bucket.items[i].hash == hash && std::strcmp(bucket.items[i].entry.name.Data(), name) == 0)
      return &bucket.items[i].entry;
  return nullptr;
}

void BankEntryTable::Reset() {
  if (_buckets != nullptr) {
    for (int32_t b = 0; b < _bucketCount; ++b) {
      for (int32_t i = 0; i < _buckets[b].count; ++i)
        _buckets[b].items[i].entry.~BankEntry();
      MainAllocator->Free(_buckets[b].items);
    }
    MainAllocator->Free(_buckets);
  }
  _buckets = nullptr;
  _bucketCount = DefaultBucketCount;
  _itemCount = 0;
}

void BankEntryTable::Trim() {
  if (_buckets == nullptr)
    return;
  for (int32_t b = 0; b < _bucketCount; ++b) {
    Bucket &bucket = _buckets[b];
    if (bucket.count == bucket.capacity)
      continue;
    if (bucket.count == 0) {
      MainAllocator->Free(bucket.items);
      bucket.items = nullptr;
      bucket.capacity = 0;
      continue;
    }
    // Shrinking is optional: a failed allocation keeps the larger storage.
    Grow(bucket, bucket.count);
  }
}

void BankEntryTable::AddToOffsets(uint32_t amount) {
  if (_buckets == nullptr)
    return;
  for (int32_t b = 0; b < _bucketCount; ++b)
    for (int32_t i = 0; i < _buckets[b].count; ++i)
      _buckets[b].items[i].entry.offset += amount;
}
