#include "files/banks/bank_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "core/log/frame_functions.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "core/platform/wildcard.h"
#include "files/banks/bank_encryption.h"
#include "files/banks/qof_stream_checked.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"
#include "files/streams/plain_files.h"

const char *const DefaultStoredExtensions[] = {".pbo", ".ogg", ".wss", ".jpg", nullptr};

namespace {

constexpr int32_t MaxScanDepth = 64;
constexpr int32_t CopyPieceSize = 4096;

void WriteWord(QOStream &out, uint32_t word) {
  uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  out.Write(bytes, 4);
}

void WriteText(QOStream &out, const char *text) { out.Write(text, int(strlen(text)) + 1); }

// The text from the last "." after the last backslash (or after a leading drive); "" when none.
const char *ExtensionOf(const char *name) {
  const char *start = strrchr(name, '\\');
  if (start != nullptr)
    ++start;
  else if (name[0] != 0 && name[1] == ':')
    start = name + 2;
  else
    start = name;
  const char *dot = strrchr(start, '.');
  return dot != nullptr ? dot : "";
}

bool IsListed(const char *extension, const char *const *list) {
  for (; list != nullptr && *list != nullptr; ++list)
    if (StrICmp(extension, *list) == 0)
      return true;
  return false;
}

// Opens folder + "/" + name, at most `size` bytes of it.
void OpenSource(QIFStream &in, const char *folder, const BankFileEntry &entry) {
  if (entry.source.NotNull()) {
    in.Open(entry.source, 0, int32_t(entry.dataSize));
    return;
  }
  char path[MaxPathLength + 1];
  snprintf(path, sizeof(path), "%s/%s", folder, entry.name.Data());
  in.Open(path, 0, int32_t(entry.dataSize));
}

// Copies the rest of the input in 4096-byte pieces; answers the bytes copied.
uint32_t CopyStream(QOStream &out, QIStream &in) {
  uint8_t buffer[CopyPieceSize];
  uint32_t copied = 0;
  for (;;) {
    int n = in.Read(buffer, CopyPieceSize);
    if (n > 0) {
      out.Write(buffer, n);
      copied += uint32_t(n);
    }
    if (n < CopyPieceSize || in.eof() || in.fail())
      break;
  }
  return copied;
}

int CompareBankEntries(const BankFileEntry *a, const BankFileEntry *b) {
  if (a->orderKey != b->orderKey)
    return a->orderKey < b->orderKey ? -1 : 1;
  return StrICmp(a->name, b->name);
}

} // namespace

// BankFileEntry

void BankFileEntry::Write(QOStream &out) const {
  WriteText(out, name.Data());
  WriteWord(out, method);
  WriteWord(out, unpackedSize);
  WriteWord(out, offset);
  WriteWord(out, timeStamp);
  WriteWord(out, dataSize);
}

void BankFileEntry::Read(QIStream &in) {
  char text[256];
  int32_t length = 0;
  for (int c; (c = in.Get()) > 0;)
    if (length < 255)
      text[length++] = char(c);
  name = RefString(text, length);
  uint32_t *words[5] = {&method, &unpackedSize, &offset, &timeStamp, &dataSize};
  for (uint32_t *word : words) {
    uint8_t bytes[4];
    in.Read(bytes, 4);
    *word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
  }
}

int MatchPattern(const char *pattern, const char *name) {
  if (pattern[0] == '~')
    return MatchWildcard(name, pattern + 1) ? -1 : 0;
  return MatchWildcard(name, pattern) ? 1 : 0;
}

// BankFileList

void BankFileList::Build(const char *folder, const char *orderFile, const char *const *patterns,
                         int32_t patternCount) {
  _newest = 0;
  _total = 0;
  _namesCollide = false;
  _entries.Clear();
  _entries.Realloc(1024);
  ScanFolder(folder, "");
  if (orderFile != nullptr)
    ReadOrderFile(orderFile);
  if (patterns != nullptr && patternCount > 0)
    Exclude(patterns, patternCount);
  Sort(orderFile != nullptr);
}

void BankFileList::ScanFolder(const char *path, const char *relative) {
  // The folder in its system form and absolute: below it, names are used as the folder lists
  // them (an absolute path keeps its letters, see ConvertToUnixPath).
  char root[MaxPathLength + 1];
  if (snprintf(root, sizeof(root), "%s", path != nullptr ? path : "") >= int(sizeof(root)))
    return;
  ConvertToUnixPath(root);
  if (root[0] != '/') {
    char cwd[MaxPathLength + 1];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
      return;
    char joined[MaxPathLength + 1];
    if (snprintf(joined, sizeof(joined), "%s/%s", cwd, root) >= int(sizeof(joined)))
      return;
    memcpy(root, joined, sizeof(root));
  }
  Scan(root, relative, 0);
}

void BankFileList::Scan(const char *path, const char *relative, int32_t depth) {
  if (depth >= MaxScanDepth)
    return;
  DIR *dir = OpenDirectory(path);
  if (dir == nullptr)
    return;
  while (dirent *item = readdir(dir)) {
    const char *name = item->d_name;
    char full[MaxPathLength + 1];
    char inner[MaxPathLength + 1];
    if (snprintf(full, sizeof(full), "%s/%s", path, name) >= int(sizeof(full)) ||
        snprintf(inner, sizeof(inner), "%s/%s", relative, name) >= int(sizeof(inner)))
      continue;
    struct stat info;
    if (lstat(full, &info) != 0)
      continue;
    if (S_ISLNK(info.st_mode)) {
      // A linked file is packed; a linked folder is not entered (it may lead back up).
      if (stat(full, &info) != 0 || S_ISDIR(info.st_mode))
        continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (name[0] != '.')
        Scan(full, inner, depth + 1);
      continue;
    }
    // The bank stores names in lower case.
    for (char *c = inner; *c != 0; ++c)
      if (*c >= 'A' && *c <= 'Z')
        *c = char(*c - 'A' + 'a');
    BankFileEntry entry;
    entry.name = RefString(inner + 1);
    entry.source = RefString(full);
    entry.timeStamp = uint32_t(info.st_mtime);
    entry.dataSize = uint32_t(info.st_size);
    if (entry.timeStamp > _newest)
      _newest = entry.timeStamp;
    _entries.Add(entry);
  }
  closedir(dir);
}

void BankFileList::ReadOrderFile(const char *path) {
  if (!PlainFileExists(path))
    return;
  QIFStream in;
  in.Open(path);
  if (in.fail())
    return;
  char line[1024];
  for (int32_t n = 1;; ++n) {
    line[0] = 0;
    bool more = in.ReadLine(line, sizeof(line));
    size_t length = strlen(line);
    while (length > 0 && line[length - 1] == '\r')
      line[--length] = 0;
    if (!more && length == 0)
      break;
    for (BankFileEntry &entry : _entries)
      if (MatchPattern(line, entry.name) > 0)
        entry.orderKey = n;
    if (!more)
      break;
  }
}

void BankFileList::Exclude(const char *const *patterns, int32_t count) {
  for (int32_t i = 0; i < _entries.Size();) {
    int verdict = 0;
    for (int32_t p = 0; p < count && verdict == 0; ++p)
      verdict = MatchPattern(patterns[p], _entries[i].name);
    if (verdict == 1)
      _entries.Delete(i);
    else
      ++i;
  }
}

void BankFileList::Sort(bool ordered) {
  _entries.QSort(CompareBankEntries);
  if (ordered) {
    int32_t unlisted = 0;
    while (unlisted < _entries.Size() && _entries[unlisted].orderKey <= 0)
      ++unlisted;
    if (unlisted > 0)
      _entries.Delete(0, unlisted);
  }
  // Equal names sort next to each other.
  for (int32_t i = 1; i < _entries.Size(); ++i) {
    if (strcmp(_entries[i - 1].name, _entries[i].name) != 0)
      continue;
    const BankFileEntry &a = _entries[i - 1];
    const BankFileEntry &b = _entries[i];
    ReportLog("Files %s and %s both pack as %s",
              a.source.NotNull() ? a.source.Data() : a.name.Data(),
              b.source.NotNull() ? b.source.Data() : b.name.Data(), b.name.Data());
    _namesCollide = true;
  }
  Finish();
}

void BankFileList::Finish() {
  for (const BankFileEntry &entry : _entries)
    _total += entry.dataSize;
  _entries.Add(BankFileEntry());
}

void BankFileList::Clear() { _entries.Clear(); }

void BankFileList::WriteVersionHeader(QOStream &out, const BankProperty *properties,
                                      int32_t count) {
  if (properties == nullptr || count <= 0)
    return;
  BankFileEntry version;
  version.method = BankMethodVersion;
  version.Write(out);
  for (int32_t i = 0; i < count; ++i) {
    WriteText(out, properties[i].name.Data());
    WriteText(out, properties[i].value.Data());
  }
  out.Write("", 1);
}

int32_t BankFileList::WriteEntries(QOStream &out, bool skip) const {
  const int32_t start = out.TellP();
  if (!skip)
    for (const BankFileEntry &entry : _entries)
      entry.Write(out);
  return out.TellP() - start;
}

bool BankFileList::WriteBank(QOStream &out, const char *folder, bool compress,
                             const char *const *storedExtensions, const BankProperty *properties,
                             int32_t count, IBankChecker *checker, bool skipEntryHeaders) {
  bool complete = true;
  if (!compress) {
    out.Flush(1048576);
    if (checker != nullptr)
      checker->StartCheck(false);
    WriteVersionHeader(out, properties, count);
    WriteEntries(out, skipEntryHeaders);
    for (const BankFileEntry &entry : _entries) {
      if (entry.name.IsNull())
        continue;
      QIFStream in;
      OpenSource(in, folder, entry);
      if (CopyStream(out, in) != entry.dataSize)
        complete = false;
    }
    return complete;
  }

  uint32_t room = _total / 4 * 3 + (_total % 4) * 3 / 4 + 2097152;
  out.Flush(room > uint32_t(INT32_MAX) ? INT32_MAX : int(room));
  WriteVersionHeader(out, properties, count);
  WriteEntries(out, skipEntryHeaders);
  if (checker != nullptr)
    checker->StartCheck(true);
  LzssEncodeWork *work = nullptr;
  for (BankFileEntry &entry : _entries) {
    if (entry.name.IsNull()) {
      entry.method = BankMethodCompressed;
      entry.unpackedSize = 0;
      entry.dataSize = 0;
      continue;
    }
    QIFStream in;
    OpenSource(in, folder, entry);
    // The extension test runs on the name as listed ("/" between folders): only a backslash
    // or a drive ends the search for the dot.
    if (IsListed(ExtensionOf(entry.name), storedExtensions)) {
      if (CopyStream(out, in) != entry.dataSize)
        complete = false;
      continue;
    }
    if (in.GetDataSize() != int(entry.dataSize))
      complete = false;
    if (work == nullptr)
      work = new LzssEncodeWork;
    const int before = out.TellP();
    LzssEncodeStream(*work, out, in);
    if (in.TellG() != in.GetDataSize())
      complete = false;
    entry.unpackedSize = entry.dataSize;
    entry.dataSize = uint32_t(out.TellP() - before);
    entry.method = BankMethodCompressed;
  }
  delete work;
  out.SeekP(0);
  WriteVersionHeader(out, properties, count);
  WriteEntries(out, skipEntryHeaders);
  return complete;
}

// Packing

namespace {

int WriteCheckedBank(BankFileList &list, const char *bankPath, const char *folder, bool compress,
                     const char *const *storedExtensions, const BankProperty *properties,
                     int32_t count, bool skipEntryHeaders) {
  QOFStreamChecked out;
  out.GetHashWriter().Reset();
  out.Open(bankPath);
  bool complete = list.WriteBank(out, folder, compress, storedExtensions, properties, count, &out,
                                 skipEntryHeaders);
  out.Flush(0);
  AutoArray<uint8_t> digest;
  bool digested = out.GetHashWriter().GetResult(digest);
  // The trailer goes after the data (a compressed bank's writer stands after its header).
  out.SeekP(out.GetTotalLength());
  const uint8_t order = out.GetOrder() ? 1 : 0;
  out.Write(&order, 1);
  out.Write(digest.Data(), digest.Size());
  // Only a complete bank replaces the old one.
  if (complete && digested)
    out.Close();
  else
    out.Discard();
  out.GetHashWriter().Release();
  list.Clear();
  return complete && digested && !out.HasFailed() ? 0 : 12;
}

} // namespace

int PackFolder(const char *bankPath, const char *folder, bool compress, const char *orderFile,
               const char *const *storedExtensions, const BankProperty *properties, int32_t count,
               const char *const *patterns, int32_t patternCount, bool skipEntryHeaders) {
  BankFileList list;
  list.Build(folder, orderFile, patterns, patternCount);
  if (list.NamesCollide())
    return 12;
  if (PlainFileExists(bankPath) && uint32_t(PlainFileTime(bankPath)) >= list.GetNewest())
    return 0;
  return WriteCheckedBank(list, bankPath, folder, compress, storedExtensions, properties, count,
                          skipEntryHeaders);
}

int PackEntries(const char *bankPath, const char *folder, bool compress,
                const BankFileEntry *entries, int32_t entryCount,
                const char *const *storedExtensions, const BankProperty *properties, int32_t count,
                bool skipEntryHeaders) {
  BankFileList list;
  list.Clear();
  for (int32_t i = 0; i < entryCount; ++i)
    list.Add(entries[i]);
  list.Finish();
  return WriteCheckedBank(list, bankPath, folder, compress, storedExtensions, properties, count,
                          skipEntryHeaders);
}

void PackFolderUnchecked(QOStream &out, const char *folder, bool compress, const char *orderFile,
                         const char *const *storedExtensions, const BankProperty *properties,
                         int32_t count, const char *const *patterns, int32_t patternCount,
                         bool skipEntryHeaders) {
  BankFileList list;
  list.Build(folder, orderFile, patterns, patternCount);
  list.WriteBank(out, folder, compress, storedExtensions, properties, count, nullptr,
                 skipEntryHeaders);
  list.Clear();
}

void PackFolderEncrypted(QOStream &out, const char *folder, BankEncryption *encryption,
                         const BankProperty *properties, int32_t count, const char *const *patterns,
                         int32_t patternCount, const char *const *extensions) {
  BankFileList list;
  list.Build(folder, nullptr, patterns, patternCount);
  QOStrStream data;
  for (int32_t i = 0; i < list.Entries().Size(); ++i) {
    BankFileEntry &entry = list.Entries()[i];
    if (entry.name.IsNull())
      continue;
    QIFStream in;
    OpenSource(in, folder, entry);
    if (extensions == nullptr || IsListed(ExtensionOf(entry.name), extensions)) {
      const int before = data.TellP();
      encryption->EncodeStream(data, in);
      entry.unpackedSize = entry.dataSize;
      entry.dataSize = uint32_t(data.TellP() - before);
      entry.method = BankMethodEncrypted;
    } else {
      CopyStream(data, in);
    }
  }
  BankFileList::WriteVersionHeader(out, properties, count);
  QOStrStream plain;
  list.WriteEntries(plain, false);
  QOStrStream coded;
  encryption->EncodeBlock(coded, plain.GetData(), plain.GetLength());
  WriteWord(out, uint32_t(plain.GetLength()));
  WriteWord(out, uint32_t(coded.GetLength()));
  out.Write(coded.GetData(), coded.GetLength());
  out.Write(data.GetData(), data.GetLength());
  list.Clear();
}
