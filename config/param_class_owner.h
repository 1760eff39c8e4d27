// Owners of configuration classes: the owner of text files and bank files that never unloads
// (`ParamClassOwnerNoUnload`), the owner of streamed binarized files (`ParamClassOwnerFilename`)
// and the wrapper that keeps a streaming owner's names while its classes stay loaded
// (`ParamClassOwnerIndirectNoUnload`). Shared by reference count; main thread only.
#pragma once

#include "config/param_class_source.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

class QIStream;
class SerializeBinStream;

// An owner with a name, stored lower case.
class ParamClassOwner : public IParamClassSource {
public:
  explicit ParamClassOwner(const char *name);

  SharedString GetName() const override { return _name; }
  // The name, ":" and the debug name.
  RefString GetFullName() const override;
  void SetOwnerName(const char *name) override;

private:
  SharedString _name;
};

class ParamClassOwnerNoUnload : public ParamClassOwner {
public:
  explicit ParamClassOwnerNoUnload(const char *name = nullptr) : ParamClassOwner(name) {}

  bool RequestBody(int32_t offset, int32_t size) override;
  // DebugLog "Not implemented".
  void LoadClass(ParamClass &target, const char *name) override;
  // DebugLog "Not implemented"; true with the name unchanged.
  bool GetBaseName(RefString &name, const ParamClassPlaceholder &placeholder) override;
  ParamFile *GetFile() const override { return nullptr; }
  // "(no unload)".
  RefString GetDebugName() const override;
  bool CanUnload() const override { return false; }
  bool RestoreContext(ParamFileContext &context) override;
  void StoreContext(const ParamFileContext &context) override;
};

// The owner of classes read from a binarized file that may leave memory: the file's unload cache
// takes them, and their bodies are read again from the file, which stays open. When the file no
// longer reads as it did (it changed on disk), the class is left empty, a warning names it and
// streaming ends for the whole file.
class ParamClassOwnerFilename : public ParamClassOwner {
public:
  // Opens fileName for reading; file is the tree whose cache takes the classes (not owned).
  ParamClassOwnerFilename(const char *name, ParamFile *file, const char *fileName);
  ~ParamClassOwnerFilename() override;

  // True for sizes below 1; else whether the range is available now (asked at priority 100).
  bool RequestBody(int32_t offset, int32_t size) override;
  void LoadClass(ParamClass &target, const char *name) override;
  // Version 8: the first string of the body. Other versions leave the name unchanged.
  bool GetBaseName(RefString &name, const ParamClassPlaceholder &placeholder) override;
  ParamFile *GetFile() const override { return _file; }
  RefString GetDebugName() const override { return _fileName; }
  bool CanUnload() const override { return true; }
  // Only for version 8 files: this owner, the version and the enum-table offset.
  bool RestoreContext(ParamFileContext &context) override;
  void StoreContext(const ParamFileContext &context) override;
  void FileDestroyed(ParamFile *file) override;

private:
  // Steps shared by reloads: the remembered context, else magic and header read again. False
  // (after the warning and the end of streaming) when the file no longer reads.
  bool OpenContext(SerializeBinStream &stream, ParamFileContext &context, const ParamClass &target);
  void Damaged(const char *format, const ParamClass &target);

  ParamFile *_file;
  QIStream *_stream;
  RefString _fileName;
  int32_t _cachedVersion = -1;
  int32_t _cachedEnumOffset = 0;
  bool _damaged = false;
};

// Wraps a source so that nothing is unloaded while the names stay those of the wrapped source.
class ParamClassOwnerIndirectNoUnload : public IParamClassSource {
public:
  // Holds a reference to inner (not null).
  explicit ParamClassOwnerIndirectNoUnload(IParamClassSource *inner) : _inner(inner) {}

  bool RequestBody(int32_t offset, int32_t size) override;
  void LoadClass(ParamClass &target, const char *name) override;
  bool GetBaseName(RefString &name, const ParamClassPlaceholder &placeholder) override;
  ParamFile *GetFile() const override { return nullptr; }
  SharedString GetName() const override { return _inner->GetName(); }
  // The inner name, ":" and this owner's debug name.
  RefString GetFullName() const override;
  // "(" + the inner debug name + " - no unload)".
  RefString GetDebugName() const override;
  // DebugLog "SetOwnerName should never be used on indirect classes".
  void SetOwnerName(const char *name) override;
  bool CanUnload() const override { return false; }
  bool RestoreContext(ParamFileContext &context) override;
  void StoreContext(const ParamFileContext &context) override;

  IParamClassSource *GetInner() const { return _inner; }

private:
  Ref<IParamClassSource> _inner;
};
