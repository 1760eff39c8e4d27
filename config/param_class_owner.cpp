#include "config/param_class_owner.h"

#include <cstring>

#include "core/containers/auto_array.h"
#include "core/log/frame_functions.h"

namespace {

SharedString LowerName(const char *name) {
  if (name == nullptr || name[0] == 0)
    return SharedString();
  AutoArray<char> lower;
  const int32_t length = int32_t(strlen(name));
  lower.Resize(length + 1);
  memcpy(lower.Data(), name, size_t(length) + 1);
  return SharedString(StrLwr(lower.Data()));
}

} // namespace

ParamClassOwner::ParamClassOwner(const char *name) : _name(LowerName(name)) {}

RefString ParamClassOwner::GetFullName() const {
  return _name.GetRefString() + RefString(":") + GetDebugName();
}

void ParamClassOwner::SetOwnerName(const char *name) { _name = LowerName(name); }

bool ParamClassOwnerNoUnload::RequestBody(int32_t offset, int32_t size) {
  (void)offset;
  (void)size;
  return true;
}

void ParamClassOwnerNoUnload::LoadClass(ParamClass &target, const char *name) {
  (void)target;
  (void)name;
  DebugLog("Not implemented");
}

bool ParamClassOwnerNoUnload::GetBaseName(RefString &name,
                                          const ParamClassPlaceholder &placeholder) {
  (void)name;
  (void)placeholder;
  DebugLog("Not implemented");
  return true;
}

RefString ParamClassOwnerNoUnload::GetDebugName() const { return RefString("(no unload)"); }

bool ParamClassOwnerNoUnload::RestoreContext(ParamFileContext &context) {
  (void)context;
  return false;
}

void ParamClassOwnerNoUnload::StoreContext(const ParamFileContext &context) { (void)context; }

bool ParamClassOwnerIndirectNoUnload::RequestBody(int32_t offset, int32_t size) {
  (void)offset;
  (void)size;
  return true;
}

void ParamClassOwnerIndirectNoUnload::LoadClass(ParamClass &target, const char *name) {
  (void)target;
  (void)name;
  DebugLog("Not implemented");
}

bool ParamClassOwnerIndirectNoUnload::GetBaseName(RefString &name,
                                                  const ParamClassPlaceholder &placeholder) {
  (void)name;
  (void)placeholder;
  DebugLog("Not implemented");
  return true;
}

RefString ParamClassOwnerIndirectNoUnload::GetFullName() const {
  return _inner->GetName().GetRefString() + RefString(":") + GetDebugName();
}

RefString ParamClassOwnerIndirectNoUnload::GetDebugName() const {
  return RefString("(") + _inner->GetDebugName() + RefString(" - no unload)");
}

void ParamClassOwnerIndirectNoUnload::SetOwnerName(const char *name) {
  (void)name;
  DebugLog("SetOwnerName should never be used on indirect classes");
}

bool ParamClassOwnerIndirectNoUnload::RestoreContext(ParamFileContext &context) {
  (void)context;
  return false;
}

void ParamClassOwnerIndirectNoUnload::StoreContext(const ParamFileContext &context) {
  (void)context;
}
