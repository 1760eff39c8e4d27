#include "files/banks/bank_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/banks/bank_encryption.h"
#include "files/banks/qf_bank.h"
#include "files/streams/file_buffer.h"
#include "files/streams/plain_files.h"

bool GBanksEnabled = false;
bool GFilePatching = true;

namespace {

constexpr int32_t MaxJoinedName = 1023;

BankList *Banks = nullptr;
QFBankFunctionsQFBank BankFunctions;
QFBankFunctions *PreviousBankFunctions = nullptr;
bool (*PreviousUsesHandle)(const QFBank *, const ReadHandleInfo *) = nullptr;

bool UsesHandleSeam(const QFBank *bank, const ReadHandleInfo *handle) {
  return bank != nullptr && bank->UsesHandle(handle);
}

inline unsigned char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a')
                                : static_cast<unsigned char>(c);
}

// The length of the prefix when it begins the name (ASCII letters folded), else -1. An empty
// prefix never matches.
int32_t MatchPrefix(const char *prefix, const char *name) {
  if (prefix[0] == 0)
    return -1;
  int32_t i = 0;
  for (; prefix[i] != 0; ++i)
    if (Fold(prefix[i]) != Fold(name[i]))
      return -1;
  return i;
}

// Folded, unsigned byte order of a text against the first `keyLength` bytes of the key. Unlike a
// signed comparison, every text sorts after its own prefixes, which the search relies on.
int CompareToKey(const char *text, const char *key, size_t keyLength) {
  size_t i = 0;
  for (; i < keyLength; ++i) {
    unsigned char a = Fold(text[i]);
    unsigned char b = Fold(key[i]);
    if (a != b || a == 0)
      return int(a) - int(b);
  }
  return text[i] == 0 ? 0 : 1;
}

size_t CommonLength(const char *text, const char *key, size_t keyLength) {
  size_t i = 0;
  while (i < keyLength && text[i] != 0 && Fold(text[i]) == Fold(key[i]))
    ++i;
  return i;
}

bool IsResolvable(const char *name) { return name != nullptr && name[0] != 0 && name[1] != ':'; }

} // namespace

// BankList

BankList::~BankList() {
  _beforeUnload.Clear();
  _banks.Clear();
}

QFBank *BankList::FindBank(const char *name, const char **rest) const {
  if (!IsResolvable(name))
    return nullptr;
  QFBank *best = nullptr;
  int32_t bestLength = 0;
  for (const Ref<QFBank> &bank : _banks) {
    int32_t length = MatchPrefix(bank->GetPrefix(), name);
    if (length > bestLength) {
      best = bank;
      bestLength = length;
    }
  }
  if (best != nullptr && rest != nullptr)
    *rest = name + bestLength;
  return best;
}

QFBank *BankList::FindBankSorted(const char *name, const char **rest) {
  if (!IsResolvable(name) || _banks.Size() == 0)
    return nullptr;
  if (_unsorted) {
    // Stable, so that of equal prefixes the earliest mounted stays first.
    std::stable_sort(_banks.begin(), _banks.end(), [](const Ref<QFBank> &a, const Ref<QFBank> &b) {
      const char *pa = a->GetPrefix();
      const char *pb = b->GetPrefix();
      return CompareToKey(pa, pb, strlen(pb)) < 0;
    });
    _unsorted = false;
  }
  // The greatest prefix not above the key either begins the key (the longest such prefix), or
  // shares only its first `common` bytes with it: then no prefix longer than that can match, and
  // the search goes on with the key cut there.
  size_t keyLength = strlen(name);
  while (keyLength > 0) {
    int32_t lo = 0;
    int32_t hi = _banks.Size();
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (CompareToKey(_banks[mid]->GetPrefix(), name, keyLength) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0)
      return nullptr;
    const char *prefix = _banks[lo - 1]->GetPrefix();
    size_t length = strlen(prefix);
    size_t common = CommonLength(prefix, name, keyLength);
    if (length > 0 && common == length) {
      int32_t index = lo - 1;
      while (index > 0 && StrICmp(_banks[index - 1]->GetPrefix(), prefix) == 0)
        --index;
      if (rest != nullptr)
        *rest = name + length;
      return _banks[index];
    }
    keyLength = common;
  }
  return nullptr;
}

void BankList::AddBank(QFBank *bank) {
  _banks.Add(Ref<QFBank>(bank));
  _unsorted = true;
}

void BankList::CallBeforeUnload(QFBank *bank) {
  for (int32_t i = 0; i < _beforeUnload.Size(); ++i)
    _beforeUnload[i](bank);
}

void BankList::UnloadBanks(const char *text) {
  const int32_t length = text != nullptr ? int32_t(strlen(text)) : 0;
  for (int32_t i = 0; i < _banks.Size();) {
    if (StrNICmp(_banks[i]->GetPrefix(), text, length) != 0) {
      ++i;
      continue;
    }
    Ref<QFBank> bank = _banks[i];
    CallBeforeUnload(bank);
    // The callbacks may have changed the list: find the bank again.
    for (int32_t j = 0; j < _banks.Size(); ++j) {
      if (_banks[j].GetRef() == bank.GetRef()) {
        _banks.Delete(j);
        break;
      }
    }
  }
}

bool BankList::UnloadBank(QFBank *bank) {
  Ref<QFBank> hold = bank;
  CallBeforeUnload(bank);
  for (int32_t i = 0; i < _banks.Size(); ++i) {
    if (_banks[i].GetRef() == bank) {
      _banks.Delete(i);
      return true;
    }
  }
  return false;
}

void BankList::UnloadBankByName(const char *base, const char *name, bool nameOnly) {
  char prefix[MaxJoinedName + 1];
  snprintf(prefix, sizeof(prefix), "%s%s\\", nameOnly ? "" : (base != nullptr ? base : ""),
           name != nullptr ? name : "");
  for (int32_t i = 0; i < _banks.Size(); ++i) {
    if (strcmp(_banks[i]->GetPrefix(), prefix) == 0) {
      _banks.Delete(i);
      return;
    }
  }
}

void BankList::ReleaseAllBanks() { _banks.Clear(); }

QFBank *BankList::FindByPrefix(const char *prefix) const {
  for (const Ref<QFBank> &bank : _banks)
    if (strcmp(bank->GetPrefix(), prefix != nullptr ? prefix : "") == 0)
      return bank;
  return nullptr;
}

bool BankList::FreeOneBank() {
  for (const Ref<QFBank> &bank : _banks) {
    if (!bank->IsLocked() && bank->CanUnlock()) {
      bank->Unlock();
      return true;
    }
  }
  for (const Ref<QFBank> &bank : _banks) {
    if (bank->CanUnlock()) {
      bank->Unlock();
      return true;
    }
  }
  return false;
}

// The process-wide list

void InitBanks() {
  if (Banks != nullptr)
    return;
  Banks = new BankList();
  PreviousBankFunctions = GQFBankFunctions;
  PreviousUsesHandle = GQFBankUsesHandle;
  GQFBankFunctions = &BankFunctions;
  GQFBankUsesHandle = UsesHandleSeam;
}

void ExitBanks() {
  if (Banks == nullptr)
    return;
  Banks->ClearBeforeUnload();
  delete Banks;
  Banks = nullptr;
  ClearEncryptions();
  GQFBankFunctions = PreviousBankFunctions;
  GQFBankUsesHandle = PreviousUsesHandle;
}

BankList *GetBankList() { return Banks; }

QFBank *FindBank(const char *name, const char **rest) {
  return Banks != nullptr ? Banks->FindBank(name, rest) : nullptr;
}

QFBank *FindBankSorted(const char *name, const char **rest) {
  return Banks != nullptr ? Banks->FindBankSorted(name, rest) : nullptr;
}

namespace {

// The bank that serves a name while banks are enabled, else null.
QFBank *ServingBank(const char *name, const char **rest) {
  if (!GBanksEnabled)
    return nullptr;
  return FindBank(name, rest);
}

} // namespace

Ref<IFileBuffer> OpenFileBuffer(const char *name, int32_t start, int32_t size) {
  const char *rest = nullptr;
  if (QFBank *bank = ServingBank(name, &rest))
    return bank->OpenEntry(rest, start, size);
  return OpenPlainFileBuffer(name, start, size);
}

bool FileExists(const char *name, const IBankFilter *filter) {
  const char *rest = nullptr;
  if (QFBank *bank = ServingBank(name, &rest)) {
    bool exists = bank->FileExists(rest);
    return exists && (filter == nullptr || filter->Accept(bank));
  }
  return PlainFileExists(name);
}

uint32_t FileTime(const char *name, const IBankFilter *filter) {
  const char *rest = nullptr;
  if (QFBank *bank = ServingBank(name, &rest)) {
    if (filter != nullptr && !filter->Accept(bank))
      return 0;
    const BankEntry &entry = bank->FindEntry(rest);
    if (&entry == &QFBank::EmptyEntry())
      return 0;
    return entry.patched ? uint32_t(PlainFileTime(name)) : entry.timeStamp;
  }
  return uint32_t(PlainFileTime(name));
}

uint32_t FileSize(const char *name) {
  const char *rest = nullptr;
  if (QFBank *bank = ServingBank(name, &rest)) {
    const BankEntry &entry = bank->FindEntry(rest);
    if (&entry == &QFBank::EmptyEntry())
      return 0;
    if (entry.patched)
      return uint32_t(PlainFileSize(name));
    return entry.method != BankMethodStored ? entry.unpackedSize : entry.dataSize;
  }
  return uint32_t(PlainFileSize(name));
}

bool FileIsInBank(const char *name) {
  const char *rest = nullptr;
  QFBank *bank = ServingBank(name, &rest);
  if (bank == nullptr)
    return false;
  const BankEntry &entry = bank->FindEntry(rest);
  if (&entry == &QFBank::EmptyEntry())
    return false;
  return !(GFilePatching && entry.patched);
}

int CompareFileOrder(const char *a, const char *b) {
  const char *restA = nullptr;
  const char *restB = nullptr;
  QFBank *bankA = FindBank(a, &restA);
  QFBank *bankB = FindBank(b, &restB);
  if (bankA != bankB) {
    // Any order that holds for the whole run: the banks' addresses.
    return reinterpret_cast<uintptr_t>(bankA) < reinterpret_cast<uintptr_t>(bankB) ? -1 : 1;
  }
  if (bankA == nullptr)
    return 0;
  int64_t difference =
      int64_t(bankA->GetEntryOffset(restA)) - int64_t(bankA->GetEntryOffset(restB));
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// Mounting

QFBank *MountBank(const char *folder, const char *base, const char *name, bool nameIsPrefix,
                  MountFilter filter, void *context, BankOrigin origin) {
  Ref<QFBank> bank = new QFBank();
  bank->SetStartupBank(origin == BankOrigin::Startup);
  char path[MaxJoinedName + 1];
  snprintf(path, sizeof(path), "%s%s", folder != nullptr ? folder : "",
           name != nullptr ? name : "");
  if (!bank->Open(path) || bank->OpenFailed())
    return nullptr;
  if (bank->GetPrefix().IsNull()) {
    char prefix[MaxJoinedName + 1];
    snprintf(prefix, sizeof(prefix), "%s%s\\", nameIsPrefix ? "" : (base != nullptr ? base : ""),
             name != nullptr ? name : "");
    bank->SetPrefix(RefString(prefix));
  }
  if (filter != nullptr && !filter(bank, context))
    return nullptr;
  AddBank(bank);
  return bank;
}

RefString MountBankAs(const char *name, const char *prefix, BankOrigin origin) {
  Ref<QFBank> bank = new QFBank();
  bank->SetStartupBank(origin == BankOrigin::Startup);
  bank->Open(name);
  RefString lowered(prefix);
  if (lowered.NotNull())
    StrLwr(const_cast<char *>(lowered.Data()));
  bank->SetPrefix(lowered);
  AddBank(bank);
  return lowered;
}

void AddBank(QFBank *bank) {
  if (Banks != nullptr)
    Banks->AddBank(bank);
}

void UnloadBanks(const char *text) {
  if (Banks != nullptr)
    Banks->UnloadBanks(text);
}

bool UnloadBank(QFBank *bank) { return Banks != nullptr && Banks->UnloadBank(bank); }

void UnloadBankByName(const char *base, const char *name, bool nameOnly) {
  if (Banks != nullptr)
    Banks->UnloadBankByName(base, name, nameOnly);
}

void ReleaseAllBanks() {
  if (Banks != nullptr)
    Banks->ReleaseAllBanks();
}

bool LockBank(const char *prefix) {
  QFBank *bank = Banks != nullptr ? Banks->FindByPrefix(prefix) : nullptr;
  return bank != nullptr && bank->Lock();
}

void ReleaseBankLock(const char *prefix) {
  if (QFBank *bank = Banks != nullptr ? Banks->FindByPrefix(prefix) : nullptr)
    bank->RequestUnlock();
}

void SetBankMark(const char *prefix, bool value) {
  if (QFBank *bank = Banks != nullptr ? Banks->FindByPrefix(prefix) : nullptr)
    bank->SetMark(value);
}

bool FreeOneBank() { return Banks != nullptr && Banks->FreeOneBank(); }

bool QFBankFunctionsQFBank::ReleaseFile(const char *name) {
  if (Banks == nullptr)
    return true;
  for (int32_t i = 0; i < Banks->Size(); ++i) {
    QFBank *bank = Banks->Get(i);
    if (StrICmp(bank->GetFileName(), name) != 0)
      continue;
    if (!bank->CanUnlock())
      return false;
    bank->Unlock();
    return true;
  }
  return true;
}
