// The bank reader over arbitrary bytes: mounts them as a bank, loads the entry table and opens
// every entry whole and in part.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/core_statics.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/byte_block.h"
#include "files/streams/file_buffer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  // A prefix from the input must not make the reader scan the disk for loose files.
  GFilePatching = false;
  return 0;
}

namespace {

void ReadAll(IFileBuffer *buffer) {
  if (buffer == nullptr)
    return;
  static char sink[65536];
  int32_t size = buffer->GetSize();
  for (int32_t pos = 0; pos < size; pos += int32_t(sizeof(sink)))
    buffer->ReadBytes(sink, pos, int32_t(sizeof(sink)));
}

void OpenEntry(const BankEntry &entry, const BankEntryTable &, void *context) {
  auto *bank = static_cast<QFBank *>(context);
  Ref<IFileBuffer> whole = bank->OpenEntry(entry.name);
  ReadAll(whole);
  Ref<IFileBuffer> part = bank->OpenEntry(entry.name, 3, 17);
  ReadAll(part);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 24))
    return 0;
  Ref<FileBufferMemory> memory = new FileBufferMemory(int32_t(size));
  if (size > 0)
    memcpy(memory->GetWritableData(), data, size);
  Ref<QFBank> bank = new QFBank();
  if (!bank->OpenOverBuffer(memory) || !bank->Load())
    return 0;
  bank->ForEachEntry(OpenEntry, bank.GetRef());
  uint32_t first = 0;
  uint32_t end = 0;
  bank->GetDataRange(first, end);
  ByteBlock digest;
  bank->ReadStoredHash(digest);
  return 0;
}
