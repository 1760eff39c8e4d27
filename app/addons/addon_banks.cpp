#include "app/addons/addon_banks.h"

#include <cstdio>
#include <cstring>

#include "app/addons/addon_configs.h"
#include "app/addons/bank_helpers.h"
#include "core/log/frame_functions.h"
#include "core/platform/file_system.h"
#include "core/platform/keep_alive.h"
#include "core/platform/paths.h"
#include "files/banks/bank_folder_iterator.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "network/server/bank_signature_hash.h"
#include "settings/mod_files.h"
#include "settings/mods.h"
#include "settings/options.h"
#include "settings/shell.h"

namespace {

AutoArray<BankSignatureRecord> BankSignatures;
AutoArray<BankHashRecord> BankHashes;

bool PlainArgumentOpenBank = false;
bool PlainArgumentMissionBank = false;
RefString PlainArgumentNote;

// What MountBank's filter gets: the context and whether the bank's files are collected.
struct OpenContext {
  CheckAddonContext *context;
  bool collect;
};

// The filter, then the after-open callback: the bank joins the list only when both agree.
bool AcceptAndCollect(QFBank *bank, void *data) {
  auto *open = static_cast<OpenContext *>(data);
  if (!AcceptBank(bank))
    return false;
  return !open->collect || CollectConfigFolders(bank, open->context);
}

void KeepAlive() {
  // The start-up progress display refreshes by signalling progress: the server draws nothing.
  GlobalAlive();
}

void AddUnique(AutoArray<RefString> &list, const RefString &text) {
  for (int32_t i = 0; i < list.Size(); ++i)
    if (strcmp(list[i].Data(), text.Data()) == 0)
      return;
  list.Add(text);
}

void RecordOpenedBank(QFBank &bank) {
  if (IsDedicatedServer()) {
    BankSignatureRecord &row = BankSignatures[BankSignatures.Append()];
    row.prefix = bank.GetPrefix();
    ComputeBankSignatureHash(bank, row.storedDigest, 1, 0);
    ComputeBankSignatureHash(bank, row.dataDigestV0, 2, 0);
    ComputeBankSignatureHash(bank, row.dataDigestV2, 2, 2);
  }
  BankHashRecord &entry = BankHashes[BankHashes.Append()];
  entry.prefix = bank.GetPrefix();
  entry.hash = bank.GetProperty("hash");
  if (entry.hash.GetLength() == 0) {
    ByteBlock stored;
    if (bank.ReadStoredHash(stored))
      entry.hash = BytesToHex(stored.Data(), stored.Size());
  }
}

// Compares two paths without regard to ASCII case, "/" and "\" counting as one separator.
bool SamePath(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char x = *a == '/' ? '\\' : *a;
    char y = *b == '/' ? '\\' : *b;
    if (x >= 'A' && x <= 'Z')
      x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = char(y - 'A' + 'a');
    if (x != y)
      return false;
    if (x == 0)
      return true;
  }
}

// The working folder with a separator at its end; empty when it cannot be read.
RefString WorkingFolder() {
  char folder[MaxPathLength + 2];
  if (GetCurrentDirectory(sizeof(folder) - 1, folder) == 0)
    return RefString();
  folder[sizeof(folder) - 2] = 0;
  size_t length = strlen(folder);
  if (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/') {
    folder[length] = '\\';
    folder[length + 1] = 0;
  }
  return RefString(folder);
}

RefString FullPath(const RefString &workingFolder, const char *path) {
  if (!IsPlainRelativePath(path))
    return RefString(path);
  return workingFolder + RefString(path);
}

} // namespace

void CollectAddonFolder(const char *entryName, const char *bankPrefix, CheckAddonContext &context) {
  const char *slash = strrchr(entryName, '\\');
  const char *fileName = slash != nullptr ? slash + 1 : entryName;
  const int32_t folderLength = int32_t(fileName - entryName);
  const bool configuration =
      StrCmpI(fileName, "config.cpp") == 0 || StrCmpI(fileName, "config.bin") == 0;
  if (configuration)
    context.SetHasConfiguration();
  if (!configuration && StrCmpI(fileName, "stringtable.csv") != 0 &&
      StrCmpI(fileName, "stringtable.xml") != 0 && StrCmpI(fileName, "stringtable.bin") != 0)
    return;
  if (context.AddonFolders() == nullptr)
    return;
  AddUnique(*context.AddonFolders(), RefString(bankPrefix) + RefString(entryName, folderLength));
}

void OpenBanksInFolder(BankFolderRequest &request, const char *path) {
  KeepAlive();
  // Names in ascending byte order once lower-cased, so the winner among banks of one prefix does
  // not depend on the file system's listing order.
  AutoArray<RefString> names;
  BankFolderIterator folder;
  for (bool more = folder.Open(path); more; more = folder.Next()) {
    RefString name(folder.GetName(), int32_t(strlen(folder.GetName())) - 4);
    if (name.IsNull())
      continue;
    StrLwr(const_cast<char *>(name.Data()));
    int32_t at = names.Size();
    bool present = false;
    for (int32_t i = 0; i < names.Size(); ++i) {
      int order = strcmp(names[i].Data(), name.Data());
      if (order == 0) {
        present = true;
        break;
      }
      if (order > 0) {
        at = i;
        break;
      }
    }
    if (present)
      continue;
    names.Add(name);
    for (int32_t i = names.Size() - 1; i > at; --i)
      names[i] = names[i - 1];
    names[at] = name;
  }

  char directory[MaxPathLength + 2];
  snprintf(directory, sizeof(directory), "%s\\", path);
  char prefixBase[MaxPathLength + 2];
  snprintf(prefixBase, sizeof(prefixBase), "%s\\", request.folder.Data());
  for (int32_t i = 0; i < names.Size(); ++i) {
    KeepAlive();
    Ref<CheckAddonContext> context = new CheckAddonContext(&request.addonFolders);
    OpenContext open{context, request.collectConfigurations};
    QFBank *bank = MountBank(directory, prefixBase, names[i].Data(), request.prefixIsName,
                             AcceptAndCollect, &open, BankOrigin::Startup);
    if (bank == nullptr)
      continue;
    if (request.readEntriesNow)
      bank->Load();
    if (request.registerHandle)
      bank->LockFileHandle();
    if (request.signatureCheck)
      bank->SetSigned(true);
    RecordOpenedBank(*bank);
  }
}

int32_t GetBankSignatureCount() { return BankSignatures.Size(); }
const BankSignatureRecord &GetBankSignature(int32_t index) { return BankSignatures[index]; }
int32_t GetBankHashCount() { return BankHashes.Size(); }
const BankHashRecord &GetBankHash(int32_t index) { return BankHashes[index]; }

void ClearBankRecords() {
  BankSignatures.Clear();
  BankHashes.Clear();
}

bool IsPlainArgumentOpenBank() { return PlainArgumentOpenBank; }
bool IsPlainArgumentMissionBank() { return PlainArgumentMissionBank; }
const RefString &GetPlainArgumentNote() { return PlainArgumentNote; }

void OpenPlainArgumentBank(const char *argument, AutoArray<RefString> &addonFolders) {
  PlainArgumentOpenBank = false;
  PlainArgumentMissionBank = false;
  PlainArgumentNote.Release();
  if (argument == nullptr || argument[0] == 0)
    return;
  const char *slash = strrchr(argument, '\\');
  const char *fileName = slash != nullptr ? slash + 1 : argument;
  const char *dot = strrchr(fileName, '.');
  if (dot == nullptr || StrCmpI(dot, ".pbo") != 0 || !FileExists(argument))
    return;

  // A bank opened before: bank file paths and a relative argument are taken below the working
  // folder; separators compare alike, since the argument may use either.
  const RefString working = WorkingFolder();
  const RefString wanted = FullPath(working, argument);
  BankList *banks = GetBankList();
  for (int32_t i = 0; banks != nullptr && i < banks->Size(); ++i) {
    QFBank *bank = banks->Get(i);
    if (SamePath(FullPath(working, bank->GetFileName().Data()).Data(), wanted.Data())) {
      PlainArgumentOpenBank = true;
      PlainArgumentNote = bank->GetPrefix();
      return;
    }
  }

  // Open it under its own name; "/" separates folders as "\" does.
  RefString base(argument, int32_t(dot - argument));
  if (base.IsNull())
    return;
  StrLwr(const_cast<char *>(base.Data()));
  const char *text = base.Data();
  const char *last = strrchr(text, '\\');
  const char *lastSlash = strrchr(text, '/');
  if (last == nullptr || (lastSlash != nullptr && lastSlash > last))
    last = lastSlash;
  const int32_t directoryLength = last != nullptr ? int32_t(last - text) + 1 : 0;
  RefString directory(text, directoryLength);
  RefString name(text + directoryLength);

  const int32_t foldersBefore = addonFolders.Size();
  Ref<CheckAddonContext> context = new CheckAddonContext(&addonFolders);
  OpenContext open{context, true};
  Ref<QFBank> bank = MountBank(directory.Data(), "", name.Data(), true, AcceptAndCollect, &open);
  if (bank.IsNull())
    return;
  PlainArgumentNote = bank->GetPrefix();
  if (context->HasConfiguration() || !bank->FileExists("mission.sqm")) {
    bank->LockFileHandle();
    bank->SetSigned(true);
    return;
  }
  UnloadBank(bank);
  if (addonFolders.Size() > foldersBefore)
    addonFolders.Delete(foldersBefore, addonFolders.Size() - foldersBefore);
  PlainArgumentMissionBank = true;
  PlainArgumentNote = directory + name;
}

namespace {

void MarkPatchBank(const char *name, const char *folder, void *context) {
  (void)name, (void)context;
  MarkBankPreloaded(folder);
}

} // namespace

void InitGameAddons() {
  if (BankList *banks = GetBankList())
    banks->AddBeforeUnload(NotifyBankReleased);

  BankFolderRequest request;
  request.folder = "addons";
  request.prefixIsName = true;
  request.collectConfigurations = true;
  request.readEntriesNow = false;
  request.registerHandle = true;
  request.signatureCheck = true;
  OpenModBanks("addons", request, OpenBanksInFolder);

  request.folder = "common";
  OpenBanksInFolder(request, "common");

  request.folder = "Campaigns";
  request.prefixIsName = false;
  request.collectConfigurations = false;
  request.registerHandle = false;
  request.signatureCheck = false;
  OpenModBanks("Campaigns", request, OpenBanksInFolder);

  OpenPlainArgumentBank(GetPlainArgument(), request.addonFolders);

  LoadAddonConfigs(request.addonFolders);
  MergeAddonConfigs();
  ClearAddonConfigs();

  ForEachPatch(MarkPatchBank, nullptr);
}
