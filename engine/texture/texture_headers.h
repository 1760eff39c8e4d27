// The texture header table: ready-made headers of texture files, read at start-up from the
// "texHeaders.bin" files of the banks, so that a file source learns its levels without opening
// its file. One program-wide table, used from the main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_file_source.h"

class SerializeBinStream;

// Whether file sources consult the table ("noTexHeaders" turns it off); start-up sets it before
// any texture is made. On by default.
bool TexHeadersEnabled();
void SetTexHeadersEnabled(bool enabled);

// One header of the table.
struct TextureHeader {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  TextureHeaderState state;
  AutoArray<MipmapLevelInfo> levels;
  bool bankBound = false;
  uint32_t fileSize = 0;
  bool valid = false;
  // The name's hash, kept by the table (not stored in files).
  uint32_t hash = 0;

  const char *Name() const { return state.name.Data(); }
  bool IsEmpty() const { return state.name.GetLength() == 0; }
};

class TextureHeaderManager {
public:
  static constexpr int32_t InitialBuckets = 15;

  constexpr TextureHeaderManager() = default;
  TextureHeaderManager(const TextureHeaderManager &) = delete;
  TextureHeaderManager &operator=(const TextureHeaderManager &) = delete;
  ~TextureHeaderManager();

  // Reads a texture header file (through the banks) and merges its headers; append false
  // empties the table first. Names not beginning with the lower-cased prefix get it. Reports
  // and answers false when the file cannot be opened or is damaged (headers read before stay).
  bool LoadFromFile(const char *path, bool append, bool bankBound, const char *prefix);
  // Writes every header to a plain file; false after a report.
  bool SaveToFile(const char *path);
  // The whole file in either direction; errors go to the stream's error.
  void Serialize(SerializeBinStream &stream, bool bankBound, const char *prefix);

  // The header of exactly that name, or the empty header.
  const TextureHeader &Find(const char *name) const;
  // The header of the lower-cased name, or null.
  const TextureHeader *FindNormalized(const char *name) const;
  bool Contains(const char *name) const { return FindNormalized(name) != nullptr; }
  // Adds a copy, or overwrites the header of the same name; the bucket index, -1 on failure.
  int32_t Insert(const TextureHeader &header);
  bool Remove(const char *name);
  // Drops every header; reset also returns to 15 buckets.
  void Clear(bool reset);
  // Calls function for every header; a function that changes the table restarts the walk (the
  // walk is capped, so a function that always changes it ends).
  using ForEachFunction = void (*)(TextureHeader &header, TextureHeaderManager &manager,
                                   void *context);
  void ForEach(ForEachFunction function, void *context);
  // Marks the headers whose file left its bank or changed size as not valid; false when a
  // size changed.
  bool Validate();

  // Adds the header of a source under the normalised name.
  bool InsertSource(const char *name, const TextureSourcePacBase &source, int32_t levelCount,
                    const MipmapLevelInfo *levels, uint32_t fileSize);
  // Reads a texture file and adds its header.
  bool InsertTexture(const char *fileName, const char *name);

  int32_t BucketCount() const { return _bucketCount; }
  int32_t HeaderCount() const { return _headerCount; }
  // Room for n headers (grows as an insertion would).
  void Reserve(int32_t n);

  // Counts of the last Validate.
  struct ValidateCounts {
    int32_t missing = 0;
    int32_t changed = 0;
    int32_t good = 0;
  };
  ValidateCounts LastValidate() const { return _lastValidate; }

private:
  int32_t BucketOf(const char *name) const;
  void Rehash(int32_t buckets);
  TextureHeader *FindMutable(const char *name);
  TextureHeader *FindHashed(const char *name, uint32_t hash);

  std::unique_ptr<AutoArray<TextureHeader>[]> _buckets;
  int32_t _bucketCount = InitialBuckets;
  int32_t _headerCount = 0;
  ValidateCounts _lastValidate;
};

// The program's table; empty until start-up loads the banks' header files, cleared at exit.
TextureHeaderManager &GetTextureHeaderManager();
// Start-up and exit: an empty table of 15 buckets.
void InitTextureHeaders();
void DoneTextureHeaders();
// The header standing for a missing one (no name, no levels).
const TextureHeader &EmptyTextureHeader();
