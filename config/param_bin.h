// Binarized configuration files: magic 00 72 61 50, versions 2, 3, 4, 7 and 8 read, version 8
// written. Class bodies of versions 7 and 8 lie at recorded offsets, so that one class can be
// read again alone. The reader treats every count, offset, index and compact integer as
// untrusted: a value that does not fit the bytes of the file fails the load with error 4
// before anything is allocated for it. Main thread only.
#pragma once

#include <cstdint>

#include "config/param_name_table.h"
#include "config/param_parser.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"

class IParamClassSource;
class ParamClass;
class ParamFile;
class QFBank;
class QIStream;
class QOStream;
class SerializeBinStream;

// Result codes of the binary loaders (0 is success).
constexpr int32_t ParamBinOk = 0;
constexpr int32_t ParamBinNotBinary = 1;
constexpr int32_t ParamBinBadVersion = 3;
constexpr int32_t ParamBinBadStructure = 4;
constexpr int32_t ParamBinNoFile = 5;
constexpr int32_t ParamBinNoBankEntry = 6;

// The four magic bytes as one little-endian word.
constexpr uint32_t ParamBinMagic = 0x50617200u;
// Classes and nested arrays deeper than this fail the load.
constexpr int32_t ParamBinMaxDepth = 128;

// The state of one transfer of one file.
class ParamFileContext {
public:
  ParamFileContext() = default;
  ParamFileContext(const ParamFileContext &) = delete;
  ParamFileContext &operator=(const ParamFileContext &) = delete;
  virtual ~ParamFileContext();

  // The 4-byte magic; on load a different magic sets error 1 and gives false.
  virtual bool TransferMagic(SerializeBinStream &stream);
  // The version words, the offsets and the name table of version 7; a refused version or a
  // damaged header sets error 3 or 4 and gives false.
  bool ReadHeader(SerializeBinStream &stream);
  // A compact integer from firstCompactVersion on, else a raw 32-bit word.
  void TransferCount(SerializeBinStream &stream, int32_t &value, int32_t firstCompactVersion);
  // A string when saving or in version 8, else an index into the name table; a bad index sets
  // error 4.
  void TransferName(SerializeBinStream &stream, SharedString &name);
  // Loading only: the same name without a copy of its own; the reference stays valid until the
  // next LoadName or TransferName.
  const SharedString &LoadName(SerializeBinStream &stream);

  // Name table of versions 2 to 4 (running) and 7 (from the header).
  AutoArray<SharedString> names;
  int32_t version = 8;
  Ref<IParamClassSource> source;
  // Absolute offset of the enum table (versions 7 and 8), -1 for versions 2 to 4.
  int32_t enumOffset = -1;
  // When set, values and arrays learn this file as they are read (else the caller's SetFile).
  ParamFile *file = nullptr;
  // The names read so far (version 8).
  ParamNameTable nameTable;

private:
  // What LoadName gives when the name table does not hold it.
  SharedString _loaded;
};

// A compact integer (7 bits per byte, least significant group first). Loading fails with error
// 4 on more than 5 bytes or a fifth byte above 0x0F, and at the end of the data.
void TransferCompactInt(SerializeBinStream &stream, uint32_t &value);

// The whole file in the stream's direction. Loading: the source (may be null) becomes the
// context's source; gives the stream's error code.
int32_t ParamFileSerializeBinFile(ParamFile &file, SerializeBinStream &stream,
                                  IParamClassSource *source, ParamFileContext &context);
// Reads one class body at the stream position (reloads of unloaded classes). limit is the
// position the body may not pass (its recorded end); false with the stream's error set.
bool ParamClassReadBinBody(ParamClass &target, SerializeBinStream &stream,
                           ParamFileContext &context, int32_t limit);

// Loaders; options.source is the owner of the classes (may be null). The file is cleared first.
int32_t ParamFileParseBin(ParamFile &file, const char *fileName, const ParamParseOptions &options);
int32_t ParamFileParseBin(ParamFile &file, QIStream &in, const ParamParseOptions &options);
// An entry of a bank; the owner is a new no-unload owner with an empty name.
int32_t ParamFileParseBin(ParamFile &file, QFBank &bank, const char *entryName,
                          const ParamParseOptions &options);
// Version 8 writers; true when everything was written.
bool ParamFileSaveBin(ParamFile &file, const char *fileName);
bool ParamFileSaveBin(ParamFile &file, QOStream &out);
