// Finding the signatures of a file: the signature files "<file name>.*.zvsign" beside it, the
// one made with an accepted key, and the names of the keys that signed it (cached per path for
// the whole run). Main thread only: the cache takes no lock.
#pragma once

#include <cstdint>

template <class Type> class Array;
class DataSignature;
class PublicKey;
class RefString;

// One entry of a folder listing. `folder` is the folder as opened (lower case, "/").
struct FolderEntry {
  const char *folder;
  const char *name;
  bool isDirectory;
};

// Answers true to stop the scan.
using ForEachFileCallback = bool (*)(const FolderEntry &entry, void *context);

// Calls the callback for every entry of the folder (written with "\" in any case) whose name
// matches the pattern (MatchWildcard; "." and ".." never), in the order the C library lists
// them. True when a callback answered true; false when none did or the folder cannot be opened.
bool ForEachFile(const char *folder, const char *pattern, ForEachFileCallback callback,
                 void *context);

// The first signature file of the file `path` (in listing order) made with one of the accepted
// keys (same name, same content) whose version is at least `minVersion`; it is moved into
// `out`. False when there is none, and for a path without "\".
bool FindDataSignature(DataSignature &out, const char *path, const PublicKey *keys,
                       int32_t keyCount, int32_t minVersion);

// Whether a signature file beside the file was made with a key of one of the names (compared
// without case). The folder is scanned once per path for the whole run: signature files added
// later are not seen.
bool HasSignatureByKeyName(const char *path, const Array<RefString> &keyNames);
