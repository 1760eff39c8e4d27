#include "engine/texture/texture_headers.h"

#include <cstring>
#include <new>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "engine/texture/texture_names.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constinit bool GTexHeadersEnabled = true;
constinit TextureHeaderManager GManager;
constinit const TextureHeader *GEmptyHeader = nullptr;

constexpr int32_t MaxNameLength = 1023;
constexpr int32_t MaxLevelSize = 4096;
// Bytes of one stored level record and the least bytes of one stored entry.
constexpr int32_t LevelRecordBytes = 12;
constexpr int32_t MinEntryBytes = 4 + 4 + 16 + 16 + 4 + 4 + 4 + 2 + 1 + 4 + 4 + 4;

uint32_t HashName(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
    h = h * 33 + *p;
  return h;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

RefString LowerCopy(const char *text) {
  RefString copy(text);
  if (copy.GetLength() > 0)
    StrLwr(const_cast<char *>(copy.Data()));
  return copy;
}

bool SameLevels(const TextureHeader &a, const TextureHeader &b) {
  if (a.state.levelCount != b.state.levelCount || a.fileSize != b.fileSize ||
      a.levels.Size() != b.levels.Size())
    return false;
  for (int32_t i = 0; i < a.levels.Size(); ++i) {
    const MipmapLevelInfo &x = a.levels[i], &y = b.levels[i];
    if (x.width != y.width || x.height != y.height || x.pitch != y.pitch ||
        x.fileOffset != y.fileOffset || x.sourceFormat != y.sourceFormat ||
        x.destFormat != y.destFormat)
      return false;
  }
  return true;
}

// Whether a loaded entry can be used: its level count within its level array, a known format,
// sizes inside 0..4096.
bool EntryIsSound(const TextureHeader &header) {
  if (header.state.levelCount < 0 || header.state.levelCount > header.levels.Size())
    return false;
  if (header.state.format < 0 || header.state.format > PixelFormatNone)
    return false;
  for (const MipmapLevelInfo &level : header.levels)
    if (level.width < 0 || level.width > MaxLevelSize || level.height < 0 ||
        level.height > MaxLevelSize)
      return false;
  return true;
}

// Reads one entry; false when the data are damaged or end.
bool LoadEntry(SerializeBinStream &stream, TextureHeader &header) {
  QIStream *in = stream.GetInput();
  int32_t version = 1;
  stream.TransferValue(version);
  header.state.Serialize(stream);
  if (stream.GetError() != 0 || in->fail() || in->eof())
    return false;
  int32_t count = 0;
  stream.TransferValue(count);
  if (count < 0 || in->fail() || in->eof() ||
      !stream.CanHold(count > INT32_MAX / LevelRecordBytes ? INT32_MAX : count * LevelRecordBytes,
                      false))
    return false;
  header.levels.Realloc(count);
  header.levels.Resize(count);
  for (MipmapLevelInfo &level : header.levels) {
    level = MipmapLevelInfo();
    level.Serialize(stream);
  }
  stream.TransferValue(header.fileSize);
  return stream.GetError() == 0 && !in->fail() && !in->eof();
}

void SaveEntry(SerializeBinStream &stream, TextureHeader &header) {
  int32_t version = 1;
  stream.TransferValue(version);
  header.state.Serialize(stream);
  int32_t count = header.levels.Size();
  stream.TransferValue(count);
  for (MipmapLevelInfo &level : header.levels)
    level.Serialize(stream);
  stream.TransferValue(header.fileSize);
}

struct ValidateContext {
  TextureHeaderManager::ValidateCounts counts;
};

void ValidateHeader(TextureHeader &header, TextureHeaderManager &, void *data) {
  auto *context = static_cast<ValidateContext *>(data);
  if (header.bankBound && !FileIsInBank(header.Name())) {
    header.valid = false;
    ++context->counts.missing;
    return;
  }
  if (FileSize(header.Name()) != header.fileSize) {
    header.valid = false;
    ++context->counts.changed;
    return;
  }
  ++context->counts.good;
}

} // namespace

bool TexHeadersEnabled() { return GTexHeadersEnabled; }
void SetTexHeadersEnabled(bool enabled) { GTexHeadersEnabled = enabled; }

TextureHeaderManager &GetTextureHeaderManager() { return GManager; }

void InitTextureHeaders() {
  GManager.Clear(true);
  static TextureHeader empty;
  GEmptyHeader = &empty;
}

void DoneTextureHeaders() { GManager.Clear(true); }

const TextureHeader &EmptyTextureHeader() {
  if (GEmptyHeader == nullptr)
    InitTextureHeaders();
  return *GEmptyHeader;
}

TextureHeaderManager::~TextureHeaderManager() = default;

int32_t TextureHeaderManager::BucketOf(const char *name) const {
  return int32_t(HashName(name) % uint32_t(_bucketCount));
}

void TextureHeaderManager::Rehash(int32_t buckets) {
  std::unique_ptr<AutoArray<TextureHeader>[]> table(new (std::nothrow)
                                                        AutoArray<TextureHeader>[size_t(buckets)]);
  if (table == nullptr)
    return;
  if (_buckets != nullptr) {
    for (int32_t b = 0; b < _bucketCount; ++b)
      for (TextureHeader &header : _buckets[b]) {
        AutoArray<TextureHeader> &target = table[header.hash % uint32_t(buckets)];
        target.Add(std::move(header));
      }
  }
  _buckets = std::move(table);
  _bucketCount = buckets;
}

void TextureHeaderManager::Reserve(int32_t n) {
  if (int64_t(_bucketCount) * 16 >= n)
    return;
  int64_t grown = int64_t(_bucketCount) + 1;
  while ((2 * grown - 1) * 16 < n)
    grown *= 2;
  Rehash(int32_t(2 * grown - 1));
}

TextureHeader *TextureHeaderManager::FindMutable(const char *name) {
  if (name == nullptr)
    return nullptr;
  return FindHashed(name, HashName(name));
}

TextureHeader *TextureHeaderManager::FindHashed(const char *name, uint32_t hash) {
  if (_buckets == nullptr || _headerCount == 0)
    return nullptr;
  for (TextureHeader &header : _buckets[hash % uint32_t(_bucketCount)])
    if (header.hash == hash && strcmp(header.Name(), name) == 0)
      return &header;
  return nullptr;
}

const TextureHeader &TextureHeaderManager::Find(const char *name) const {
  const TextureHeader *found = const_cast<TextureHeaderManager *>(this)->FindMutable(name);
  return found != nullptr ? *found : EmptyTextureHeader();
}

const TextureHeader *TextureHeaderManager::FindNormalized(const char *name) const {
  if (_headerCount == 0 || name == nullptr)
    return nullptr;
  // Lower-cased and hashed in one pass.
  char lower[MaxNameLength + 1];
  uint32_t hash = 0;
  int32_t length = 0;
  for (; name[length] != 0; ++length) {
    if (length == MaxNameLength)
      return const_cast<TextureHeaderManager *>(this)->FindMutable(LowerCopy(name).Data());
    const char c = LowerAscii(name[length]);
    lower[length] = c;
    hash = hash * 33 + uint8_t(c);
  }
  lower[length] = 0;
  return const_cast<TextureHeaderManager *>(this)->FindHashed(lower, hash);
}

int32_t TextureHeaderManager::Insert(const TextureHeader &header) {
  const uint32_t hash = HashName(header.Name());
  if (TextureHeader *held = FindHashed(header.Name(), hash)) {
    *held = header;
    held->hash = hash;
    return BucketOf(header.Name());
  }
  Reserve(_headerCount + 1);
  if (_buckets == nullptr) {
    Rehash(_bucketCount);
    if (_buckets == nullptr)
      return -1;
  }
  const int32_t bucket = BucketOf(header.Name());
  AutoArray<TextureHeader> &list = _buckets[bucket];
  if (list.Size() >= list.Capacity()) {
    int32_t capacity = list.Capacity() < 1 ? 1 : list.Capacity();
    while (capacity < list.Size() + 1)
      capacity *= 2;
    list.Realloc(capacity);
  }
  list[list.Add(header)].hash = hash;
  ++_headerCount;
  return bucket;
}

bool TextureHeaderManager::Remove(const char *name) {
  if (_buckets == nullptr || name == nullptr)
    return false;
  AutoArray<TextureHeader> &list = _buckets[BucketOf(name)];
  for (int32_t i = 0; i < list.Size(); ++i) {
    if (strcmp(list[i].Name(), name) != 0)
      continue;
    list.Delete(i);
    if (--_headerCount == 0)
      Clear(true);
    return true;
  }
  return false;
}

void TextureHeaderManager::Clear(bool reset) {
  if (reset) {
    _buckets.reset();
    _bucketCount = InitialBuckets;
  } else if (_buckets != nullptr) {
    for (int32_t b = 0; b < _bucketCount; ++b)
      _buckets[b].Clear();
  }
  _headerCount = 0;
}

void TextureHeaderManager::ForEach(ForEachFunction function, void *context) {
  // Each restart follows a change the function made; a function that changes the table every
  // time still ends after a bounded number of calls.
  int64_t budget = int64_t(_headerCount + 1) * 64 + 1024;
  int32_t b = 0;
  while (_buckets != nullptr && b < _bucketCount && budget > 0) {
    const int32_t buckets = _bucketCount;
    int32_t i = 0;
    bool restart = false;
    while (_buckets != nullptr && i < _buckets[b].Size() && budget-- > 0) {
      const int32_t size = _buckets[b].Size();
      function(_buckets[b][i], *this, context);
      if (_bucketCount != buckets || _buckets == nullptr) {
        restart = true;
        break;
      }
      if (_buckets[b].Size() != size) {
        i = 0;
        continue;
      }
      ++i;
    }
    b = restart ? 0 : b + 1;
  }
}

bool TextureHeaderManager::Validate() {
  ValidateContext context;
  ForEach(ValidateHeader, &context);
  _lastValidate = context.counts;
  return context.counts.changed == 0;
}

void TextureHeaderManager::Serialize(SerializeBinStream &stream, bool bankBound,
                                     const char *prefix) {
  // "0DHT" as a 32-bit little-endian value.
  constexpr int32_t Magic = '0' | 'D' << 8 | 'H' << 16 | 'T' << 24;
  if (!stream.TransferMagic(Magic, Magic)) {
    stream.SetError(LSUnsupportedFormat);
    return;
  }
  int32_t version = 1;
  stream.TransferValue(version);
  if (stream.IsSaving()) {
    int32_t count = _headerCount;
    stream.TransferValue(count);
    if (_buckets != nullptr)
      for (int32_t b = 0; b < _bucketCount; ++b)
        for (TextureHeader &header : _buckets[b])
          SaveEntry(stream, header);
    return;
  }
  QIStream *in = stream.GetInput();
  int32_t count = 0;
  stream.TransferValue(count);
  // Every entry takes some bytes: a count the data cannot hold is a damaged file.
  if (count < 0 || in->fail() || in->eof() ||
      !stream.CanHold(count > INT32_MAX / MinEntryBytes ? INT32_MAX : count * MinEntryBytes,
                      false)) {
    stream.SetError(LSUnsupportedFormat);
    return;
  }
  Reserve(count + _headerCount);
  RefString lowerPrefix = LowerCopy(prefix != nullptr ? prefix : "");
  const int32_t prefixLength = lowerPrefix.GetLength();
  for (int32_t i = 0; i < count; ++i) {
    TextureHeader header;
    if (!LoadEntry(stream, header)) {
      stream.SetError(LSUnsupportedFormat);
      return;
    }
    header.bankBound = bankBound;
    header.valid = true;
    if (prefixLength > 0 && StrNICmp(header.Name(), lowerPrefix.Data(), prefixLength) != 0) {
      header.state.name = lowerPrefix + header.state.name;
      header.state.textureType = TextureTypeOfName(header.Name());
    }
    if (!EntryIsSound(header)) {
      ReportLog("Texture header \"%s\" is damaged, ignored", header.Name());
      continue;
    }
    const TextureHeader *held = FindMutable(header.Name());
    if (held == nullptr) {
      Insert(header);
    } else if (!SameLevels(*held, header)) {
      ReportLog("Texture header \"%s\" already in the manager and new header is different! "
                "Removing header from the manager.",
                header.Name());
      Remove(header.Name());
    }
  }
}

bool TextureHeaderManager::LoadFromFile(const char *path, bool append, bool bankBound,
                                        const char *prefix) {
  QIFStreamB in;
  in.Open(path);
  if (in.fail()) {
    ReportLog("Failed to load TextureHeaderManager from file \"%s\" - failed to open the file.",
              path);
    return false;
  }
  in.PreloadBuffer(nullptr, nullptr, 0, 0, -2);
  if (!append)
    Clear(true);
  SerializeBinStream stream(&in);
  Serialize(stream, bankBound, prefix);
  if (stream.GetError() != 0 || in.fail()) {
    ReportLog("Failed to load TextureHeaderManager from file \"%s\" - invalid file structure.",
              path);
    return false;
  }
  return true;
}

bool TextureHeaderManager::SaveToFile(const char *path) {
  QOFStream out;
  out.Open(path);
  if (out.HasFailed()) {
    ReportLog("Failed to save TextureHeaderManager to file \"%s\" - failed to open the file.",
              path);
    return false;
  }
  SerializeBinStream stream(&out);
  Serialize(stream, false, "");
  out.Close();
  if (stream.GetError() != 0 || out.HasFailed()) {
    ReportLog("Failed to save TextureHeaderManager to file \"%s\" - failed to save binstream.",
              path);
    return false;
  }
  return true;
}

bool TextureHeaderManager::InsertSource(const char *name, const TextureSourcePacBase &source,
                                        int32_t levelCount, const MipmapLevelInfo *levels,
                                        uint32_t fileSize) {
  char normalized[MaxNameLength + 1];
  strncpy(normalized, name, MaxNameLength);
  normalized[MaxNameLength] = 0;
  NormalizeFileName(normalized);
  TextureHeader header;
  header.state = source.GetHeaderState();
  header.state.name = RefString(normalized);
  header.state.textureType = TextureTypeOfName(normalized);
  header.levels.Copy(levels, levelCount > 0 ? levelCount : 0);
  header.bankBound = false;
  header.valid = true;
  header.fileSize = fileSize;
  if (Insert(header) < 0) {
    ReportLog("Error while inserting texture \"%s\" to TextureHeaderManager - failed to add header "
              "to map.",
              normalized);
    return false;
  }
  return true;
}

bool TextureHeaderManager::InsertTexture(const char *fileName, const char *name) {
  ITextureSourceFactory *factory = SelectTextureSourceFactory(fileName);
  if (factory == nullptr || factory != FileTextureSourceFactory()) {
    ReportLog("Error while inserting texture \"%s\" to TextureHeaderManager - invalid file type.",
              name);
    return false;
  }
  MipmapLevelInfo levels[12];
  ITextureSource *source = factory->Create(fileName, levels, 12);
  if (source == nullptr) {
    ReportLog("Error while inserting texture \"%s\" to TextureHeaderManager - failed to read the "
              "texture.",
              name);
    return false;
  }
  // The file factory makes only named-file sources.
  auto *pac = static_cast<TextureSourcePac *>(source);
  const bool inserted = InsertSource(name, *pac, pac->GetMipmapCount(), levels, FileSize(fileName));
  delete source;
  return inserted;
}
