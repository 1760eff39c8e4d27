// The hash index of one configuration class's entries: entry names (without regard to ASCII
// letter case) to their positions in the class. Buckets hold (name, position) pairs; the table
// starts at 15 buckets and grows to 31, 63, ... when it would hold more than 16 pairs per bucket
// on average. Owned by its class; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/shared_string.h"

class ParamClass;

class IParamEntryIndex {
public:
  virtual ~IParamEntryIndex() = default;

  // The position stored for the name, -1 when absent.
  virtual int32_t Find(const char *name) const = 0;
  // Removes the pair of the name; every stored position above the removed one moves down by
  // one, so the index follows the class removing that entry. False when there was no pair.
  virtual bool Remove(const char *name) = 0;
  // Stores the pair; an existing pair of the name takes the new name and position.
  virtual void Add(const SharedString &name, int32_t index) = 0;
  // Every stored position above the given one moves down by one (an entry that the index does
  // not hold left the class).
  virtual void EntryRemoved(int32_t index) = 0;
  // Pairs stored: one per distinct name.
  virtual int32_t ItemCount() const = 0;
};

class ParamEntryIndex final : public IParamEntryIndex {
public:
  static constexpr int32_t DefaultBucketCount = 15;
  static constexpr int32_t ItemsPerBucket = 16;

  ParamEntryIndex() = default;
  // The index of every entry of the class, each bucket trimmed to its count.
  explicit ParamEntryIndex(const ParamClass &owner);
  ParamEntryIndex(const ParamEntryIndex &) = delete;
  ParamEntryIndex &operator=(const ParamEntryIndex &) = delete;
  ~ParamEntryIndex() override;

  int32_t Find(const char *name) const override;
  bool Remove(const char *name) override;
  void Add(const SharedString &name, int32_t index) override;
  void EntryRemoved(int32_t index) override;

  int32_t BucketCount() const { return _bucketCount; }
  int32_t ItemCount() const override { return _itemCount; }

  // The bucket of a name among n buckets: h = h * 33 + byte over the name with A-Z folded.
  static int32_t BucketOf(const char *name, int32_t n);

private:
  struct Pair {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    SharedString name;
    uint32_t hash;
    int32_t index;
  };
  using Bucket = AutoArray<Pair>;

  // The bucket count for n pairs by the growth rule, starting from the present count.
  int32_t GrownBucketCount(int32_t n) const;
  void Rebuild(int32_t bucketCount);
  void Clear();
  Pair *FindPair(const char *name, uint32_t hash) const;

  Bucket *_buckets = nullptr;
  int32_t _bucketCount = DefaultBucketCount;
  int32_t _itemCount = 0;
};
