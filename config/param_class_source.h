// Owners of configuration classes: the file or addon a class came from, and whether its body
// may be dropped from memory and read again. `ParamClassPlaceholder` stands in a class's entry
// list for a class whose body is not loaded. Owners are shared by reference count; main thread
// only.
#pragma once

#include <cstdint>

#include "config/param_entry.h"
#include "core/containers/ref_count.h"

class ParamFileContext;

class IParamClassSource : public RefCount {
public:
  // Asks for the bytes [offset, offset + size) of the file; true when they are available now.
  virtual bool RequestBody(int32_t offset, int32_t size) = 0;
  // Reads the body of a new, empty class that carries the stream position.
  virtual void LoadClass(ParamClass &target, const char *name) = 0;
  // The base class name of an unloaded class, read without loading it.
  virtual bool GetBaseName(RefString &name, const ParamClassPlaceholder &placeholder) = 0;
  // The file whose unload cache takes this owner's classes; null when the owner never unloads.
  virtual ParamFile *GetFile() const = 0;
  virtual SharedString GetName() const = 0;
  // The name, ":" and the debug name.
  virtual RefString GetFullName() const = 0;
  virtual RefString GetDebugName() const = 0;
  virtual void SetOwnerName(const char *name) = 0;
  // Whether classes of this owner may be unloaded.
  virtual bool CanUnload() const = 0;
  // Fills a binary-file context from what the owner remembered; false when it cannot.
  virtual bool RestoreContext(ParamFileContext &context) = 0;
  virtual void StoreContext(const ParamFileContext &context) = 0;
  // Told by a file that registered with this owner when the file goes or registers another
  // owner; an owner that names it as its file forgets it (its classes stay out of any cache).
  virtual void FileDestroyed(ParamFile *file) { (void)file; }
};

// An unloaded class: its name, owner and stream position.
class ParamClassPlaceholder final : public ParamEntry {
public:
  ParamClassPlaceholder(const SharedString &name, IParamClassSource *source, int32_t offset,
                        int32_t size);
  ~ParamClassPlaceholder() override;

  void SetSource(IParamClassSource *source, bool recursive) override;
  bool IsClass() const override { return true; }
  // DebugLog "Cannot get interface of unloaded class", null.
  ParamClass *GetLoadedClassInterface() const override;
  ParamClassPlaceholder *GetPlaceholder() const override {
    return const_cast<ParamClassPlaceholder *>(this);
  }
  size_t GetObjectSize() const override { return sizeof(ParamClassPlaceholder); }
  void SetFile(ParamFile *file) override { (void)file; }
  // DebugLog "Not implemented", then the entry default.
  int32_t GetEntryCount() const override;
  // DebugLog "Not implemented".
  void CalculateSum(SumCalculator &calculator) const override;

  IParamClassSource *SourceLink() const { return _source; }
  int32_t GetBodyOffset() const { return _offset; }
  int32_t GetBodySize() const { return _size; }

private:
  Ref<IParamClassSource> _source;
  int32_t _offset;
  int32_t _size;
};
