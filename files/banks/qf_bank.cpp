#include "files/banks/qf_bank.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "files/banks/bank_encryption.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_log.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/requestable_object.h"
#include "files/signatures/byte_block.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzss.h"
#include "files/streams/plain_files.h"

namespace {

constexpr int32_t MaxJoinedName = 1023;
// Folder scans go no deeper (a symlink loop or a hostile tree would exhaust the stack).
constexpr int32_t MaxScanDepth = 64;
// LZSS yields at most 144 bytes from 17 input bytes; a larger claim is a broken header.
constexpr uint64_t MaxLzssExpansion = 9;

constinit const BankEntry EmptyBankEntry{};

// a + b cut at 1023 bytes.
void JoinCut(char (&out)[MaxJoinedName + 1], const char *a, const char *b) {
  snprintf(out, sizeof(out), "%s%s", a != nullptr ? a : "", b != nullptr ? b : "");
}

bool HasCapital(const char *text) {
  for (; *text; ++text)
    if (*text >= 'A' && *text <= 'Z')
      return true;
  return false;
}

// Skips one header entry without keeping its name; the name's length is stored. False when the
// stream ends inside the entry; `empty` tells an entry with an empty name (the end of a list).
bool SkipHeaderEntry(QIStream &in, bool &empty, int32_t &nameLength) {
  nameLength = 0;
  int c = 0;
  while (nameLength < BankMaxNameLength && (c = in.Get()) > 0)
    ++nameLength;
  if (c < 0 && nameLength == 0) {
    // The stream ended where an entry would begin: the end of the list.
    empty = true;
    return true;
  }
  if (c < 0)
    return false;
  empty = nameLength == 0;
  uint8_t words[20];
  return in.Read(words, 20) == 20;
}

} // namespace

const BankEntry &QFBank::EmptyEntry() { return EmptyBankEntry; }

QFBank::QFBank() = default;

QFBank::~QFBank() { Clear(); }

void QFBank::Failure(const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (_startup)
    CurrentFrameFunctions()->FatalErrorMessage(format, args);
  else
    CurrentFrameFunctions()->ReportLog(format, args);
  va_end(args);
}

IFileBuffer *QFBank::GetFileBuffer() const { return _file.GetRef(); }

// Opening

bool QFBank::OpenCommon(const char *path) {
  _fileName = path;
  if (!PlainFileExists(path)) {
    Failure("Cannot open file '%s'", path);
    if (HasCapital(path))
      Failure("The filename '%s' is not lowercase. Run ./install to convert it!", path);
    _failed = true;
    return false;
  }
  return true;
}

bool QFBank::Open(const char *name) {
  char path[MaxJoinedName + 1];
  JoinCut(path, name, ".pbo");
  if (!OpenCommon(path))
    return false;
  _failed = false;
  _table.Reset();
  return Mount();
}

bool QFBank::OpenPart(const char *path, int32_t start, int32_t size) {
  if (!OpenCommon(path))
    return false;
  if (size != 0) {
    Ref<IFileBuffer> whole = new FileBufferLoading(_fileName);
    Ref<IFileBuffer> part = new FileBufferSub(whole, start, size);
    if (part->IsError()) {
      Failure("Error opening bank %s", _fileName.Data());
      _failed = true;
      return false;
    }
    _file = part;
  }
  _failed = false;
  _table.Reset();
  return Mount();
}

bool QFBank::OpenOverBuffer(IFileBuffer *buffer) {
  _file = buffer;
  _failed = false;
  _table.Reset();
  return Mount();
}

bool QFBank::OpenBankFile() {
  if (_file.NotNull())
    return true;
  Ref<IFileBuffer> file = new FileBufferLoading(_fileName);
  if (file->IsError()) {
    Failure("Error opening bank %s", _fileName.Data());
    _failed = true;
    return false;
  }
  _file = file;
  return true;
}

bool QFBank::Mount() {
  if (!OpenBankFile())
    return false;
  QIStreamDataSource in;
  in.AttachSource(_file);
  BankEntry entry;
  bool version = ReadHeaderEntry(entry, in);
  if (entry.name.NotNull() || !version)
    return true;
  for (;;) {
    RefString name = ReadHeaderString(in);
    if (name.IsNull())
      break;
    RefString value = ReadHeaderString(in);
    if (StrICmp(name, "prefix") == 0) {
      // A prefix from content must stay a relative name; otherwise the mount's own applies.
      if (_prefix.IsNull() && value.NotNull() && IsConfinedName(value))
        SetPrefix(value + RefString("\\"));
      continue;
    }
    BankProperty property;
    property.name = name;
    property.value = value;
    _properties.Add(property);
  }
  return true;
}

// Loading

bool QFBank::ReadEntries(QIStream &in, uint64_t &sum, bool &truncated) {
  // Counting pass: the table is sized once, ahead of the inserts.
  const int32_t start = in.TellG();
  int32_t count = 0;
  for (;;) {
    bool empty = false;
    int32_t nameLength = 0;
    if (!SkipHeaderEntry(in, empty, nameLength) || empty)
      break;
    ++count;
  }
  if (!_table.Reserve(count))
    return false;
  in.SeekG(start);
  BankEntry entry;
  for (;;) {
    const int32_t at = in.TellG();
    bool cut = false;
    ReadHeaderEntry(entry, in, &cut);
    if (cut) {
      // What the entry needs at least: its name, the zero byte and five words.
      truncated = true;
      sum = uint64_t(at) + uint64_t(entry.name.GetLength()) + 21;
      return true;
    }
    entry.offset = uint32_t(sum);
    sum += entry.dataSize;
    if (entry.name.IsNull())
      return true;
    // Names leading out of the bank's folder (absolute, drive, "..") are not served.
    if (!IsConfinedName(entry.name)) {
      _refusedNames.Add(entry.name);
      continue;
    }
    if (!_table.Insert(entry))
      return false;
  }
}

bool QFBank::Load() {
  if (!_locked) {
    ReportLog("Cannot open bank %s that is not locked", _prefix.Data());
    return false;
  }
  if (_failed)
    return false;
  if (_loaded)
    return true;
  _table.Reset();
  _refusedNames.Clear();
  if (!OpenBankFile())
    return false;

  bool ok = true;
  bool truncated = false;
  uint64_t sum = 0;
  int64_t dataStart = 0;
  const int64_t fileSize = _file->GetSize();
  {
    QIStreamDataSource in;
    in.AttachSource(_file);
    BankEntry first;
    const bool version = ReadHeaderEntry(first, in);
    in.SeekG(0);
    if (first.name.NotNull() || !version) {
      ok = ReadEntries(in, sum, truncated);
      dataStart = in.TellG();
    } else {
      // The version header: skip it and its properties (stored at mount).
      ReadHeaderEntry(first, in);
      for (;;) {
        RefString name = ReadHeaderString(in, &truncated);
        if (name.IsNull())
          break;
        ReadHeaderString(in, &truncated);
      }
      RefString encryption = GetProperty("encryption");
      if (truncated) {
        sum = uint64_t(in.TellG()) + 1;
      } else if (encryption.IsNull()) {
        ok = ReadEntries(in, sum, truncated);
        dataStart = in.TellG();
      } else {
        uint8_t words[8];
        if (in.Read(words, 8) != 8) {
          truncated = true;
          sum = uint64_t(in.TellG()) + 8;
        } else {
          uint32_t plainSize = uint32_t(words[0]) | uint32_t(words[1]) << 8 |
                               uint32_t(words[2]) << 16 | uint32_t(words[3]) << 24;
          uint32_t codedSize = uint32_t(words[4]) | uint32_t(words[5]) << 8 |
                               uint32_t(words[6]) << 16 | uint32_t(words[7]) << 24;
          const int64_t blockStart = in.TellG();
          dataStart = blockStart + int64_t(codedSize);
          // A block that passes the file end is caught by the size check below.
          if (dataStart <= fileSize && plainSize <= uint32_t(INT32_MAX)) {
            Ref<BankEncryption> coder = CreateEncryption(encryption, 0);
            ByteBlock coded;
            ByteBlock plain;
            if (coder.NotNull()) {
              ok = coded.Allocate(int32_t(codedSize)) && plain.Allocate(int32_t(plainSize));
              if (ok && in.Read(coded.Data(), int32_t(codedSize)) != int32_t(codedSize))
                ok = false;
              if (ok) {
                QIStrStream source(coded.Data(), coded.Size());
                if (coder->Decode(plain.Data(), plain.Size(), source)) {
                  QIStrStream header(plain.Data(), plain.Size());
                  bool cut = false;
                  ok = ReadEntries(header, sum, cut);
                  // A decoded block without its end entry holds no usable header.
                  if (cut) {
                    _table.Reset();
                    sum = 0;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  if (!ok) {
    // The memory for the table or a header block could not be had.
    ReportLog("Cannot load bank %s: out of memory", _fileName.Data());
    _table.Reset();
    _file.Release();
    _failed = true;
    return false;
  }
  const int64_t expected = truncated ? int64_t(sum) : dataStart + int64_t(sum);
  if (truncated || expected > fileSize) {
    Failure("Data file too short '%s'. Expected %lld B, got %lld B", _fileName.Data(),
            (long long)expected, (long long)(expected < fileSize ? expected : fileSize));
    _table.Reset();
    _file.Release();
    _failed = true;
    return false;
  }
  _table.AddToOffsets(uint32_t(dataStart));
  if (GFilePatching)
    ScanPatchFolder(_prefix, "", 0);
  _table.Trim();
  _loaded = true;
  return true;
}

void QFBank::ScanPatchFolder(const char *folder, const char *relative, int32_t depth) {
  if (folder == nullptr || folder[0] == 0 || depth >= MaxScanDepth)
    return;
  char path[MaxJoinedName + 1];
  JoinCut(path, folder, relative);
  ConvertToUnixPath(path);
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '/')
    path[--length] = 0;
  DIR *dir = OpenDirectory(path);
  if (dir == nullptr)
    return;
  while (dirent *item = readdir(dir)) {
    const char *name = item->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      continue;
    char full[MaxPathLength + 1];
    if (snprintf(full, sizeof(full), "%s/%s", path, name) >= int(sizeof(full)))
      continue;
    struct stat info;
    if (lstat(full, &info) != 0)
      continue;
    char inner[MaxJoinedName + 1];
    if (S_ISDIR(info.st_mode)) {
      snprintf(inner, sizeof(inner), "%s%s\\", relative, name);
      ScanPatchFolder(folder, inner, depth + 1);
      continue;
    }
    // Symbolic links count as the files they lead to; linked folders are not entered.
    if (S_ISLNK(info.st_mode) && (stat(full, &info) != 0 || !S_ISREG(info.st_mode)))
      continue;
    JoinCut(inner, relative, name);
    const BankEntry *entry = _table.Find(inner);
    if (entry == nullptr)
      continue;
    BankEntry copy = *entry;
    copy.patched = true;
    _table.Insert(copy);
    _patched = true;
  }
  closedir(dir);
}

bool QFBank::Lock() {
  _locked = true;
  return Load();
}

void QFBank::RequestUnlock() {
  _locked = false;
  if (CanUnlock())
    Unlock();
}

void QFBank::Unlock() {
  if (_failed || !_loaded)
    return;
  if (_file.NotNull() && _file->RefCounter() > 1)
    return;
  _file.Release();
  _loaded = false;
  Clear();
}

bool QFBank::CanUnlock() const { return _file.NotNull() && _file->RefCounter() == 1 && _loaded; }

void QFBank::Clear() {
  _table.Reset();
  _file.Release();
}

bool QFBank::UsesHandle(const ReadHandleInfo *handle) const {
  return _file.NotNull() && _file->GetReadHandle() == handle;
}

void QFBank::LockFileHandle() {
  if (_file.IsNull() || GFileServerFunctions == nullptr)
    return;
  if (ReadHandleInfo *handle = _file->GetReadHandle())
    GFileServerFunctions->MakeReadHandlePermanent(handle);
}

uint32_t QFBank::GetFileTime() const {
  if (_file.IsNull() || GFileServerFunctions == nullptr)
    return 0;
  ReadHandleInfo *handle = _file->GetReadHandle();
  return handle != nullptr ? uint32_t(GFileServerFunctions->GetFileTime(handle)) : 0;
}

// Naming and lookup

void QFBank::SetPrefix(const RefString &prefix) {
  _prefix = prefix;
  if (GFileUseLogging) {
    _log = new QFBankLog();
    _log->Open(_prefix);
  }
}

const BankEntry &QFBank::FindEntry(const char *name) const {
  char lowered[MaxJoinedName + 1];
  snprintf(lowered, sizeof(lowered), "%s", name != nullptr ? name : "");
  StrLwr(lowered);
  const BankEntry *entry = _table.Find(lowered);
  return entry != nullptr ? *entry : EmptyBankEntry;
}

bool QFBank::FileExists(const char *name) { return Load() && &FindEntry(name) != &EmptyBankEntry; }

bool QFBank::HasFile(const char *fullName) {
  const int32_t length = _prefix.GetLength();
  if (StrNICmp(fullName, _prefix, length) != 0)
    return false;
  return FileExists(fullName + length);
}

uint32_t QFBank::GetEntryOffset(const char *name) const { return FindEntry(name).offset; }

RefString QFBank::GetProperty(const char *name) const {
  for (const BankProperty &property : _properties)
    if (StrICmp(property.name, name) == 0)
      return property.value;
  return RefString();
}

void QFBank::ForEachEntry(EntryFunction function, void *context) {
  if (Load())
    _table.ForEach(function, context);
}

namespace {

struct DataRange {
  uint32_t first = 0x7FFFFFFF;
  uint32_t end = 0;
};

void WidenRange(const BankEntry &entry, const BankEntryTable &table, void *context) {
  (void)table;
  auto *range = static_cast<DataRange *>(context);
  if (entry.offset < range->first)
    range->first = entry.offset;
  if (entry.offset + entry.dataSize > range->end)
    range->end = entry.offset + entry.dataSize;
}

} // namespace

bool QFBank::GetDataRange(uint32_t &first, uint32_t &end) {
  DataRange range;
  ForEachEntry(WidenRange, &range);
  first = range.first;
  end = range.end;
  return end > 0;
}

bool QFBank::ReadStoredHash(ByteBlock &block) {
  uint32_t first, end;
  if (!GetDataRange(first, end) || _file.IsNull())
    return false;
  const int64_t rest = int64_t(_file->GetSize()) - int64_t(end) - 1;
  if (rest <= 0)
    return false;
  ByteBlock bytes;
  if (!bytes.Allocate(int32_t(rest)))
    return false;
  if (_file->ReadBytes(bytes.Data(), int32_t(end) + 1, int32_t(rest)) != int32_t(rest))
    return false;
  block = static_cast<ByteBlock &&>(bytes);
  return true;
}

// Reading data

bool QFBank::ReadRange(uint32_t offset, void *destination, int32_t size, const char *name) {
  int32_t read = 0;
  if (_file.NotNull() && offset <= uint32_t(INT32_MAX))
    read = _file->ReadBytes(destination, int32_t(offset), size);
  if (read < size) {
    Failure("Data file read error (%s, %s).", name, _fileName.Data());
    return false;
  }
  return true;
}

Ref<IFileBuffer> QFBank::DecodeEntry(const BankEntry &entry, const char *name, int32_t start,
                                     int32_t size) {
  bool ok = entry.unpackedSize <= uint32_t(INT32_MAX);
  if (entry.method == BankMethodCompressed &&
      uint64_t(entry.unpackedSize) > MaxLzssExpansion * entry.dataSize)
    ok = false;
  Ref<BankEncryption> coder;
  if (ok && entry.method == BankMethodEncrypted) {
    coder = CreateEncryption(GetProperty("encryption"), 0);
    ok = coder.NotNull();
  }
  ByteBlock packed;
  Ref<FileBufferMemory> result = new FileBufferMemory();
  if (ok)
    ok = packed.Allocate(int32_t(entry.dataSize)) &&
         result->TryAllocate(int32_t(entry.unpackedSize));
  if (ok && !ReadRange(entry.offset, packed.Data(), packed.Size(), name))
    return nullptr;
  if (ok) {
    if (entry.method == BankMethodCompressed) {
      uint8_t ring[LzssRingSize];
      ok = LzssDecodeMemory(ring, result->GetWritableData(), result->GetSize(), packed.Data(),
                            packed.Size());
    } else {
      QIStrStream source(packed.Data(), packed.Size());
      ok = coder->Decode(result->GetWritableData(), result->GetSize(), source);
    }
  }
  if (!ok) {
    ReportLog("Error decoding %s from %s", name, _prefix.Data());
    return nullptr;
  }
  if (start == 0 && uint32_t(size) >= entry.dataSize)
    return result.GetRef();
  return new FileBufferSub(result, start, size);
}

Ref<IFileBuffer> QFBank::OpenEntry(const char *name, int32_t start, int32_t size) {
  if (!Load())
    return nullptr;
  if (_log.NotNull())
    _log->LogFile(name);
  const BankEntry &entry = FindEntry(name);
  if (&entry == &EmptyBankEntry)
    return nullptr;
  if (entry.patched) {
    char path[MaxJoinedName + 1];
    JoinCut(path, _prefix, name);
    Ref<IFileBuffer> loose = new FileBufferLoading(path);
    if (!loose->IsError())
      return SubFileBuffer(loose, start, size);
  }
  switch (entry.method) {
  case BankMethodStored: {
    uint32_t from = uint32_t(start) < entry.dataSize ? uint32_t(start) : entry.dataSize;
    uint32_t rest = entry.dataSize - from;
    uint32_t length = uint32_t(size) < rest ? uint32_t(size) : rest;
    return new FileBufferSub(_file, int32_t(entry.offset + from), int32_t(length));
  }
  case BankMethodCompressed:
  case BankMethodEncrypted:
    return DecodeEntry(entry, name, start, size);
  default:
    DebugLog("%s", "Unknown compression manager");
    return nullptr;
  }
}
