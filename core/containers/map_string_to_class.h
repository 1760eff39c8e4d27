// `MapStringToClass`: a chained hash table keyed by text. Items are stored whole in per-bucket
// growable arrays; the table starts at 15 buckets and rehashes into about twice as many when
// the average bucket would pass 16 items. No lock: one thread at a time, or the owner guards it.
// Also `NextPrimeSize`, the prime capacities of the open-addressing tables elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

// h = h * 33 + byte over the text (bytes 0-255), wrapping; null and "" give 0.
uint32_t HashTextExact(const char *text);
// The same over the first `length` bytes of a text whose length is known.
uint32_t HashTextExact(const char *text, size_t length);
// The same with A-Z folded to a-z first.
uint32_t HashTextFolded(const char *text);
// strcmp, a null text reading as "".
int CompareTextExact(const char *a, const char *b);
// StrCmpI, a null text reading as "".
int CompareTextFolded(const char *a, const char *b);

// The smallest entry of the prime table (5, 13, 31, ... 66507787) not below n; 0 above the
// largest.
uint32_t NextPrimeSize(uint32_t n);

// Key hashing and comparison without regard to ASCII letter case.
struct MapKeyFolded {
  static uint32_t HashKey(const char *key) { return HashTextFolded(key); }
  static int CmpKey(const char *a, const char *b) { return CompareTextFolded(a, b); }
};
// Byte-wise hashing and exact comparison.
struct MapKeyExact {
  static uint32_t HashKey(const char *key) { return HashTextExact(key); }
  static int CmpKey(const char *a, const char *b) { return CompareTextExact(a, b); }
};

// Traits of items that give their key with `GetKey()`; letter case folded.
template <class Type> struct MapClassTraits : MapKeyFolded {
  static const char *GetKey(const Type &item) { return item.GetKey(); }
};
// Traits of items that give their key with `GetKey()`; exact keys.
template <class Type> struct MapClassTraitsExact : MapKeyExact {
  static const char *GetKey(const Type &item) { return item.GetKey(); }
};
// Traits of `RefString` items keyed by their own text.
template <class KeyRules = MapKeyExact> struct RefStringMapTraits : KeyRules {
  static const char *GetKey(const RefString &item) { return item.Data(); }
};

// Traits give GetKey(item) -> const char *, HashKey(key) -> uint32_t and CmpKey(a, b) -> int
// (0 when equal). The bucket container is an `AutoArray` of items or another array with its
// operations; `Allocator` provides the storage of the bucket array.
template <class Traits> constexpr int32_t MapItemsPerBucket() {
  if constexpr (requires { Traits::ItemsPerBucket; })
    return Traits::ItemsPerBucket;
  else
    return 16;
}

// Traits may also give StoredHash(item) -> uint32_t, the HashKey of the item's key kept in the
// item: lookups then compare keys only of items with the same hash, and rehashing reads no key.
template <class Traits, class Type> constexpr bool MapHasStoredHash = requires(const Type &item) {
  Traits::StoredHash(item);
};

template <class Type, class Container = AutoArray<Type>, class Traits = MapClassTraits<Type>,
          class Allocator = MemAllocD>
class MapStringToClass : private Allocator {
public:
  static constexpr int32_t DefaultBucketCount = 15;
  // The average number of items per bucket above which the table grows: 16, or what the
  // traits ask for (hot lookup tables whose iteration order nobody keeps ask for fewer).
  static constexpr int32_t ItemsPerBucket = MapItemsPerBucket<Traits>();

  MapStringToClass() = default;
  MapStringToClass(const MapStringToClass &other) { Copy(other); }
  MapStringToClass &operator=(const MapStringToClass &other) {
    Copy(other);
    return *this;
  }
  ~MapStringToClass() { Clear(); }

  // The item that lookups answer when nothing matches; compare addresses with it.
  static const Type &NullItem() {
    static const Type nullItem{};
    return nullItem;
  }
  static bool IsNull(const Type &item) { return &item == &NullItem(); }

  // The bucket index of a key for n buckets; n <= 0 means the table's bucket count.
  int32_t CalculateHashValue(const char *key, int32_t n = 0) const {
    if (n <= 0)
      n = _bucketCount;
    if (n <= 0)
      return 0;
    return int32_t(Traits::HashKey(key) % uint32_t(n));
  }

  // The first item whose key equals the text under the traits, else `NullItem()`.
  const Type &Get(const char *key) const {
    const Type *item = Find(key);
    return item ? *item : NullItem();
  }
  // The stored item with the key, or null; for changing an item's value in place (not its key).
  Type *Find(const char *key) {
    return const_cast<Type *>(static_cast<const MapStringToClass *>(this)->Find(key));
  }
  const Type *Find(const char *key) const;
  // Find with hash = Traits::HashKey(key) worked out by the caller, who looks the same key up
  // in several tables.
  const Type *FindHashed(const char *key, uint32_t hash) const;
  Type *FindHashed(const char *key, uint32_t hash) {
    return const_cast<Type *>(static_cast<const MapStringToClass *>(this)->FindHashed(key, hash));
  }

  // Stores a copy of the item, or assigns it over the item with the same key (the stored key
  // text takes the new item's letter case). Returns the bucket index, or -1 when the bucket
  // count is not positive.
  int32_t Add(const Type &item);
  // Add for an item whose key the caller knows to be absent, with hash = Traits::HashKey(key).
  int32_t AddAbsent(const Type &item, uint32_t hash);
  // Removes the item with the key; false when there is none. Removing the last item frees the
  // bucket array and restores 15 buckets.
  bool Remove(const char *key);
  // Removes the first item of the key's bucket (hash = Traits::HashKey(key)) that pred accepts;
  // false when there is none. Removing the last item resets the table as Remove does.
  template <class Pred> bool RemoveFirstIf(uint32_t hash, Pred pred);
  // Destroys every item and frees the bucket array; with reset the bucket count returns to 15.
  void Clear(bool reset = false);
  // Removes every item but keeps the buckets and their storage for the items to come: the
  // table then fills as a cleared one of the same bucket count would.
  void Empty() {
    if (_buckets)
      for (int32_t i = 0, left = _itemCount; left > 0 && i < _bucketCount; ++i)
        if (int32_t n = _buckets[i].Size(); n > 0) {
          _buckets[i].Resize(0);
          left -= n;
        }
    _itemCount = 0;
  }
  // Clears with reset, then sets the bucket count used from the next insertion on.
  void Reset(int32_t n) {
    Clear(true);
    _bucketCount = n;
  }
  // Redistributes the items into n buckets; n <= 0 is refused while the table holds items.
  void Rehash(int32_t n);
  // Calls func(Type *item, MapStringToClass *table, void *context) for every item, bucket by
  // bucket in index order, each bucket in arrival order.
  template <class Func> void ForEach(Func func, void *context = nullptr);
  // Makes this table an item-by-item copy of the other.
  void Copy(const MapStringToClass &other);

  int32_t ItemCount() const { return _itemCount; }
  int32_t BucketCount() const { return _bucketCount; }
  bool HasBuckets() const { return _buckets != nullptr; }
  // Bucket i (requires HasBuckets() and 0 <= i < BucketCount()).
  const Container &Bucket(int32_t i) const { return _buckets[i]; }

private:
  Container *AllocateBuckets(int32_t n) {
    int32_t capacity = 0;
    auto *buckets =
        static_cast<Container *>(Allocator::AllocateStorage(n, sizeof(Container), capacity));
    for (int32_t i = 0; i < n; ++i)
      ::new (static_cast<void *>(buckets + i)) Container();
    return buckets;
  }
  void FreeBuckets(Container *buckets, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      buckets[i].~Container();
    Allocator::FreeStorage(buckets);
  }
  // Room for one more item: an empty bucket gets capacity 1, a full one doubles.
  static void MakeRoom(Container &bucket) {
    int32_t needed = bucket.Size() + 1;
    if (needed <= bucket.Capacity())
      return;
    int32_t capacity = bucket.Capacity() < 1 ? 1 : bucket.Capacity();
    while (capacity < needed)
      capacity *= 2;
    bucket.Realloc(capacity);
  }

  // Whether the item has the key (hash = Traits::HashKey(key)).
  static bool Matches(const Type &item, const char *key, uint32_t hash) {
    if constexpr (MapHasStoredHash<Traits, Type>)
      if (Traits::StoredHash(item) != hash)
        return false;
    (void)hash;
    return Traits::CmpKey(Traits::GetKey(item), key) == 0;
  }
  static uint32_t ItemHash(const Type &item) {
    if constexpr (MapHasStoredHash<Traits, Type>)
      return Traits::StoredHash(item);
    else
      return Traits::HashKey(Traits::GetKey(item));
  }

  Container *_buckets = nullptr;
  int32_t _bucketCount = DefaultBucketCount;
  int32_t _itemCount = 0;
};

template <class Type, class Container, class Traits, class Allocator>
const Type *MapStringToClass<Type, Container, Traits, Allocator>::Find(const char *key) const {
  if constexpr (MapHasStoredHash<Traits, Type>) {
    return FindHashed(key, Traits::HashKey(key));
  } else {
    if (_itemCount <= 0 || !_buckets)
      return nullptr;
    const Container &bucket = _buckets[CalculateHashValue(key)];
    for (int32_t i = 0; i < bucket.Size(); ++i)
      if (Traits::CmpKey(Traits::GetKey(bucket[i]), key) == 0)
        return &bucket[i];
    return nullptr;
  }
}

template <class Type, class Container, class Traits, class Allocator>
const Type *MapStringToClass<Type, Container, Traits, Allocator>::FindHashed(const char *key,
                                                                             uint32_t hash) const {
  if (_itemCount <= 0 || !_buckets || _bucketCount <= 0)
    return nullptr;
  const Container &bucket = _buckets[hash % uint32_t(_bucketCount)];
  for (int32_t i = 0; i < bucket.Size(); ++i)
    if (Matches(bucket[i], key, hash))
      return &bucket[i];
  return nullptr;
}

template <class Type, class Container, class Traits, class Allocator>
int32_t MapStringToClass<Type, Container, Traits, Allocator>::Add(const Type &item) {
  const char *key = Traits::GetKey(item);
  if (Type *found = Find(key)) {
    *found = item;
    return CalculateHashValue(key);
  }
  return AddAbsent(item, Traits::HashKey(key));
}

template <class Type, class Container, class Traits, class Allocator>
int32_t MapStringToClass<Type, Container, Traits, Allocator>::AddAbsent(const Type &item,
                                                                        uint32_t hash) {
  if (_bucketCount <= 0)
    return -1;
  int64_t wanted = int64_t(_itemCount) + 1;
  if (int64_t(_bucketCount) * ItemsPerBucket < wanted) {
    int64_t m = int64_t(_bucketCount) + 1;
    do
      m *= 2;
    while ((m - 1) * ItemsPerBucket < wanted);
    Rehash(m - 1 > INT32_MAX ? INT32_MAX : int32_t(m - 1));
  }
  if (!_buckets)
    _buckets = AllocateBuckets(_bucketCount);
  const int32_t index = int32_t(hash % uint32_t(_bucketCount));
  Container &bucket = _buckets[index];
  MakeRoom(bucket);
  bucket.Add(item);
  ++_itemCount;
  return index;
}

template <class Type, class Container, class Traits, class Allocator>
bool MapStringToClass<Type, Container, Traits, Allocator>::Remove(const char *key) {
  if (_itemCount <= 0 || !_buckets)
    return false;
  Container &bucket = _buckets[CalculateHashValue(key)];
  for (int32_t i = 0; i < bucket.Size(); ++i) {
    if (Traits::CmpKey(Traits::GetKey(bucket[i]), key) == 0) {
      bucket.Delete(i);
      if (--_itemCount == 0)
        Clear(true);
      return true;
    }
  }
  return false;
}

template <class Type, class Container, class Traits, class Allocator>
template <class Pred>
bool MapStringToClass<Type, Container, Traits, Allocator>::RemoveFirstIf(uint32_t hash, Pred pred) {
  if (_itemCount <= 0 || !_buckets || _bucketCount <= 0)
    return false;
  Container &bucket = _buckets[hash % uint32_t(_bucketCount)];
  for (int32_t i = 0; i < bucket.Size(); ++i) {
    if (pred(bucket[i])) {
      bucket.Delete(i);
      if (--_itemCount == 0)
        Clear(true);
      return true;
    }
  }
  return false;
}

template <class Type, class Container, class Traits, class Allocator>
void MapStringToClass<Type, Container, Traits, Allocator>::Clear(bool reset) {
  if (_buckets)
    FreeBuckets(_buckets, _bucketCount);
  _buckets = nullptr;
  _itemCount = 0;
  if (reset)
    _bucketCount = DefaultBucketCount;
}

template <class Type, class Container, class Traits, class Allocator>
void MapStringToClass<Type, Container, Traits, Allocator>::Rehash(int32_t n) {
  if (!_buckets) {
    _bucketCount = n;
    return;
  }
  if (n <= 0) {
    // The items would have nowhere to go.
    if (_itemCount > 0)
      return;
    Clear(false);
    _bucketCount = n;
    return;
  }
  Container *buckets = AllocateBuckets(n);
  for (int32_t b = 0; b < _bucketCount; ++b) {
    const Container &old = _buckets[b];
    for (int32_t i = 0; i < old.Size(); ++i) {
      Container &bucket = buckets[int32_t(ItemHash(old[i]) % uint32_t(n))];
      MakeRoom(bucket);
      bucket.Add(old[i]);
    }
  }
  FreeBuckets(_buckets, _bucketCount);
  _buckets = buckets;
  _bucketCount = n;
}

template <class Type, class Container, class Traits, class Allocator>
template <class Func>
void MapStringToClass<Type, Container, Traits, Allocator>::ForEach(Func func, void *context) {
  if (!_buckets)
    return;
  for (int32_t b = 0; b < _bucketCount; ++b) {
    Container &bucket = _buckets[b];
    for (int32_t i = 0; i < bucket.Size(); ++i)
      func(&bucket[i], this, context);
  }
}

template <class Type, class Container, class Traits, class Allocator>
void MapStringToClass<Type, Container, Traits, Allocator>::Copy(const MapStringToClass &other) {
  if (&other == this)
    return;
  Clear(true);
  _bucketCount = other._bucketCount;
  _itemCount = other._itemCount;
  if (!other._buckets)
    return;
  _buckets = AllocateBuckets(_bucketCount);
  for (int32_t b = 0; b < _bucketCount; ++b)
    _buckets[b].Copy(other._buckets[b].Data(), other._buckets[b].Size());
}
