// Key and signature files from arbitrary bytes: both loaders over the same input, a
// verification of whatever loaded, and the check that what loads saves and loads back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "files/signatures/data_signature.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

template <class Record> void CheckRoundTrip(Record &record) {
  QOStrStream first;
  SerializeBinStream save(&first);
  record.Serialize(save);
  QIStrStream in(first.GetData(), first.GetLength());
  Record again;
  SerializeBinStream load(&in);
  again.Serialize(load);
  if (in.fail())
    std::abort();
  QOStrStream second;
  SerializeBinStream saveAgain(&second);
  again.Serialize(saveAgain);
  if (first.GetLength() != second.GetLength() ||
      std::memcmp(first.GetData(), second.GetData(), size_t(first.GetLength())) != 0)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20)
    return 0;
  QIStrStream signatureIn(data, int(size));
  DataSignature signature;
  if (LoadDataSignature(signature, signatureIn)) {
    CheckRoundTrip(signature);
    ByteBlock digest;
    digest.Assign(data, size < 20 ? int32_t(size) : 20);
    VerifyDataSignature(digest, signature);
  }
  QIStrStream keyIn(data, int(size));
  PublicKey key;
  if (LoadPublicKey(key, keyIn))
    CheckRoundTrip(key);
  return 0;
}
