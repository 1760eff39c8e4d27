#include "files/signatures/signature_files.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "core/platform/wildcard.h"
#include "files/signatures/data_signature.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr const char *SignatureSuffix = ".*.zvsign";

// A path split at its last "\": the folder keeps the "\", the pattern is the file name followed
// by ".*.zvsign". False for a path without "\".
bool SplitSignaturePath(const char *path, RefString &folder, RefString &pattern) {
  const char *slash = path != nullptr ? std::strrchr(path, '\\') : nullptr;
  if (slash == nullptr)
    return false;
  folder = RefString(path, int32_t(slash + 1 - path));
  pattern = RefString(slash + 1) + RefString(SignatureSuffix);
  return true;
}

// folder + name in `buffer` (a "/" put between them when the folder lacks one); false when the
// result would be longer than a path may be.
bool JoinPath(char (&buffer)[MaxPathLength + 1], const char *folder, size_t folderLength,
              const char *name) {
  const bool separator = folderLength > 0 && folder[folderLength - 1] != '/';
  const size_t nameLength = std::strlen(name);
  const size_t total = folderLength + (separator ? 1 : 0) + nameLength;
  if (total > size_t(MaxPathLength))
    return false;
  std::memcpy(buffer, folder, folderLength);
  size_t at = folderLength;
  if (separator)
    buffer[at++] = '/';
  std::memcpy(buffer + at, name, nameLength + 1);
  return true;
}

struct FindContext {
  DataSignature *out;
  const PublicKey *keys;
  int32_t keyCount;
  int32_t minVersion;
};

bool TakeAcceptedSignature(const FolderEntry &entry, void *context) {
  if (entry.isDirectory)
    return false;
  auto &find = *static_cast<FindContext *>(context);
  char path[MaxPathLength + 1];
  DataSignature signature;
  if (!JoinPath(path, entry.folder, std::strlen(entry.folder), entry.name) ||
      !LoadDataSignature(signature, path) || signature.version < find.minVersion)
    return false;
  for (int32_t i = 0; i < find.keyCount; ++i) {
    if (find.keys[i].IsSameKey(signature.name, signature.keyContent)) {
      *find.out = static_cast<DataSignature &&>(signature);
      return true;
    }
  }
  return false;
}

// The names of the keys that signed one file.
struct SignatureNames {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  const char *GetKey() const { return path.Data(); }

  RefString path;
  AutoArray<RefString> names;
};

// File path (without case) -> key names; filled on demand and kept for the run.
constinit MapStringToClass<SignatureNames> SignatureNameCache;

bool CollectKeyName(const FolderEntry &entry, void *context) {
  if (entry.isDirectory)
    return false;
  auto &names = *static_cast<AutoArray<RefString> *>(context);
  char path[MaxPathLength + 1];
  if (!JoinPath(path, entry.folder, std::strlen(entry.folder), entry.name))
    return false;
  QIFStream in;
  in.Open(path);
  if (in.fail())
    return false;
  // Only the name and the key content are read.
  PublicKey key;
  SerializeBinStream stream(&in);
  key.Serialize(stream);
  if (in.fail())
    return false;
  for (const RefString &name : names)
    if (std::strcmp(name.Data(), key.name.Data()) == 0)
      return false;
  names.Add(key.name);
  return false;
}

} // namespace

bool ForEachFile(const char *folder, const char *pattern, ForEachFileCallback callback,
                 void *context) {
  const size_t length = folder != nullptr ? std::strlen(folder) : 0;
  if (length == 0 || length > size_t(MaxPathLength))
    return false;
  char unixFolder[MaxPathLength + 1];
  std::memcpy(unixFolder, folder, length + 1);
  ConvertToUnixPath(unixFolder);
  DIR *directory = OpenDirectory(unixFolder);
  if (directory == nullptr)
    return false;
  bool stopped = false;
  while (!stopped) {
    const dirent *item = readdir(directory);
    if (item == nullptr)
      break;
    const char *name = item->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        !MatchWildcard(name, pattern))
      continue;
    char path[MaxPathLength + 1];
    struct stat status;
    const bool isDirectory = JoinPath(path, unixFolder, length, name) && stat(path, &status) == 0 &&
                             S_ISDIR(status.st_mode);
    const FolderEntry entry = {unixFolder, name, isDirectory};
    stopped = callback(entry, context);
  }
  closedir(directory);
  return stopped;
}

bool FindDataSignature(DataSignature &out, const char *path, const PublicKey *keys,
                       int32_t keyCount, int32_t minVersion) {
  RefString folder;
  RefString pattern;
  if (!SplitSignaturePath(path, folder, pattern) || keys == nullptr || keyCount <= 0)
    return false;
  FindContext context = {&out, keys, keyCount, minVersion};
  return ForEachFile(folder, pattern, TakeAcceptedSignature, &context);
}

bool HasSignatureByKeyName(const char *path, const Array<RefString> &keyNames) {
  const char *key = path != nullptr ? path : "";
  const SignatureNames *entry = SignatureNameCache.Find(key);
  if (entry == nullptr) {
    SignatureNames found;
    found.path = RefString(key);
    RefString folder;
    RefString pattern;
    if (SplitSignaturePath(key, folder, pattern))
      ForEachFile(folder, pattern, CollectKeyName, &found.names);
    SignatureNameCache.Add(found);
    entry = SignatureNameCache.Find(key);
    if (entry == nullptr)
      return false;
  }
  for (const RefString &signer : entry->names)
    for (const RefString &wanted : keyNames)
      if (StrICmp(signer.Data(), wanted.Data()) == 0)
        return true;
  return false;
}
