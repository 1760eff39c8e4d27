#include "settings/mod_files.h"

#include <cstring>
#include <sys/stat.h>

#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/hash_writer.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"

namespace {

constexpr int32_t DefaultNameMax = 255;

// Joins two texts into the buffer; false when the result would not fit.
bool Join(char *buffer, size_t size, const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  if (la + lb + 1 > size)
    return false;
  memcpy(buffer, a, la);
  memcpy(buffer + la, b, lb + 1);
  return true;
}

// Equal file names: A-Z folded and both separators alike.
bool SameFileName(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char ca = *a == '/' ? '\\' : *a, cb = *b == '/' ? '\\' : *b;
    if (ca >= 'A' && ca <= 'Z')
      ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z')
      cb = char(cb - 'A' + 'a');
    if (ca != cb)
      return false;
    if (ca == 0)
      return true;
  }
}

// The extension after the last "." of the part after the last "\" (null when none).
const char *Extension(const char *name) {
  const char *slash = strrchr(name, '\\');
  const char *base = slash ? slash + 1 : name;
  const char *dot = strrchr(base, '.');
  return dot;
}

struct HashWalk {
  const char *modPath;
  AutoArray<RefString> *texts;
};

RefString StoredDigestOf(const char *fullPath) {
  BankList *banks = GetBankList();
  if (banks == nullptr)
    return RefString();
  for (int32_t i = 0; i < banks->Size(); ++i) {
    QFBank *bank = banks->Get(i);
    if (!SameFileName(bank->GetFileName(), fullPath))
      continue;
    ByteBlock digest;
    if (!bank->ReadStoredHash(digest))
      return RefString();
    return BytesToHex(digest.Data(), digest.Size());
  }
  return RefString();
}

bool CollectBankDigest(const DirEntry &entry, void *context) {
  HashWalk &walk = *static_cast<HashWalk *>(context);
  if (entry.isFolder)
    return false;
  const char *extension = Extension(entry.name);
  if (extension == nullptr || StrCmpI(extension, ".pbo") != 0)
    return false;
  char path[MaxPathLength + 1];
  if (!Join(path, sizeof(path), entry.folder, entry.name))
    return false;
  walk.texts->Add(StoredDigestOf(path));
  return false;
}

bool CollectDataFolder(const DirEntry &entry, void *context) {
  if (!entry.isFolder)
    return false;
  if (StrCmpI(entry.name, "dta") != 0 && StrCmpI(entry.name, "addons") != 0 &&
      StrCmpI(entry.name, "bin") != 0)
    return false;
  char name[MaxPathLength + 1];
  char folder[MaxPathLength + 1];
  if (!Join(name, sizeof(name), entry.folder, entry.name) ||
      !Join(folder, sizeof(folder), name, "\\"))
    return false;
  ForEachDirEntry(folder, CollectBankDigest, context);
  return false;
}

struct FindContext {
  const char *name;
  RefString found;
};

bool TryModFolder(const RefString &folder, void *context) {
  FindContext &find = *static_cast<FindContext *>(context);
  // The base game's candidate is the name itself: a leading "\" would leave the working folder.
  RefString candidate =
      folder.IsNull() ? RefString(find.name) : folder + RefString("\\") + RefString(find.name);
  if (!FileExists(candidate))
    return false;
  find.found = candidate;
  return true;
}

} // namespace

bool ForEachDirEntry(const char *folder, DirEntryFunction function, void *context) {
  DIR *dir = OpenDirectory(folder);
  if (dir == nullptr)
    return false;
  char system[MaxPathLength + 1];
  size_t folderLength = strlen(folder);
  bool fits = folderLength <= size_t(MaxPathLength);
  if (fits) {
    memcpy(system, folder, folderLength + 1);
    ConvertToUnixPath(system);
  }
  bool stopped = false;
  while (dirent *item = readdir(dir)) {
    if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
      continue;
    bool isFolder = false;
    size_t nameLength = strlen(item->d_name);
    if (fits && folderLength + nameLength <= size_t(MaxPathLength)) {
      memcpy(system + folderLength, item->d_name, nameLength + 1);
      struct stat info;
      isFolder = stat(system, &info) == 0 && S_ISDIR(info.st_mode);
      system[folderLength] = 0;
    }
    DirEntry entry{folder, item->d_name, isFolder};
    if (function(entry, context)) {
      stopped = true;
      break;
    }
  }
  closedir(dir);
  return stopped;
}

RefString BytesToHex(const uint8_t *bytes, int32_t count) {
  if (bytes == nullptr || count <= 0)
    return RefString();
  static const char digits[] = "0123456789abcdef";
  AutoArray<char> text;
  text.Resize(count * 2 + 1);
  for (int32_t i = 0; i < count; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  text[count * 2] = 0;
  return RefString(text.Data());
}

RefString ComputeModHash(const char *modPath) {
  AutoArray<RefString> texts;
  HashWalk walk{modPath, &texts};
  RefString folder = RefString(modPath) + RefString("\\");
  ForEachDirEntry(folder, CollectDataFolder, &walk);
  texts.QSort([](const RefString *a, const RefString *b) { return StrCmpI(*a, *b); });
  HashWriter hash;
  for (const RefString &text : texts)
    hash.Write(text.Data(), text.GetLength());
  AutoArray<uint8_t> digest;
  if (!hash.GetResult(digest))
    return RefString();
  return BytesToHex(digest.Data(), digest.Size());
}

RefString GetDefaultName(const char *name, const char *extension) {
  if (name == nullptr || *name == 0)
    return RefString();
  if (*name == '#')
    return RefString(name);
  if (*name == '\\')
    ++name;
  char buffer[DefaultNameMax + 1];
  size_t length = strnlen(name, DefaultNameMax);
  memcpy(buffer, name, length);
  buffer[length] = 0;
  const char *slash = strrchr(buffer, '\\');
  if (strchr(slash ? slash + 1 : buffer, '.') == nullptr && extension != nullptr) {
    size_t room = DefaultNameMax - length;
    size_t add = strnlen(extension, room);
    memcpy(buffer + length, extension, add);
    buffer[length + add] = 0;
  }
  StrLwr(buffer);
  return RefString(buffer);
}

RefString GetPictureName(const char *name) { return GetDefaultName(name, ".paa"); }
RefString GetAnimationName(const char *name) { return GetDefaultName(name, ".rtm"); }
RefString GetShapeName(const char *name) { return GetDefaultName(name, ".p3d"); }
RefString GetSoundName(const char *name) { return GetDefaultName(name, ".wss"); }

RefString FindModFile(const char *name, const char *extension) {
  RefString normalised = GetDefaultName(name, extension);
  if (normalised.Data()[0] == '\\' || normalised.IsNull())
    return normalised;
  FindContext find{normalised.Data(), RefString()};
  if (ForEachModPath(TryModFolder, &find))
    return find.found;
  return normalised;
}

void SplitModNames(const char *list, AutoArray<RefString> &names) {
  if (list == nullptr)
    return;
  const char *start = list;
  for (;;) {
    const char *end = start;
    while (*end != 0 && *end != ';')
      ++end;
    const char *begin = start;
    for (const char *p = start; p < end; ++p)
      if (*p == '\\')
        begin = p + 1;
    for (const char *p = begin; p < end; ++p)
      if (*p == '/')
        begin = p + 1;
    if (end > begin)
      names.Add(RefString(begin, int32_t(end - begin)));
    if (*end == 0)
      return;
    start = end + 1;
  }
}
