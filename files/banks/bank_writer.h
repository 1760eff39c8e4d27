// The bank writer: lists a folder's files (`BankFileList`), orders and filters them, and writes
// them as one bank, stored or compressed, with the SHA-1 trailer over what it wrote. Missions
// are packed this way before they are sent. Runs on the calling thread (the main thread).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "files/banks/bank_entry.h"

class BankEncryption;
class IBankChecker;
class QIStream;
class QOStream;

// The extensions every caller stores without compressing; null-terminated.
extern const char *const DefaultStoredExtensions[];

// One file of a bank being written: the header words, the name as scanned ("/" between
// folders, the disk's letter case) and its place from the order file.
struct BankFileEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  // Where a scanned file lies on disk (absolute, as the folder listed it); null for entries the
  // caller lists, which are read from the folder + "/" + name.
  RefString source;
  uint32_t method = BankMethodStored;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
  uint32_t timeStamp = 0;
  uint32_t dataSize = 0;
  // The line of the order file that listed the file last; 0 when none did.
  int32_t orderKey = 0;

  // The name and its zero byte, then the five words.
  void Write(QOStream &out) const;
  // Fills the entry from a header entry (at most 255 name bytes kept, not lowered).
  void Read(QIStream &in);
};

// 1 when the name matches the pattern, -1 when it matches a pattern beginning with "~" (the
// rest), else 0.
int MatchPattern(const char *pattern, const char *name);

class BankFileList {
public:
  BankFileList() = default;

  // Scans the folder, applies the order file and the exclusion patterns (each may be null),
  // sorts and finishes the list.
  void Build(const char *folder, const char *orderFile, const char *const *patterns,
             int32_t patternCount);
  // Appends every file below the folder, named as the bank stores it (lower case, "/" between
  // folders) and read from where it lies whatever its letter case. Folders whose names begin
  // with "." and linked folders are not entered, nor folders deeper than 64.
  void ScanFolder(const char *path, const char *relative);
  // Line n of the file (a pattern) gives every matching entry the key n.
  void ReadOrderFile(const char *path);
  // The first pattern that matches decides: 1 removes, -1 keeps.
  void Exclude(const char *const *patterns, int32_t count);
  // By key, then name without regard to case; `ordered` drops the entries no line listed. Two
  // files with the same name in the bank are reported with both paths ("Files %s and %s both
  // pack as %s") and make `NamesCollide` true.
  void Sort(bool ordered);
  // Adds up the total and appends the end entry.
  void Finish();
  void Clear();
  void Add(const BankFileEntry &entry) { _entries.Add(entry); }

  // Nothing without properties; else the version entry, the pairs and one zero byte.
  static void WriteVersionHeader(QOStream &out, const BankProperty *properties, int32_t count);
  // Every entry, the end entry included, unless `skip`; answers the bytes written.
  int32_t WriteEntries(QOStream &out, bool skip) const;
  // Writes the header and the data of every entry read from folder + "/" + name. True when
  // every source gave exactly the bytes the list holds for it.
  bool WriteBank(QOStream &out, const char *folder, bool compress,
                 const char *const *storedExtensions, const BankProperty *properties, int32_t count,
                 IBankChecker *checker, bool skipEntryHeaders);

  const AutoArray<BankFileEntry> &Entries() const { return _entries; }
  AutoArray<BankFileEntry> &Entries() { return _entries; }
  uint32_t GetNewest() const { return _newest; }
  uint32_t GetTotal() const { return _total; }
  bool NamesCollide() const { return _namesCollide; }

private:
  void Scan(const char *path, const char *relative, int32_t depth);

  AutoArray<BankFileEntry> _entries;
  uint32_t _newest = 0;
  uint32_t _total = 0;
  bool _namesCollide = false;
};

// Packs a folder into a bank with the digest trailer. 0 when the bank was written or is newer
// than every source; 12 when the stream failed or a source gave fewer bytes than listed (the old
// bank is then left as it was).
int PackFolder(const char *bankPath, const char *folder, bool compress, const char *orderFile,
               const char *const *storedExtensions, const BankProperty *properties, int32_t count,
               const char *const *patterns, int32_t patternCount, bool skipEntryHeaders);
// As `PackFolder` over the given entries (names relative to the folder), always written.
int PackEntries(const char *bankPath, const char *folder, bool compress,
                const BankFileEntry *entries, int32_t entryCount,
                const char *const *storedExtensions, const BankProperty *properties, int32_t count,
                bool skipEntryHeaders);
// Packs into the caller's stream without digest and trailer.
void PackFolderUnchecked(QOStream &out, const char *folder, bool compress, const char *orderFile,
                         const char *const *storedExtensions, const BankProperty *properties,
                         int32_t count, const char *const *patterns, int32_t patternCount,
                         bool skipEntryHeaders);
// Packs with an encrypted header block; the entries whose extension is listed (all when the
// list is null) are encoded. The properties must name the encryption ("encryption"). No digest.
void PackFolderEncrypted(QOStream &out, const char *folder, BankEncryption *encryption,
                         const BankProperty *properties, int32_t count, const char *const *patterns,
                         int32_t patternCount, const char *const *extensions);
