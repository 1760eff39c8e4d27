// Encryptions of bank headers and entries, found by registered name. The system registers none:
// a host that reads or writes encrypted banks registers its own. The registry is process-wide
// and used on the main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class QIStream;
class QOStream;

class BankEncryption : public RefCount {
public:
  // Decodes the source into `size` bytes at `destination`; false when it cannot.
  virtual bool Decode(void *destination, int32_t size, QIStream &source) = 0;
  // Encodes `size` bytes of memory into the output.
  virtual void EncodeBlock(QOStream &destination, const void *data, int32_t size) = 0;
  // Encodes the rest of the input into the output.
  virtual void EncodeStream(QOStream &destination, QIStream &source) = 0;
};

using BankEncryptionFactory = BankEncryption *(*)(int32_t argument);

// Adds a name (compared without regard to case). A name registered already logs (DebugLog)
// "Ecryption %s already registered" and changes nothing.
void RegisterEncryption(const char *name, BankEncryptionFactory factory);
// A new encryption of the first matching name, or null with (DebugLog) "Unknown encryption %s".
Ref<BankEncryption> CreateEncryption(const char *name, int32_t argument);
// Empties the registry (the end of the run, and tests).
void ClearEncryptions();
