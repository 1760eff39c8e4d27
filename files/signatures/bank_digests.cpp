#include "files/signatures/bank_digests.h"

#include <cstring>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/sha1.h"
#include "files/streams/file_buffer.h"

static_assert(sizeof(EmptyContentDigestText) == 8, "seven bytes and the terminator");

namespace {

// Extensions of data that the content digest leaves out.
constexpr const char *ExcludedExtensions[] = {"p3d", "paa", "tga", "rvmat", "lip", "ogg", "wss",
                                              "png", "jpg", "rtm", "pac",   "fxy", "wrp"};

bool HasExcludedExtension(const char *name) {
  const char *component = std::strrchr(name, '\\');
  component = component != nullptr ? component + 1 : name;
  const char *dot = std::strrchr(component, '.');
  if (dot == nullptr)
    return false;
  for (const char *extension : ExcludedExtensions)
    if (StrICmp(dot + 1, extension) == 0)
      return true;
  return false;
}

bool StoreDigest(hashwrapper &hash, ByteBlock &digest) {
  uint8_t bytes[Sha1DigestSize];
  hash.Result(bytes);
  return digest.Assign(bytes, Sha1DigestSize);
}

void CollectName(const BankEntry &entry, const BankEntryTable &, void *context) {
  if (entry.dataSize == 0)
    return;
  auto &names = *static_cast<AutoArray<RefString> *>(context);
  // Entry names are lowered when read; lowering again keeps the digest right whatever filled
  // the table. Names hold at most BankMaxNameLength bytes.
  const char *text = entry.name.Data();
  RefString name(entry.name);
  for (const char *c = text; *c != 0; ++c) {
    if (*c >= 'A' && *c <= 'Z') {
      char lowered[BankMaxNameLength + 1];
      std::strncpy(lowered, text, BankMaxNameLength);
      lowered[BankMaxNameLength] = 0;
      name = RefString(StrLwr(lowered));
      break;
    }
  }
  names.Add(name);
}

void CollectContent(const BankEntry &entry, const BankEntryTable &, void *context) {
  if (entry.dataSize == 0 || HasExcludedExtension(entry.name.Data()))
    return;
  static_cast<AutoArray<BankDataPart> *>(context)->Add(BankDataPart{entry.offset, entry.dataSize});
}

} // namespace

bool ComputeNamesDigest(QFBank &bank, ByteBlock &digest) {
  if (!bank.Load())
    return false;
  AutoArray<RefString> names;
  bank.ForEachEntry(CollectName, &names);
  // strcmp orders by unsigned bytes.
  names.QSort(
      [](const RefString *a, const RefString *b) { return std::strcmp(a->Data(), b->Data()); });
  Ref<hashwrapper> hash = new sha1wrapper();
  for (const RefString &name : names)
    hash->Input(name.Data(), name.GetLength());
  return StoreDigest(*hash, digest);
}

bool CollectContentParts(QFBank &bank, AutoArray<BankDataPart> &parts) {
  parts.Clear();
  if (!bank.Load())
    return false;
  bank.ForEachEntry(CollectContent, &parts);
  // Equal offsets only come from a broken header; the size settles their order.
  parts.QSort([](const BankDataPart *a, const BankDataPart *b) {
    if (a->offset != b->offset)
      return a->offset < b->offset ? -1 : 1;
    return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
  });
  return true;
}

bool ComputeContentDigest(QFBank &bank, ByteBlock &digest) {
  AutoArray<BankDataPart> parts;
  if (!CollectContentParts(bank, parts))
    return false;
  Ref<hashwrapper> hash = new sha1wrapper();
  if (parts.Size() == 0) {
    hash->Input(EmptyContentDigestText, 7);
    return StoreDigest(*hash, digest);
  }
  IFileBuffer *file = bank.GetFileBuffer();
  if (file == nullptr)
    return false;
  constexpr int32_t PieceSize = 65536;
  ByteBlock piece;
  if (!piece.Allocate(PieceSize))
    return false;
  for (const BankDataPart &part : parts) {
    const uint64_t end = uint64_t(part.offset) + part.size;
    if (end > uint64_t(file->GetSize()))
      return false;
    for (uint64_t at = part.offset; at < end;) {
      const auto length = int32_t(end - at < uint64_t(PieceSize) ? end - at : PieceSize);
      if (file->ReadBytes(piece.Data(), int32_t(at), length) != length)
        return false;
      hash->Input(piece.Data(), length);
      at += uint64_t(length);
    }
  }
  return StoreDigest(*hash, digest);
}
