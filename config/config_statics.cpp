#include "config/config_statics.h"

#include "config/config_hooks.h"
#include "config/param_class.h"
#include "config/param_value.h"

namespace {

bool Ready = false;
ParamEntryError *ErrorEntry = nullptr;
ParamEntryCtxError *CtxErrorEntry = nullptr;
SharedString *AccessName = nullptr;

} // namespace

// The getters make their object on first use too, so that a lookup never meets a null one.
ParamEntryError *GetParamEntryError() {
  if (ErrorEntry == nullptr)
    ErrorEntry = new ParamEntryError();
  return ErrorEntry;
}

ParamEntryCtxError *GetParamEntryCtxError() {
  if (CtxErrorEntry == nullptr)
    CtxErrorEntry = new ParamEntryCtxError();
  return CtxErrorEntry;
}

const SharedString &GetAccessName() {
  if (AccessName == nullptr)
    AccessName = new SharedString("access");
  return *AccessName;
}

void InitConfigStatics() {
  if (Ready)
    return;
  InstallDefaultConfigHooks();
  GetAccessName();
  GetParamEntryError();
  GetParamEntryCtxError();
  EmptyParamArrayItem();
  EmptyParamNonArrayItem();
  Ready = true;
}

void ExitConfigStatics() {
  ReleaseEmptyParamItems();
  delete CtxErrorEntry;
  CtxErrorEntry = nullptr;
  delete ErrorEntry;
  ErrorEntry = nullptr;
  delete AccessName;
  AccessName = nullptr;
  InstallDefaultConfigHooks();
  Ready = false;
}
