#include "tools/banktool_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/ref_count.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_writer.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_st.h"
#include "files/signatures/bank_hash_check.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/sha1.h"
#include "files/streams/file_buffer.h"
#include "files/streams/output_stream.h"

namespace {

// A path from the command line in the form the file operations use as written.
std::string Operand(const char *text) {
  char path[MaxPathLength + 1];
  return OperatorPath(text, path) ? std::string(path) : std::string(text);
}

// Extraction and checking stream a bank through buffers of fixed size: entries are copied
// chunk by chunk, and the file cache is held to a few chunks while a command runs, so that the
// memory used does not grow with the bank.
constexpr int32_t CopyChunk = 1 << 20;
constexpr int32_t StreamingCacheLimit = 4 * CopyChunk;

class StreamingCache {
public:
  StreamingCache() { GFileServer->SetMaxCacheSize(StreamingCacheLimit); }
  ~StreamingCache() { GFileServer->SetMaxCacheSize(FileServerST::DefaultCacheLimit); }
  StreamingCache(const StreamingCache &) = delete;
  StreamingCache &operator=(const StreamingCache &) = delete;
};

int Usage(FILE *err) {
  fprintf(err, "usage: banktool pack [-c] [-prefix P] [-order FILE] [-exclude PATTERN]... DIR "
               "OUT.pbo\n"
               "       banktool list BANK\n"
               "       banktool extract BANK DIR\n"
               "       banktool check BANK\n");
  return 2;
}

int Pack(int argc, char **argv, FILE *err) {
  bool compress = false;
  const char *prefix = nullptr;
  const char *order = nullptr;
  std::vector<const char *> patterns;
  std::vector<const char *> rest;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "-c") == 0) {
      compress = true;
    } else if (strcmp(argv[i], "-prefix") == 0 && i + 1 < argc) {
      prefix = argv[++i];
    } else if (strcmp(argv[i], "-order") == 0 && i + 1 < argc) {
      order = argv[++i];
    } else if (strcmp(argv[i], "-exclude") == 0 && i + 1 < argc) {
      patterns.push_back(argv[++i]);
    } else if (argv[i][0] == '-') {
      return Usage(err);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (rest.size() != 2)
    return Usage(err);
  BankProperty property;
  property.name = "prefix";
  property.value = prefix;
  const std::string folder = Operand(rest[0]);
  const std::string bank = Operand(rest[1]);
  const std::string orderFile = order != nullptr ? Operand(order) : std::string();
  int result =
      PackFolder(bank.c_str(), folder.c_str(), compress,
                 order != nullptr ? orderFile.c_str() : nullptr, DefaultStoredExtensions, &property,
                 prefix != nullptr ? 1 : 0, patterns.data(), int32_t(patterns.size()), false);
  if (result != 0)
    fprintf(err, "banktool: packing %s into %s failed\n", rest[0], rest[1]);
  return result;
}

// Opens and loads a bank file named with its extension; a folder is refused before any read.
Ref<QFBank> OpenBank(const char *path, FILE *err) {
  const std::string file = Operand(path);
  struct stat info;
  if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    fprintf(err, "banktool: %s is not a bank\n", path);
    return nullptr;
  }
  Ref<QFBank> bank = new QFBank();
  if (!bank->OpenPart(file.c_str(), 0, 0) || !bank->Load()) {
    fprintf(err, "banktool: cannot read bank %s\n", path);
    return nullptr;
  }
  return bank;
}

// Names every entry the bank refuses to serve because it leads out of the bank's folder; true
// when there was one.
bool ReportRefusedEntries(QFBank *bank, FILE *err) {
  const AutoArray<RefString> &refused = bank->GetRefusedNames();
  for (const RefString &name : refused)
    fprintf(err, "banktool: entry %s leads out of the bank's folder: refused\n", name.Data());
  return refused.Size() > 0;
}

std::vector<const BankEntry *> EntriesInFileOrder(QFBank *bank) {
  std::vector<const BankEntry *> entries;
  bank->ForEachEntry(
      [](const BankEntry &entry, const BankEntryTable &, void *context) {
        static_cast<std::vector<const BankEntry *> *>(context)->push_back(&entry);
      },
      &entries);
  std::sort(entries.begin(), entries.end(), [](const BankEntry *a, const BankEntry *b) {
    return a->offset != b->offset ? a->offset < b->offset : strcmp(a->name, b->name) < 0;
  });
  return entries;
}

std::string MethodText(uint32_t method) {
  switch (method) {
  case BankMethodStored:
    return "stored";
  case BankMethodCompressed:
    return "srpC";
  case BankMethodEncrypted:
    return "rcnE";
  default: {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", method);
    return text;
  }
  }
}

int List(const char *path, FILE *out, FILE *err) {
  Ref<QFBank> bank = OpenBank(path, err);
  if (bank.IsNull())
    return 1;
  for (const BankEntry *entry : EntriesInFileOrder(bank))
    fprintf(out, "%s %s %u %u %u %u\n", entry->name.Data(), MethodText(entry->method).c_str(),
            entry->offset, entry->unpackedSize, entry->timeStamp, entry->dataSize);
  return ReportRefusedEntries(bank, err) ? 1 : 0;
}

int Extract(const char *path, const char *folder, FILE *err) {
  StreamingCache cache;
  Ref<QFBank> bank = OpenBank(path, err);
  if (bank.IsNull())
    return 1;
  int result = ReportRefusedEntries(bank, err) ? 1 : 0;
  const std::string root = Operand(folder);
  std::vector<char> chunk(CopyChunk);
  for (const BankEntry *entry : EntriesInFileOrder(bank)) {
    // Entry names from the file: only names that stay inside the folder are written.
    if (!IsConfinedName(entry->name)) {
      fprintf(err, "banktool: skipping %s\n", entry->name.Data());
      result = 1;
      continue;
    }
    std::string target = root + "\\" + entry->name.Data();
    CreatePath(target.c_str());
    Ref<IFileBuffer> buffer = bank->OpenEntry(entry->name);
    if (buffer.IsNull()) {
      fprintf(err, "banktool: cannot read %s\n", entry->name.Data());
      result = 1;
      continue;
    }
    QOFStream file(target.c_str());
    const int32_t size = buffer->GetSize();
    for (int32_t pos = 0; pos < size; pos += CopyChunk) {
      const int32_t n = size - pos < CopyChunk ? size - pos : CopyChunk;
      // Read once: past the file cache where the buffer can.
      int32_t read = buffer->ReadUncached(chunk.data(), pos, n);
      if (read < 0)
        read = buffer->ReadBytes(chunk.data(), pos, n);
      // A short read still writes the whole length (zeros where nothing could be read).
      if (read != n) {
        result = 1;
        const int32_t kept = read > 0 ? read : 0;
        std::memset(chunk.data() + kept, 0, size_t(n - kept));
      }
      file.Write(chunk.data(), n);
      // Lets the cache drop what was copied.
      GFileServer->Update();
    }
    file.Close();
    if (file.HasFailed()) {
      fprintf(err, "banktool: cannot write %s\n", target.c_str());
      result = 1;
    }
  }
  return result;
}

int Check(const char *path, FILE *out, FILE *err) {
  std::string name = Operand(path);
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pbo") != 0)
    return Usage(err);
  name.resize(name.size() - 4);
  StreamingCache cache;
  MountBankAs(name.c_str(), "banktool\\check\\");
  BankList *list = GetBankList();
  BankHashCheck check(list->Size() - 1);
  // The tool has nothing more urgent to read: the background requests are served at once.
  while (!check.Update()) {
    GFileServer->ResetPriorities();
    GFileServer->WaitForAll();
    GFileServer->Update();
  }
  bool ok = check.Compare();
  if (!ok) {
    // Why: no trailer after the data, one of the wrong size, or a digest that differs.
    ByteBlock stored;
    QFBank *bank = list->Get(list->Size() - 1);
    if (!bank->ReadStoredHash(stored))
      fprintf(err, "banktool: %s: the digest trailer is missing\n", path);
    else if (stored.Size() != Sha1DigestSize)
      fprintf(err, "banktool: %s: the digest trailer is malformed (%d bytes instead of %d)\n", path,
              int(stored.Size()), int(Sha1DigestSize));
    else
      fprintf(err, "banktool: %s: the digest does not match the bank's contents\n", path);
  }
  UnloadBank(list->Get(list->Size() - 1));
  fprintf(out, "%s\n", ok ? "OK" : "FAIL");
  return ok ? 0 : 1;
}

} // namespace

int RunBankTool(int argc, char **argv, FILE *out, FILE *err) {
  if (argc < 2)
    return Usage(err);
  const char *command = argv[1];
  if (strcmp(command, "pack") == 0)
    return Pack(argc - 2, argv + 2, err);
  if (strcmp(command, "list") == 0 && argc == 3)
    return List(argv[2], out, err);
  if (strcmp(command, "extract") == 0 && argc == 4)
    return Extract(argv[2], argv[3], err);
  if (strcmp(command, "check") == 0 && argc == 3)
    return Check(argv[2], out, err);
  return Usage(err);
}
