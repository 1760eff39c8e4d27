// The shape bank's index of loaded models: an open hash table of weak links to models, keyed by
// the model's interned name (compared by identity) and its load flags, hashed by the name's
// bytes only. Buckets keep insertion order; the table grows by 2s + 1 when it would average
// more than 16 links per bucket and shrinks on request. A link whose model died reads as the
// key (empty, 0) and never matches. One thread (the bank's).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "core/containers/ref_string.h"

class LODShapeWithShadow;

class ShapeBankIndex {
public:
  static constexpr int32_t InitialBucketCount = 15;
  static constexpr int32_t LinksPerBucket = 16;

  // Where a link lies: bucket and position in it; bucket -1 is "none".
  struct Slot {
    int32_t bucket = -1;
    int32_t index = -1;
    bool IsNone() const { return bucket < 0; }
  };

  ShapeBankIndex() = default;
  ShapeBankIndex(const ShapeBankIndex &) = delete;
  ShapeBankIndex &operator=(const ShapeBankIndex &) = delete;
  ~ShapeBankIndex() = default;

  // Releases every link and the bucket array; the bucket count becomes size.
  void Reset(int32_t size);
  // The slot of the link keyed (name, flags), searched in insertion order; none when the table
  // is empty or nothing matches. Every dead link met reports "Null shape in the hash table".
  Slot Find(const RefString &name, uint32_t flags) const;
  // Find for a name given by its interned block and its HashTextExact (the bank's hit path,
  // which hashes while it lower-cases).
  Slot FindHashed(uint32_t hash, const void *name, uint32_t flags) const {
    return _count <= 0 ? Slot() : FindKey(hash, name, flags);
  }
  // The model a slot holds (null for none and for a dead link).
  LODShapeWithShadow *Get(const Slot &slot) const;
  // A link with the same key gives its slot to the new one; otherwise the table grows when
  // needed and the link is appended to its bucket. The bucket, or -1 for a table without
  // buckets whose bucket count is 0 or less, and for a null model.
  int32_t Add(LODShapeWithShadow *shape);
  // Removes the link keyed (name, flags); false when there is none.
  bool Remove(const RefString &name, uint32_t flags);
  // Moves every link into a new bucket array of that size, rehashed by its model's key.
  void Rebuild(int32_t size);
  // Rebuilds with the smallest 2^k - 1 (at least 15) that holds count / 16 + 1, when that is
  // below the present bucket count.
  void Shrink();
  // Appends every live model of the table to out, bucket by bucket in insertion order.
  void CollectModels(AutoArray<LODShapeWithShadow *> &out) const;

  int32_t BucketCount() const { return _bucketCount; }
  int32_t Size() const { return _count; }
  // The number of links in a bucket (0 before the bucket array exists).
  int32_t BucketSize(int32_t bucket) const;
  // The capacity of a bucket's own array.
  int32_t BucketCapacity(int32_t bucket) const;

private:
  // A link with the key it was entered under, so that a scan compares without reaching the
  // model (the bank never renames a model it holds); only a candidate's life is asked.
  struct Entry {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    LLink<LODShapeWithShadow> link;
    const void *name = nullptr;
    uint32_t flags = 0;
    uint32_t hash = 0;
  };
  // The links of one bucket in insertion order, and beside them one byte per link drawn from
  // its key, so that a scan reads the links' keys only where the byte agrees. The first
  // sixteen bytes lie in the bucket itself, the rest in whole groups of sixteen beyond.
  struct Bucket {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    static constexpr int32_t HeadTags = 16;
    AutoArray<Entry> entries;
    AutoArray<uint8_t> moreTags;
    alignas(16) uint8_t headTags[HeadTags] = {};

    uint8_t &TagAt(int32_t i) { return i < HeadTags ? headTags[i] : moreTags[i - HeadTags]; }
  };

  static uint8_t Tag(const void *name, uint32_t flags);
  // Reads the key from the model; a dead link reports and reads as (empty, 0).
  static void ReadKey(Entry &entry);
  // Whether the entry is alive and keyed (name, flags); a dead one reports.
  static bool Matches(const Entry &entry, const void *name, uint32_t flags);
  static void AppendTo(Bucket &bucket, Entry &&entry);
  int32_t BucketOf(uint32_t hash) const;
  void SetBucketCount(int32_t size);
  Slot FindKey(uint32_t hash, const void *name, uint32_t flags) const;

  // Empty until the first link is added.
  AutoArray<Bucket> _buckets;
  int32_t _bucketCount = InitialBucketCount;
  // 2^64 / bucket count, rounded up: a remainder by multiplication instead of division.
  uint64_t _reciprocal = ~uint64_t(0) / InitialBucketCount + 1;
  int32_t _count = 0;
};
