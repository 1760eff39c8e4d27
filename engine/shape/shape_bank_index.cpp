#include "engine/shape/shape_bank_index.h"

#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "core/containers/map_string_to_class.h"
#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"

namespace {

uint32_t HashName(const RefString &name) { return HashTextExact(name.Data()); }

} // namespace

uint8_t ShapeBankIndex::Tag(const void *name, uint32_t flags) {
  const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(name)) ^ (uint64_t(flags) << 7);
  return uint8_t((bits * 0x9e3779b97f4a7c15ull) >> 56);
}

void ShapeBankIndex::SetBucketCount(int32_t size) {
  _bucketCount = size;
  _reciprocal = size > 0 ? ~uint64_t(0) / uint64_t(size) + 1 : 0;
}

int32_t ShapeBankIndex::BucketOf(uint32_t hash) const {
  // hash % bucket count, worked out from the stored reciprocal.
  const uint64_t low = _reciprocal * hash;
  return int32_t((static_cast<unsigned __int128>(low) * uint32_t(_bucketCount)) >> 64);
}

void ShapeBankIndex::Reset(int32_t size) {
  _buckets.Clear();
  SetBucketCount(size);
  _count = 0;
}

void ShapeBankIndex::ReadKey(Entry &entry) {
  const LODShapeWithShadow *shape = entry.link.GetLink();
  if (shape == nullptr) {
    DebugLog("Null shape in the hash table");
    entry.name = nullptr;
    entry.flags = 0;
    entry.hash = 0;
    return;
  }
  entry.name = shape->GetName().GetBlock();
  entry.flags = shape->BankFlags();
  entry.hash = HashName(shape->GetName());
}

bool ShapeBankIndex::Matches(const Entry &entry, const void *name, uint32_t flags) {
  // A dead model's key is (empty, 0), which no live key with a name equals.
  if (entry.name != name || entry.flags != flags)
    return false;
  if (entry.link.GetLink() == nullptr) {
    DebugLog("Null shape in the hash table");
    return false;
  }
  return true;
}

ShapeBankIndex::Slot ShapeBankIndex::FindKey(uint32_t hash, const void *name,
                                             uint32_t flags) const {
  Slot slot;
  if (_count <= 0 || _buckets.Size() == 0)
    return slot;
  const int32_t b = BucketOf(hash);
  const Bucket &bucket = _buckets[b];
  const uint8_t tag = Tag(name, flags);
  const int32_t n = bucket.entries.Size();
  const __m128i wanted = _mm_set1_epi8(char(tag));
  for (int32_t base = 0; base < n; base += 16) {
    const uint8_t *tags = base == 0 ? bucket.headTags : bucket.moreTags.Data() + (base - 16);
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tags));
    uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(group, wanted)));
    if (n - base < 16)
      hits &= (1u << (n - base)) - 1;
    while (hits != 0) {
      const int32_t i = base + __builtin_ctz(hits);
      hits &= hits - 1;
      if (Matches(bucket.entries[i], name, flags)) {
        slot.bucket = b;
        slot.index = i;
        return slot;
      }
    }
  }
  return slot;
}

ShapeBankIndex::Slot ShapeBankIndex::Find(const RefString &name, uint32_t flags) const {
  if (_count <= 0)
    return Slot();
  return FindKey(HashName(name), name.GetBlock(), flags);
}

void ShapeBankIndex::CollectModels(AutoArray<LODShapeWithShadow *> &out) const {
  for (const Bucket &bucket : _buckets)
    for (const Entry &entry : bucket.entries)
      if (LODShapeWithShadow *shape = entry.link.GetLink())
        out.Add(shape);
}

LODShapeWithShadow *ShapeBankIndex::Get(const Slot &slot) const {
  if (slot.IsNone() || slot.bucket >= _buckets.Size())
    return nullptr;
  const Bucket &bucket = _buckets[slot.bucket];
  if (slot.index < 0 || slot.index >= bucket.entries.Size())
    return nullptr;
  return bucket.entries[slot.index].link.GetLink();
}

void ShapeBankIndex::AppendTo(Bucket &bucket, Entry &&entry) {
  // A bucket's storage doubles: the next power of two that holds the new link.
  const int32_t index = bucket.entries.Size();
  if (index + 1 > bucket.entries.Capacity()) {
    int32_t capacity = 1;
    while (capacity < index + 1)
      capacity *= 2;
    bucket.entries.Realloc(capacity);
  }
  if (index >= Bucket::HeadTags) {
    // Tags beyond the head in whole groups of sixteen, read sixteen at a time.
    const int32_t more = index + 1 - Bucket::HeadTags;
    if (more > bucket.moreTags.Capacity())
      bucket.moreTags.Realloc((more + 15) & ~15);
    bucket.moreTags.Add(0);
  }
  bucket.TagAt(index) = Tag(entry.name, entry.flags);
  bucket.entries.Add(std::move(entry));
}

int32_t ShapeBankIndex::Add(LODShapeWithShadow *shape) {
  if (shape == nullptr)
    return -1;
  if (_buckets.Size() == 0 && _bucketCount <= 0)
    return -1;
  Entry entry;
  entry.link = shape;
  ReadKey(entry);

  const Slot present = FindKey(entry.hash, entry.name, entry.flags);
  if (!present.IsNone()) {
    _buckets[present.bucket].entries[present.index] = std::move(entry);
    return present.bucket;
  }

  const int64_t newCount = int64_t(_count) + 1;
  if (int64_t(_bucketCount) * LinksPerBucket < newCount) {
    int64_t size = _bucketCount;
    while (size * LinksPerBucket < newCount)
      size = size * 2 + 1;
    Rebuild(int32_t(size));
  }
  if (_buckets.Size() == 0)
    _buckets.Resize(_bucketCount);
  const int32_t b = BucketOf(entry.hash);
  AppendTo(_buckets[b], std::move(entry));
  _count++;
  return b;
}

bool ShapeBankIndex::Remove(const RefString &name, uint32_t flags) {
  const Slot slot = Find(name, flags);
  if (slot.IsNone())
    return false;
  Bucket &bucket = _buckets[slot.bucket];
  const int32_t last = bucket.entries.Size() - 1;
  for (int32_t i = slot.index; i < last; i++)
    bucket.TagAt(i) = bucket.TagAt(i + 1);
  if (last >= Bucket::HeadTags)
    bucket.moreTags.DeleteLast();
  bucket.entries.Delete(slot.index);
  _count--;
  return true;
}

void ShapeBankIndex::Rebuild(int32_t size) {
  if (size <= 0)
    return;
  AutoArray<Bucket> buckets;
  buckets.Resize(size);
  SetBucketCount(size);
  for (int32_t b = 0; b < _buckets.Size(); b++) {
    AutoArray<Entry> &old = _buckets[b].entries;
    for (int32_t i = 0; i < old.Size(); i++) {
      Entry &entry = old[i];
      ReadKey(entry);
      AppendTo(buckets[BucketOf(entry.hash)], std::move(entry));
    }
  }
  _buckets.Move(buckets);
}

void ShapeBankIndex::Shrink() {
  const int32_t wanted = _count / LinksPerBucket + 1;
  int32_t power = 1;
  while (power < wanted)
    power *= 2;
  int32_t size = power - 1;
  if (size < InitialBucketCount)
    size = InitialBucketCount;
  if (size < _bucketCount)
    Rebuild(size);
}

int32_t ShapeBankIndex::BucketSize(int32_t bucket) const {
  return bucket >= 0 && bucket < _buckets.Size() ? _buckets[bucket].entries.Size() : 0;
}

int32_t ShapeBankIndex::BucketCapacity(int32_t bucket) const {
  return bucket >= 0 && bucket < _buckets.Size() ? _buckets[bucket].entries.Capacity() : 0;
}
