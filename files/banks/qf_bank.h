// `QFBank`: one packed bank file (".pbo"): its file, the prefix under which its entries appear
// among all file names, the properties of its version header and, once loaded, the table of its
// entries. Stored entries are served as windows onto the bank's file buffer, packed ones decoded
// into memory. Header values are untrusted: every count, offset and size is checked against the
// file. A bank holds no lock: it is loaded, unloaded and searched on the main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/banks/bank_entry.h"

class ByteBlock;
class IBankLog;
class IFileBuffer;
class ReadHandleInfo;

class QFBank : public RefCount {
public:
  // A closed bank: locked, failed, not loaded.
  QFBank();
  ~QFBank() override;

  // Banks mounted at start-up from the program's own and addon folders stop the program on a
  // broken file (FatalErrorMessage); every other bank logs the same text (ReportLog) and fails.
  void SetStartupBank(bool startup) { _startup = startup; }
  bool IsStartupBank() const { return _startup; }

  // Opens `name` + ".pbo" and mounts it. A missing file: "Cannot open file '%s'", then "The
  // filename '%s' is not lowercase. Run ./install to convert it!" when the name has capitals.
  bool Open(const char *name);
  // Opens a bank stored inside another file: `size` bytes from `start` (0: the whole file).
  bool OpenPart(const char *path, int32_t start, int32_t size);
  // Reads the bank from a buffer the caller made.
  bool OpenOverBuffer(IFileBuffer *buffer);
  // Opens the file buffer when there is none: "Error opening bank %s" when it fails.
  bool OpenBankFile();
  // Reads the version header: properties and the header's prefix (unless a prefix is set or the
  // header's is not a confined relative name). Does not load the entries.
  bool Mount();

  // Reads the entry table (once). A header that promises more bytes than the file holds:
  // "Data file too short '%s'. Expected %lld B, got %lld B". Not locked: "Cannot open bank %s
  // that is not locked" and false.
  bool Load();
  bool Lock();
  // Clears locked and unloads at once when nothing else holds the file buffer.
  void RequestUnlock();
  // Drops the table and the file buffer unless the bank failed, is not loaded, or another holder
  // shares the file buffer. The next access loads the bank again.
  void Unlock();
  bool CanUnlock() const;
  bool OpenFailed() const { return _failed && !_loaded; }
  // Empties the table and releases the file buffer.
  void Clear();
  bool UsesHandle(const ReadHandleInfo *handle) const;
  // Keeps the file's handle and its cached blocks over the file server's suspension.
  void LockFileHandle();
  // The bank file's modification time (0 without a file buffer).
  uint32_t GetFileTime() const;

  // Sets the prefix (and opens a file-use log while that logging is on).
  void SetPrefix(const RefString &prefix);
  const RefString &GetPrefix() const { return _prefix; }
  // The entry of a name that already uses "\" (lowered here; at most 1023 bytes are looked at),
  // or `EmptyEntry()`. Does not load the bank.
  const BankEntry &FindEntry(const char *name) const;
  // Loads the bank and looks the name up.
  bool FileExists(const char *name);
  // Whether a full name begins with the prefix and the rest exists.
  bool HasFile(const char *fullName);
  uint32_t GetEntryOffset(const char *name) const;
  // The first property of that name, without regard to case; null when there is none.
  RefString GetProperty(const char *name) const;
  const AutoArray<BankProperty> &GetProperties() const { return _properties; }

  using EntryFunction = void (*)(const BankEntry &entry, const BankEntryTable &table,
                                 void *context);
  // Loads the bank and calls the function for every entry, bucket by bucket.
  void ForEachEntry(EntryFunction function, void *context);
  // The data area [first, end) over all entries (loading first); false when it is empty.
  bool GetDataRange(uint32_t &first, uint32_t &end);
  // The bytes after the order byte of the trailer (20 in a valid bank); false when there are
  // none.
  bool ReadStoredHash(ByteBlock &block);
  // Reads `size` bytes at `offset` through the bank's file buffer; a short read: "Data file read
  // error (%s, %s)." (entry name, bank file) and false.
  bool ReadRange(uint32_t offset, void *destination, int32_t size, const char *name);
  // A buffer over part of an entry: `start` 0 with `size` -2 (or any size at or above the data
  // size) the whole entry. Null when the bank does not load, the entry is missing or cannot be
  // decoded ("Error decoding %s from %s").
  Ref<IFileBuffer> OpenEntry(const char *name, int32_t start = 0, int32_t size = -2);

  // The entry every failed lookup gives; recognise it by its address.
  static const BankEntry &EmptyEntry();

  const RefString &GetFileName() const { return _fileName; }
  IFileBuffer *GetFileBuffer() const;
  bool IsLocked() const { return _locked; }
  bool IsLoaded() const { return _loaded; }
  bool IsPatched() const { return _patched; }
  bool GetMark() const { return _mark; }
  void SetMark(bool mark) { _mark = mark; }
  bool IsSigned() const { return _signed; }
  void SetSigned(bool value) { _signed = value; }
  const BankEntryTable &GetTable() const { return _table; }
  // Names of the header's entries that are not served because they lead out of the bank's
  // folder (absolute, drive, ".."), in file order; filled by `Load`.
  const AutoArray<RefString> &GetRefusedNames() const { return _refusedNames; }

private:
  // The fatal report of start-up banks, a report line for the others.
  void Failure(const char *format, ...) __attribute__((format(printf, 2, 3)));
  bool OpenCommon(const char *path);
  bool ReadEntries(QIStream &in, uint64_t &sum, bool &truncated);
  void ScanPatchFolder(const char *folder, const char *relative, int32_t depth);
  Ref<IFileBuffer> DecodeEntry(const BankEntry &entry, const char *name, int32_t start,
                               int32_t size);

  Ref<IBankLog> _log;
  RefString _fileName;
  bool _locked = true;
  bool _mark = false;
  bool _signed = false;
  bool _patched = false;
  RefString _prefix;
  BankEntryTable _table;
  AutoArray<BankProperty> _properties;
  AutoArray<RefString> _refusedNames;
  Ref<IFileBuffer> _file;
  bool _loaded = false;
  bool _failed = true;
  bool _startup = false;
};
