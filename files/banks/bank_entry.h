// The entries of a packed bank: the header record `BankEntry`, the version header's properties,
// the reading of header entries and strings, and the hash table of entries by name that a loaded
// bank keeps. Everything here belongs to the thread that loads the bank (the main thread).
//
// Bank file layout (every word 32-bit little-endian unsigned, every string zero-terminated):
//   [version header: "" name, method "sreV", words 4 and 5 zero; then name/value string pairs
//    ended by an empty name]
//   [encrypted header block when the "encryption" property is set: word A (plain size), word B
//    (encoded size), B bytes]
//   entries: name, method, unpacked size, offset (never read), time stamp, data size; ended by
//    the first entry with an empty name, whose data size counts as well
//   data area: the entries' data one after another in header order
//   [trailer: one order byte (0: digest over the file up to the data end in file order; 1: over
//    the data area first, then the header) and a 20-byte SHA-1 digest]
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

class QIStream;

// Packing methods: the four bytes of the tag in file order, read as a little-endian word.
constexpr uint32_t BankMethodStored = 0;
constexpr uint32_t BankMethodCompressed = 0x43707273; // "srpC"
constexpr uint32_t BankMethodEncrypted = 0x456E6372;  // "rcnE"
constexpr uint32_t BankMethodVersion = 0x56657273;    // "sreV"

// Longest name (without terminator) a header keeps; longer names end there.
constexpr int32_t BankMaxNameLength = 1023;

// The name of an entry: a plain reference-counted text (interning every name of a large bank
// costs more than the whole rest of its loading), with the accessor of shared strings.
class BankEntryName : public RefString {
public:
  BankEntryName() = default;
  BankEntryName(const RefString &text) : RefString(text) {}
  using RefString::operator=;

  const RefString &GetRefString() const { return *this; }
};

struct BankEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Lower case, "\" between folders.
  BankEntryName name;
  uint32_t method = BankMethodStored;
  uint32_t unpackedSize = 0;
  // Absolute position of the data in the bank file (the header's own word is not used).
  uint32_t offset = 0;
  // Seconds since 1970.
  uint32_t timeStamp = 0;
  uint32_t dataSize = 0;
  // A loose file overrides the entry.
  bool patched = false;

  const char *GetKey() const { return name.Data(); }
};

struct BankProperty {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  RefString value;
};

// Reads one header entry: the name (lowered, "/" turned into "\") and the five words. True when
// it is a version header (empty name, "sreV", time stamp and data size 0). A stream that ends
// before the name gives the empty name with offset and data size 0 (the end of the header). A
// stream that ends inside the name or the words sets `truncated` (when given): such an entry
// holds bytes the file does not have.
bool ReadHeaderEntry(BankEntry &entry, QIStream &in, bool *truncated = nullptr);
// Reads a string up to its zero byte, keeping at most 1023 characters; empty gives null.
// `truncated` (when given) is set when the stream ends before the zero byte.
RefString ReadHeaderString(QIStream &in, bool *truncated = nullptr);
// The same text when it holds no "/", else a copy with every "/" turned into "\".
RefString NormalizeEntryName(const RefString &name);

// The entries of a loaded bank by exact name: h = h * 33 + byte modulo the bucket count, 15
// buckets at the start, 16 * 2^k - 1 buckets once the average bucket would pass 16 entries;
// each bucket an array that starts at 1 and doubles. Allocation failures are reported as false
// (the bank then fails to load) instead of ending the program.
class BankEntryTable {
public:
  static constexpr int32_t DefaultBucketCount = 15;
  static constexpr int32_t ItemsPerBucket = 16;

  BankEntryTable() = default;
  ~BankEntryTable() { Reset(); }
  BankEntryTable(const BankEntryTable &) = delete;
  BankEntryTable &operator=(const BankEntryTable &) = delete;

  // Grows the bucket count ahead of `count` entries; false when the memory cannot be had.
  bool Reserve(int32_t count);
  // Adds the entry, or replaces the words and the patched flag of the entry of that name.
  bool Insert(const BankEntry &entry);
  // The entry of that exact name, or null.
  const BankEntry *Find(const char *name) const;
  // Frees everything; 15 buckets again.
  void Reset();
  // Lets every bucket's storage shrink to its count.
  void Trim();
  // Adds `amount` to the data offset of every entry (the data start, known after the header).
  void AddToOffsets(uint32_t amount);

  int32_t ItemCount() const { return _itemCount; }
  int32_t BucketCount() const { return _bucketCount; }
  // Calls function(entry, table, context) for every entry, bucket by bucket.
  template <class Function> void ForEach(Function function, void *context) const {
    if (_buckets == nullptr)
      return;
    for (int32_t b = 0; b < _bucketCount; ++b)
      for (int32_t i = 0; i < _buckets[b].count; ++i)
        function(_buckets[b].items[i].entry, *this, context);
  }

private:
  // An entry with the hash of its name: compared first, and kept over rehashing.
  struct Item {
    BankEntry entry;
    uint32_t hash;
  };
  struct Bucket {
    Item *items;
    int32_t count;
    int32_t capacity;
  };

  static bool Grow(Bucket &bucket, int32_t capacity);
  bool Rehash(int32_t buckets);

  Bucket *_buckets = nullptr;
  int32_t _bucketCount = DefaultBucketCount;
  int32_t _itemCount = 0;
};
