// The global set of interned strings behind `SharedString`: `RefString` items keyed by their
// own text, byte-wise hash and exact comparison. The bank holds one reference of every block
// in it. No lock: used only on the thread that initialised it.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

// One text of the bank: the block and the text's HashTextExact, so that a lookup reads only the
// blocks of candidates with the same hash.
struct SharedStringBankItem : RefString {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  SharedStringBankItem() = default;
  SharedStringBankItem(const RefString &text) : RefString(text), hash(HashTextExact(Data())) {}
  SharedStringBankItem(const RefString &text, uint32_t textHash)
      : RefString(text), hash(textHash) {}

  uint32_t hash = 0;
};

// Every configuration name passes through the bank: short chains keep interning cheap.
struct SharedStringBankTraits : MapKeyExact {
  static constexpr int32_t ItemsPerBucket = 2;
  static const char *GetKey(const SharedStringBankItem &item) { return item.Data(); }
  static uint32_t StoredHash(const SharedStringBankItem &item) { return item.hash; }
};

// A bucket holds its first two items inline: a lookup reads the bucket and the candidate
// blocks, with no separate item array in between.
using SharedStringBucket = AutoArray<SharedStringBankItem, MemAllocLocal<SharedStringBankItem, 2>>;

class SharedStringBank
    : public MapStringToClass<SharedStringBankItem, SharedStringBucket, SharedStringBankTraits> {
public:
  // Whether a lookup answered the null item (the items are texts).
  static bool IsNull(const RefString &item) { return &item == &NullItem(); }

  // Find for a text of that length whose HashTextExact the caller worked out while measuring
  // it. Blocks are compared by their recorded size first, so only a candidate of the same
  // length has its characters read (blocks entered through SharedString always hold whole
  // texts, their size one past the length).
  const RefString *FindMeasured(const char *text, int32_t length, uint32_t hash) const {
    if (ItemCount() <= 0 || !HasBuckets() || BucketCount() <= 0)
      return nullptr;
    const SharedStringBucket &bucket = Bucket(int32_t(hash % uint32_t(BucketCount())));
    for (int32_t i = 0; i < bucket.Size(); ++i) {
      if (bucket[i].hash != hash)
        continue;
      const RefStringBlock *block = bucket[i].GetBlock();
      if (block == nullptr
              ? length == 0
              : block->size == length + 1 && memcmp(block->Text(), text, size_t(length)) == 0)
        return &bucket[i];
    }
    return nullptr;
  }
  // Removes the item holding this very block; false when the bank holds another block for the
  // text, or none.
  bool RemoveBlock(const RefStringBlock *block) {
    return RemoveFirstIf(HashTextExact(block->Text()), [block](const SharedStringBankItem &item) {
      return item.GetBlock() == block;
    });
  }
};
