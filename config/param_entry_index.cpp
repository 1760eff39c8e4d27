#include "config/param_entry_index.h"

#include <new>

#include "config/param_class.h"
#include "core/containers/map_string_to_class.h"

namespace {

// Room for one more pair: an empty bucket gets capacity 1, a full one doubles.
template <class Bucket> void MakeRoom(Bucket &bucket) {
  if (bucket.Size() < bucket.Capacity())
    return;
  bucket.Realloc(bucket.Capacity() < 1 ? 1 : bucket.Capacity() * 2);
}

} // namespace

ParamEntryIndex::ParamEntryIndex(const ParamClass &owner) {
  const int32_t n = owner.LocalEntryCount();
  _bucketCount = GrownBucketCount(n);
  for (int32_t i = 0; i < n; ++i)
    Add(owner.LocalEntry(i)->GetName(), i);
  if (_buckets)
    for (int32_t b = 0; b < _bucketCount; ++b)
      _buckets[b].Realloc(_buckets[b].Size());
}

ParamEntryIndex::~ParamEntryIndex() { Clear(); }

int32_t ParamEntryIndex::BucketOf(const char *name, int32_t n) {
  return n > 0 ? int32_t(HashTextFolded(name) % uint32_t(n)) : 0;
}

int32_t ParamEntryIndex::GrownBucketCount(int32_t n) const {
  if (int64_t(_bucketCount) * ItemsPerBucket >= n)
    return _bucketCount;
  int64_t b = int64_t(_bucketCount) + 1;
  while ((2 * b - 1) * ItemsPerBucket < n)
    b *= 2;
  return int32_t(2 * b - 1);
}

ParamEntryIndex::Pair *ParamEntryIndex::FindPair(const char *name, uint32_t hash) const {
  if (!_buckets)
    return nullptr;
  Bucket &bucket = _buckets[hash % uint32_t(_bucketCount)];
  for (Pair &pair : bucket)
    if (pair.hash == hash && CompareTextFolded(pair.name.Data(), name) == 0)
      return &pair;
  return nullptr;
}

int32_t ParamEntryIndex::Find(const char *name) const {
  const Pair *pair = FindPair(name, HashTextFolded(name));
  return pair ? pair->index : -1;
}

void ParamEntryIndex::Add(const SharedString &name, int32_t index) {
  const uint32_t hash = HashTextFolded(name.Data());
  if (Pair *pair = FindPair(name.Data(), hash)) {
    pair->name = name;
    pair->index = index;
    return;
  }
  const int32_t wanted = GrownBucketCount(_itemCount + 1);
  if (wanted != _bucketCount)
    Rebuild(wanted);
  if (!_buckets) {
    _buckets = static_cast<Bucket *>(::operator new(sizeof(Bucket) * size_t(_bucketCount)));
    for (int32_t b = 0; b < _bucketCount; ++b)
      ::new (static_cast<void *>(_buckets + b)) Bucket();
  }
  Bucket &bucket = _buckets[hash % uint32_t(_bucketCount)];
  MakeRoom(bucket);
  bucket.Add(Pair{name, hash, index});
  ++_itemCount;
}

bool ParamEntryIndex::Remove(const char *name) {
  const uint32_t hash = HashTextFolded(name);
  if (!_buckets)
    return false;
  Bucket &bucket = _buckets[hash % uint32_t(_bucketCount)];
  for (int32_t i = 0; i < bucket.Size(); ++i) {
    if (bucket[i].hash == hash && CompareTextFolded(bucket[i].name.Data(), name) == 0) {
      const int32_t removed = bucket[i].index;
      bucket.Delete(i);
      if (--_itemCount == 0)
        Clear();
      else
        EntryRemoved(removed);
      return true;
    }
  }
  return false;
}

void ParamEntryIndex::EntryRemoved(int32_t index) {
  if (!_buckets)
    return;
  for (int32_t b = 0; b < _bucketCount; ++b)
    for (Pair &pair : _buckets[b])
      if (pair.index > index)
        --pair.index;
}

void ParamEntryIndex::Rebuild(int32_t bucketCount) {
  if (!_buckets) {
    _bucketCount = bucketCount;
    return;
  }
  auto *buckets = static_cast<Bucket *>(::operator new(sizeof(Bucket) * size_t(bucketCount)));
  for (int32_t b = 0; b < bucketCount; ++b)
    ::new (static_cast<void *>(buckets + b)) Bucket();
  for (int32_t b = 0; b < _bucketCount; ++b) {
    for (Pair &pair : _buckets[b]) {
      Bucket &bucket = buckets[pair.hash % uint32_t(bucketCount)];
      MakeRoom(bucket);
      bucket.Add(pair);
    }
  }
  Clear();
  _buckets = buckets;
  _bucketCount = bucketCount;
  // Clear forgot the pairs it did not own any more; count them again.
  for (int32_t b = 0; b < _bucketCount; ++b)
    _itemCount += _buckets[b].Size();
}

void ParamEntryIndex::Clear() {
  if (_buckets) {
    for (int32_t b = 0; b < _bucketCount; ++b)
      _buckets[b].~Bucket();
    ::operator delete(_buckets);
  }
  _buckets = nullptr;
  _bucketCount = DefaultBucketCount;
  _itemCount = 0;
}
