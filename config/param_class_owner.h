// Owners of configuration classes that never unload them: the owner of text files and bank
// files (`ParamClassOwnerNoUnload`) and the wrapper that keeps a streaming owner's names while
// its classes stay loaded (`ParamClassOwnerIndirectNoUnload`). Shared by reference count; main
// thread only.
#pragma once

#include "config/param_class_source.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"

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
