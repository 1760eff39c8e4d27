#include "network/server/bank_signature_hash.h"

#include "files/signatures/byte_block.h"

bool ComputeBankSignatureHash(QFBank &bank, ByteBlock &digest, int32_t type, int32_t version) {
  (void)bank, (void)type, (void)version;
  digest.Free();
  return false;
}
