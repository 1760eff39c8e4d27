#include "app/addons/bank_helpers.h"

#include <cstring>

#include "app/addons/addon_banks.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/math/crc_calculator.h"
#include "core/platform/paths.h"
#include "engine/engine.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape_bank.h"
#include "engine/texture/texture_headers.h"
#include "files/banks/bank_entry.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server.h"
#include "files/streams/file_buffer.h"
#include "settings/options.h"

namespace {

constexpr const char TexHeadersName[] = "texheaders.bin";
constexpr int32_t TexHeadersLength = sizeof(TexHeadersName) - 1;
constexpr int32_t ChecksumBlockSize = 4096;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Length of the folder part of a file name: up to and including its last "\", else a leading
// drive ("c:"), else nothing.
int32_t FolderPartLength(const char *name) {
  const char *slash = strrchr(name, '\\');
  if (slash != nullptr)
    return int32_t(slash - name) + 1;
  if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':')
    return 2;
  return 0;
}

struct CollectContext {
  const char *prefix;
  CheckAddonContext *context;
};

void CollectEntry(const BankEntry &entry, const BankEntryTable &, void *data) {
  auto *collect = static_cast<CollectContext *>(data);
  CollectAddonFolder(entry.name.Data(), collect->prefix, *collect->context);
}

void TextureHeadersOfEntry(const BankEntry &entry, const BankEntryTable &, void *data) {
  AddTextureHeadersFromFile(entry, static_cast<const char *>(data));
}

} // namespace

bool AcceptBank(QFBank *bank) {
  const char *prefix = bank->GetPrefix().Data();
  if (QFBank *open = FindBank(prefix);
      open != nullptr && open != bank && StrCmpI(open->GetPrefix().Data(), prefix) == 0)
    return false;
  if (const RefString encryption = bank->GetProperty("encryption"); encryption.GetLength() > 0) {
    // The bank's files cannot be read: the operator learns why its addon is missing.
    ReportLog("Bank %s not used: unknown encryption '%s'", bank->GetFileName().Data(),
              encryption.Data());
    return false;
  }
  if (bank->GetProperty("pboVersion").GetLength() > 0)
    return false;
  return true;
}

bool CollectConfigFolders(QFBank *bank, void *context) {
  // The prefix is copied: the callback must not depend on the bank keeping its string block.
  RefString prefix = bank->GetPrefix();
  CollectContext collect{prefix.Data(), static_cast<CheckAddonContext *>(context)};
  bank->ForEachEntry(CollectEntry, &collect);
  return true;
}

void NotifyBankReleased(QFBank *bank) {
  // No sound system exists in this program, so nothing holds sounds of the bank.
  if (GEngine != nullptr)
    GEngine->TextBank()->ReleaseBank(bank);
  if (GFileServer != nullptr)
    GFileServer->FlushBank(bank);
}

void MarkBankPreloaded(const char *name) { SetBankMark(name, true); }

void LoadTextureHeaders() {
  SetTexHeadersEnabled(AreTexHeadersEnabled());
  InitTextureHeaders();
  if (!AreTexHeadersEnabled())
    return;
  BankList *banks = GetBankList();
  if (banks != nullptr) {
    for (int32_t i = 0; i < banks->Size(); ++i) {
      QFBank *bank = banks->Get(i);
      if (banks->FindByPrefix(bank->GetPrefix().Data()) != bank)
        continue;
      RefString prefix = bank->GetPrefix();
      bank->ForEachEntry(TextureHeadersOfEntry, const_cast<char *>(prefix.Data()));
    }
  }
  GetTextureHeaderManager().Validate();
}

void AddTextureHeadersFromFile(const BankEntry &file, const char *bankPrefix) {
  const char *name = file.name.Data();
  const int32_t length = int32_t(strlen(name));
  if (length < TexHeadersLength || StrCmpI(name + length - TexHeadersLength, TexHeadersName) != 0)
    return;
  RefString fullName = RefString(bankPrefix) + file.name.GetRefString();
  RefString folderPrefix = RefString(bankPrefix) + RefString(name, length - TexHeadersLength);
  if (folderPrefix.NotNull())
    StrLwr(const_cast<char *>(folderPrefix.Data()));
  // A header file overridden by a loose file does not describe the bank's textures.
  const bool bankBound = !GFilePatching || !file.patched;
  if (!GetTextureHeaderManager().LoadFromFile(fullName.Data(), true, bankBound,
                                              folderPrefix.Data()))
    ReportLog("Failed adding texture headers from file \"%s\"", fullName.Data());
}

RefString GetFirstPatchName(const ParamClass &config) {
  ParamEntryRef patches = config.FindEntry("CfgPatches");
  if (patches.IsNull() || !patches->IsClass())
    return RefString();
  const int32_t count = patches->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = patches->GetEntry(i);
    if (entry.NotNull() && entry->IsClass())
      return entry->GetName().GetRefString();
  }
  return RefString();
}

int CompareByFolder(const ParamFile *a, const ParamFile *b) {
  const char *nameA = a->GetName().Data();
  const char *nameB = b->GetName().Data();
  const int32_t lengthA = FolderPartLength(nameA);
  const int32_t lengthB = FolderPartLength(nameB);
  for (int32_t i = 0;; ++i) {
    const int charA = i < lengthA ? int(static_cast<unsigned char>(LowerAscii(nameA[i]))) : 0;
    const int charB = i < lengthB ? int(static_cast<unsigned char>(LowerAscii(nameB[i]))) : 0;
    if (charB == 0)
      return charA;
    if (charA != charB)
      return charA - charB;
  }
}

void RemoveConfigFromList(AutoArray<ParamFile *> &list, const ParamFile *config) {
  int32_t kept = 0;
  for (int32_t i = 0; i < list.Size(); ++i)
    if (list[i] != config)
      list[kept++] = list[i];
  if (kept < list.Size())
    list.Resize(kept);
}

void PreloadModel(const char *name) {
  ShapeBank *shapes = GetShapeBank();
  Ref<LODShapeWithShadow> shape = shapes->LoadShape(name, ShapeShadow);
  if (shape.IsNull())
    return;
  AbstractTextBank *textures = GEngine != nullptr ? GEngine->TextBank() : nullptr;
  for (int32_t level = 0; level < shape->NLevels(); ++level) {
    ShapeRef *ref = shape->LevelRef(level);
    if (ref == nullptr)
      continue;
    ref->Lock();
    Shape *data = ref->GetShape();
    if (data != nullptr) {
      shape->PrepareLevel(level, false);
      for (int32_t s = 0; s < data->NSections(); ++s)
        if (Texture *texture = data->GetSection(s).GetTexture(); texture && textures)
          textures->PreloadTexture(texture);
      shapes->UntrackLevel(data, ref);
      shapes->TrackLevel(data);
    }
    ref->Unlock();
  }
}

bool IsPlainRelativePath(const char *path) {
  if (path == nullptr)
    return false;
  if (path[0] == '\\' || path[0] == '/')
    return false;
  return strstr(path, "..") == nullptr && strchr(path, ':') == nullptr;
}

uint32_t FileChecksum(const char *path) {
  // A name from the network: it must stay inside the program's folders.
  if (!IsPlainRelativePath(path) || !IsConfinedName(path))
    return 0;
  Ref<IFileBuffer> buffer = OpenFileBuffer(path);
  if (buffer.IsNull() || buffer->IsError())
    return 0;
  CRCCalculator crc;
  crc.Reset();
  char block[ChecksumBlockSize];
  const int32_t size = buffer->GetSize();
  for (int32_t position = 0; position < size;) {
    const int32_t wanted =
        size - position < ChecksumBlockSize ? size - position : ChecksumBlockSize;
    const int32_t read = buffer->ReadBytes(block, position, wanted);
    if (read <= 0)
      return 0;
    crc.Add(block, read);
    position += read;
  }
  return ~crc.GetValue();
}
