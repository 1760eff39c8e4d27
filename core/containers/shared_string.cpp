#include "core/containers/shared_string.h"

#include <cassert>
#include <new>
#include <pthread.h>

#include "core/containers/shared_string_bank.h"

namespace {

// The bank is placed in static storage by the explicit init, so no static constructor or
// destructor of this file runs around main.
alignas(SharedStringBank) unsigned char BankStorage[sizeof(SharedStringBank)];
alignas(SharedString) unsigned char EmptyStorage[sizeof(SharedString)];
constinit SharedStringBank *Bank = nullptr;
constinit SharedString *StaticEmpty = nullptr;
#ifndef NDEBUG
pthread_t BankThread;
#endif

// The bank has no lock: every operation must run on the thread that built it.
SharedStringBank *BankForUse() {
#ifndef NDEBUG
  assert(Bank != nullptr && "InitSharedStringBank has not run");
  assert(pthread_equal(pthread_self(), BankThread) &&
         "the shared-string bank is used on another thread than the one that initialised it");
#endif
  return Bank;
}

} // namespace

void InitSharedStringBank() {
  assert(Bank == nullptr);
  if (Bank)
    return;
  Bank = ::new (static_cast<void *>(BankStorage)) SharedStringBank();
#ifndef NDEBUG
  BankThread = pthread_self();
#endif
  StaticEmpty = ::new (static_cast<void *>(EmptyStorage)) SharedString("");
}

void ExitSharedStringBank() {
  if (!Bank)
    return;
  BankForUse();
  StaticEmpty->~SharedString();
  StaticEmpty = nullptr;
  Bank->Clear(true);
  Bank->Clear(true);
  Bank->~SharedStringBank();
  Bank = nullptr;
}

SharedStringBank *GetSharedStringBank() { return Bank; }

SharedString::SharedString(const char *text) { Intern(text); }

SharedString::SharedString(const RefString &text) { Intern(text.Data()); }

SharedString::SharedString(const char *text, int32_t length, uint32_t hash) {
  if (text)
    InternMeasured(text, length, hash);
}

void SharedString::Intern(const char *text) {
  if (!text)
    return;
  // One pass over the text gives both its hash and its length.
  uint32_t hash = 0;
  const unsigned char *end = reinterpret_cast<const unsigned char *>(text);
  for (; *end; ++end)
    hash = hash * 33 + *end;
  InternMeasured(text, int32_t(end - reinterpret_cast<const unsigned char *>(text)), hash);
}

void SharedString::InternMeasured(const char *text, int32_t length, uint32_t hash) {
  SharedStringBank *bank = BankForUse();
  if (!bank) {
    // Without a bank (a programmer error caught above in debug builds) the text is kept
    // uninterned rather than lost.
    _text = RefString(text, length);
    return;
  }
  if (const RefString *stored = bank->FindMeasured(text, length, hash)) {
    _text = *stored;
    return;
  }
  // The bank keeps a copy of the new block: both refer to the same text.
  RefString fresh(text, length);
  if (bank->AddAbsent(SharedStringBankItem(fresh, hash), hash) >= 0)
    _text = fresh;
}

SharedString &SharedString::operator=(const SharedString &other) {
  if (_text.GetBlock() != other._text.GetBlock()) {
    SharedString old(static_cast<SharedString &&>(*this));
    _text = other._text;
  }
  return *this;
}

SharedString &SharedString::operator=(SharedString &&other) noexcept {
  if (this != &other) {
    Release();
    _text = static_cast<RefString &&>(other._text);
  }
  return *this;
}

void SharedString::Release() {
  RefStringBlock *block = _text.GetBlock();
  if (!block)
    return;
  if (_text.GetRefCount() == 2 && Bank) {
    SharedStringBank *bank = BankForUse();
    // Only the bank's own block leaves it (a string made under an earlier bank is not there).
    bank->RemoveBlock(block);
  }
  _text.Release();
}
