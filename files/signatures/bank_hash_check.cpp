#include "files/signatures/bank_hash_check.h"

#include <cstring>

#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_request.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"

BankHashCheck::BankHashCheck(int32_t bankIndex) { Start(bankIndex); }

BankHashCheck::~BankHashCheck() = default;

void BankHashCheck::AddRange(int32_t start, int32_t end) {
  Range range;
  range.start = start;
  range.end = end;
  _ranges.Add(range);
}

void BankHashCheck::Start(int32_t bankIndex) {
  _active = true;
  _rangeIndex = -1;
  _position = 0;
  _bankIndex = bankIndex;
  _ranges.Clear();
  _request = nullptr;
  _hash = new sha1wrapper();
  _hash->Reset();
  _skipped = false;
  BankList *list = GetBankList();
  if (list == nullptr || bankIndex < 0 || bankIndex >= list->Size()) {
    _skipped = true;
    return;
  }
  QFBank *bank = list->Get(bankIndex);
  uint32_t start = 0;
  uint32_t end = 0;
  if (bank->GetDataRange(start, end) && bank->GetFileBuffer() != nullptr) {
    IFileBuffer *file = bank->GetFileBuffer();
    const int64_t size = file->GetSize();
    if (size - int64_t(end) != 1) {
      // A read at or past the end of the file gives 0xFF: hashed as order 1, and the missing
      // digest fails the comparison.
      uint8_t order = 0xFF;
      file->ReadBytes(&order, int32_t(end), 1);
      if (order != 0) {
        AddRange(int32_t(start), int32_t(end));
        AddRange(0, int32_t(start));
      } else {
        AddRange(0, int32_t(end));
      }
    }
  }
  _prefix = bank->GetPrefix();
}

QFBank *BankHashCheck::CurrentBank() const {
  BankList *list = GetBankList();
  if (list == nullptr || _bankIndex < 0 || _bankIndex >= list->Size())
    return nullptr;
  QFBank *bank = list->Get(_bankIndex);
  return strcmp(bank->GetPrefix(), _prefix) == 0 ? bank : nullptr;
}

bool BankHashCheck::Update() {
  if (_skipped || !_active)
    return true;
  QFBank *bank = CurrentBank();
  // Gone from the list or released by its owner: nothing to check.
  if (bank == nullptr || !bank->IsLocked()) {
    _skipped = true;
    return true;
  }
  // A bank unloaded since (table and file dropped) loads again on this access, as on any other;
  // one that cannot be read ends the check, which then fails.
  if (bank->GetFileBuffer() == nullptr && (bank->OpenFailed() || !bank->Load())) {
    _active = false;
    return true;
  }
  return HashWindow(bank->GetFileBuffer());
}

bool BankHashCheck::HashWindow(IFileBuffer *file) {
  if (_rangeIndex < 0 || _position >= _ranges[_rangeIndex].end) {
    ++_rangeIndex;
    if (_rangeIndex >= _ranges.Size())
      return true;
    _position = _ranges[_rangeIndex].start & ~(BlockAlignment - 1);
  }
  const Range &range = _ranges[_rangeIndex];
  if (_position >= range.end)
    return false;
  const int32_t window = range.end - _position < WindowSize ? range.end - _position : WindowSize;
  // A failed read of the window (the file is shorter than its header says) ends the check.
  if (_request.NotNull() && _request->failed) {
    _active = false;
    return true;
  }
  if (!file->PreloadRange(_request, nullptr, nullptr, RequestPriority, _position, window))
    return false;
  // The window is in memory: hash it straight from the stream's blocks.
  QIStreamDataSource in;
  in.AttachSource(file);
  in.SeekG(_position);
  int32_t delivered = 0;
  while (delivered < window && in.TellG() == _position + delivered) {
    int count = 0;
    const uint8_t *bytes = in.PeekBlock(count);
    if (bytes == nullptr || count <= 0)
      break;
    if (count > window - delivered)
      count = window - delivered;
    // Only the bytes inside the range enter the digest.
    int32_t from = _position + delivered;
    int32_t skip = from < range.start ? range.start - from : 0;
    if (skip < count)
      _hash->Input(bytes + skip, count - skip);
    in.Consume(count);
    delivered += count;
  }
  _request = nullptr;
  if (delivered < window) {
    // The file holds less than its header promised now: the check ends and fails.
    _active = false;
    return true;
  }
  _position += window;
  return false;
}

bool BankHashCheck::Compare() {
  if (_skipped)
    return true;
  if (!_active)
    return false;
  uint8_t digest[Sha1DigestSize];
  _hash->Result(digest);
  QFBank *bank = CurrentBank();
  if (bank == nullptr) {
    _skipped = true;
    return true;
  }
  ByteBlock stored;
  if (!bank->ReadStoredHash(stored) || stored.Size() != Sha1DigestSize)
    return false;
  return memcmp(stored.Data(), digest, Sha1DigestSize) == 0;
}
