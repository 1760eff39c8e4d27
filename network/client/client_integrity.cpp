#include "network/client/client_integrity.h"

#include <cstring>

#include "core/containers/ref_string.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"
#include "files/streams/stream_buffer.h"
#include "network/messages/network_simple_object.h"

namespace {

bool Sha1Of(ByteBlock &out, const ByteBlock &bytes) {
  sha1wrapper hash;
  hash.Input(bytes.Data(), bytes.Size());
  uint8_t digest[Sha1DigestSize];
  if (hash.Result(digest) != ShaSuccess)
    return false;
  return out.Assign(digest, Sha1DigestSize);
}

} // namespace

bool JoinHashParts(ByteBlock &out, const ByteBlock &a, const ByteBlock &b,
                   const RefString &prefix) {
  const int32_t prefixLength = prefix.GetLength();
  ByteBlock joined;
  if (!joined.Allocate(a.Size() + b.Size() + prefixLength))
    return false;
  uint8_t *at = joined.Data();
  if (a.Size() > 0)
    std::memcpy(at, a.Data(), size_t(a.Size()));
  at += a.Size();
  if (b.Size() > 0)
    std::memcpy(at, b.Data(), size_t(b.Size()));
  at += b.Size();
  if (prefixLength > 0)
    std::memcpy(at, prefix.Data(), size_t(prefixLength));
  out = static_cast<ByteBlock &&>(joined);
  return true;
}

bool ComputeBankContentHash(QFBank &bank, ByteBlock &out) {
  IntegrityCheck check;
  check.Start(&bank, -1, 2, 2, IntegrityAnswerData);
  if (!check.IsActive())
    return false;
  while (!check.Step()) {
  }
  return check.GetContentDigest(out);
}

bool ComputeBankHash(QFBank &bank, ByteBlock &out, int32_t version, int32_t level) {
  if (version == 1)
    return bank.ReadStoredHash(out);
  if (version != 2 || level < 0 || level > 2)
    return false;
  ByteBlock first;
  if (level == 2 ? !ComputeBankContentHash(bank, first) : !bank.ReadStoredHash(first))
    return false;
  ByteBlock names;
  ByteBlock joined;
  if (!ComputeNamesDigest(bank, names) || !JoinHashParts(joined, first, names, bank.GetPrefix()))
    return false;
  return Sha1Of(out, joined);
}

IntegrityRecord::IntegrityRecord(IntegrityRecord &&other) noexcept
    : bankIndex(other.bankIndex), version(other.version), level(other.level),
      answerType(other.answerType), answer(other.answer) {
  other.answer = nullptr;
}

IntegrityRecord &IntegrityRecord::operator=(IntegrityRecord &&other) noexcept {
  if (this != &other) {
    delete answer;
    bankIndex = other.bankIndex;
    version = other.version;
    level = other.level;
    answerType = other.answerType;
    answer = other.answer;
    other.answer = nullptr;
  }
  return *this;
}

IntegrityRecord::~IntegrityRecord() { delete answer; }

void IntegrityCheck::Start(const IntegrityRecord &record) {
  QFBank *bank = nullptr;
  if (const BankList *banks = GetBankList())
    if (record.bankIndex >= 0 && record.bankIndex < banks->Size())
      bank = banks->Get(record.bankIndex);
  Start(bank, record.bankIndex, record.version, record.level, record.answerType);
}

void IntegrityCheck::Start(QFBank *bank, int32_t bankIndex, int32_t version, int32_t level,
                           int32_t answerType) {
  Reset();
  if (bank == nullptr)
    return;
  _bank = bank;
  _bankIndex = bankIndex;
  _version = version;
  _level = level;
  _answerType = answerType;
  // A bank that does not load has no entries to hash; its names hash fails in `Finish`.
  CollectContentParts(*bank, _entries);
}

void IntegrityCheck::Reset() {
  _bank = nullptr;
  _bankIndex = -1;
  _progress = 0;
  _entries.Clear();
  _hash.Reset();
}

bool IntegrityCheck::Step() {
  if (_bank.IsNull())
    return true;
  const int32_t count = _entries.Size();
  if (_progress >= count) {
    if (count == 0)
      _hash.Input(EmptyContentDigestText, 7);
    return true;
  }
  const int32_t slice = (count + Slices - 1) / Slices;
  const int32_t end = count - _progress < slice ? count : _progress + slice;
  while (_progress < end)
    HashEntry(_entries[_progress++]);
  return false;
}

void IntegrityCheck::HashEntry(const BankDataPart &entry) {
  IFileBuffer *file = _bank->GetFileBuffer();
  const int64_t start = entry.offset;
  const int64_t end = start + int64_t(entry.size);
  int64_t at = start;
  // A buffer that holds the whole file in memory is read in place.
  if (file != nullptr && file->GetData() != nullptr) {
    const int64_t size = file->GetSize();
    const int64_t available = (end < size ? end : size) - at;
    for (int64_t done = 0; done < available;) {
      const int64_t length = available - done < BlockSize ? available - done : BlockSize;
      _hash.Input(file->GetData() + at + done, int32_t(length));
      done += length;
    }
    if (available > 0)
      at += available;
    file = nullptr;
  }
  // Straight from the file's blocks while they hold the data.
  while (file != nullptr && at < end && at <= int64_t(INT32_MAX)) {
    Ref<QIStreamBuffer> current;
    const BufferPiece piece = file->ReadBuffer(nullptr, current, int32_t(at));
    int64_t available = piece.AvailableAt(at);
    if (available <= 0)
      break;
    if (available > end - at)
      available = end - at;
    const char *data = piece.DataAt(at);
    // Fed in blocks, as read.
    for (int64_t done = 0; done < available;) {
      const int64_t length = available - done < BlockSize ? available - done : BlockSize;
      _hash.Input(data + done, int32_t(length));
      done += length;
    }
    at += available;
  }
  if (at >= end)
    return;
  // The file ends inside the entry: the rest of the block that holds the end is 0xFF.
  const int64_t blockEnd = start + ((at - start) / BlockSize + 1) * BlockSize;
  const int64_t fill = (blockEnd < end ? blockEnd : end) - at;
  uint8_t pad[BlockSize];
  std::memset(pad, 0xFF, sizeof(pad));
  _hash.Input(pad, int32_t(fill));
}

bool IntegrityCheck::GetContentDigest(ByteBlock &out) {
  uint8_t digest[Sha1DigestSize];
  if (_bank.IsNull() || _hash.Result(digest) != ShaSuccess)
    return false;
  return out.Assign(digest, Sha1DigestSize);
}

bool IntegrityCheck::Finish(ByteBlock &out) {
  if (_answerType != IntegrityAnswerData && _answerType != IntegrityAnswerFile)
    return false;
  ByteBlock content;
  ByteBlock names;
  ByteBlock joined;
  if (!GetContentDigest(content) || !ComputeNamesDigest(*_bank, names) ||
      !JoinHashParts(joined, content, names, _bank->GetPrefix()))
    return false;
  if (_answerType == IntegrityAnswerFile) {
    out = static_cast<ByteBlock &&>(joined);
    return true;
  }
  return Sha1Of(out, joined);
}
