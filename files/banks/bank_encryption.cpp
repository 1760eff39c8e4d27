#include "files/banks/bank_encryption.h"

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

namespace {

struct RegisteredEncryption {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  BankEncryptionFactory factory = nullptr;
};

// Made at the first registration and freed by `ClearEncryptions`, so nothing runs before main.
AutoArray<RegisteredEncryption> *Registry = nullptr;

} // namespace

void RegisterEncryption(const char *name, BankEncryptionFactory factory) {
  if (Registry == nullptr)
    Registry = new AutoArray<RegisteredEncryption>();
  for (const RegisteredEncryption &item : *Registry) {
    if (StrICmp(item.name, name) == 0) {
      DebugLog("Ecryption %s already registered", name);
      return;
    }
  }
  RegisteredEncryption item;
  item.name = name;
  item.factory = factory;
  Registry->Add(item);
}

Ref<BankEncryption> CreateEncryption(const char *name, int32_t argument) {
  if (Registry != nullptr) {
    for (const RegisteredEncryption &item : *Registry)
      if (StrICmp(item.name, name) == 0)
        return item.factory != nullptr ? item.factory(argument) : nullptr;
  }
  DebugLog("Unknown encryption %s", name);
  return nullptr;
}

void ClearEncryptions() {
  delete Registry;
  Registry = nullptr;
}
