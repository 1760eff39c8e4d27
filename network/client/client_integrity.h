// The bank hashes a client answers signature questions with, and the level-2 answers that wait
// for the slow content hash: the queue of prepared answers and the check that hashes one bank a
// slice per frame. Main thread, as the banks.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/bank_digests.h"
#include "files/signatures/sha1.h"

class ByteBlock;
class NetworkSimpleObject;
class RefString;

// Answer types of the queued answers: a data-signature answer ("hash") and a file-signature
// answer ("dataToHash").
constexpr int32_t IntegrityAnswerData = 199;
constexpr int32_t IntegrityAnswerFile = 272;

// The hash of a bank a signature of that version covers at that level: version 1 the stored
// digest (any level); version 2 at level 0 or 1 SHA-1(stored ‖ names ‖ prefix), at level 2
// SHA-1(content ‖ names ‖ prefix). False, `out` untouched, for any other version or level and
// when a part cannot be had.
bool ComputeBankHash(QFBank &bank, ByteBlock &out, int32_t version, int32_t level);
// a ‖ b ‖ prefix (without terminator) into `out`; false, `out` untouched, without memory.
bool JoinHashParts(ByteBlock &out, const ByteBlock &a, const ByteBlock &b, const RefString &prefix);
// The content hash of the bank (`IntegrityCheck`'s, in one go). False when the bank does not
// load.
bool ComputeBankContentHash(QFBank &bank, ByteBlock &out);

// A level-2 answer waiting in the queue: the bank's index in the open bank list, the signature's
// version, the level (2), the answer type and the prepared answer (owned: a
// `DataSignatureAnswerMessage` for 199, a `FileSignatureAnswerMessage` for 272).
struct IntegrityRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  IntegrityRecord() = default;
  IntegrityRecord(IntegrityRecord &&other) noexcept;
  IntegrityRecord &operator=(IntegrityRecord &&other) noexcept;
  IntegrityRecord(const IntegrityRecord &) = delete;
  IntegrityRecord &operator=(const IntegrityRecord &) = delete;
  ~IntegrityRecord();

  int32_t bankIndex = -1;
  int32_t version = 0;
  int32_t level = 2;
  int32_t answerType = 0;
  NetworkSimpleObject *answer = nullptr;
};

// The content hash of one bank, spread over frames: a twentieth of the qualifying entries (at
// least one) per `Step`, each read in blocks of at most `BlockSize` bytes. One check at a time.
class IntegrityCheck {
public:
  static constexpr int32_t Slices = 20;
  static constexpr int32_t BlockSize = 4096;

  // Sets the check up for the record's bank (which must be open) and answer type.
  void Start(const IntegrityRecord &record);
  // The same for a bank directly.
  void Start(QFBank *bank, int32_t bankIndex, int32_t version, int32_t level, int32_t answerType);
  // Hashes the next slice; true once every entry is hashed (a bank without entries is hashed as
  // "nothing" in its first step).
  bool Step();
  // The answer's bytes once `Step` answered true: 199 SHA-1(content ‖ names ‖ prefix), 272
  // content ‖ names ‖ prefix. False when a hash cannot be made or for another answer type.
  bool Finish(ByteBlock &out);
  // The content digest once `Step` answered true; false when it cannot be taken.
  bool GetContentDigest(ByteBlock &out);
  // Drops the bank and the entries; the check is inactive afterwards.
  void Reset();

  bool IsActive() const { return _bank.NotNull(); }
  QFBank *GetBank() const { return _bank.GetRef(); }
  int32_t GetBankIndex() const { return _bankIndex; }
  int32_t GetProgress() const { return _progress; }
  int32_t GetEntryCount() const { return _entries.Size(); }

private:
  // Feeds the entry's data; a file that ends inside it fills the rest of that block with 0xFF.
  void HashEntry(const BankDataPart &entry);

  Ref<QFBank> _bank;
  int32_t _bankIndex = -1;
  int32_t _version = 0;
  int32_t _level = 0;
  int32_t _progress = 0;
  int32_t _answerType = 0;
  AutoArray<BankDataPart> _entries;
  sha1wrapper _hash;
};
