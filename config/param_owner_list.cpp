#include "config/param_owner_list.h"

#include "config/param_class.h"
#include "config/param_class_source.h"

namespace {

// The owner's name read quietly: values and classes without a source have none. (The entries'
// own owner queries log a debug line for that, which would fire on every filtered lookup.)
SharedString OwnerOf(const ParamEntry &entry) {
  IParamClassSource *source = nullptr;
  if (const ParamClass *c = entry.GetClassInterface())
    source = c->SourceLink();
  else if (const ParamClassPlaceholder *placeholder = entry.GetPlaceholder())
    source = placeholder->SourceLink();
  return source ? source->GetName() : SharedString();
}

} // namespace

bool ParamOwnerList::IsRootVisible(const ParamEntry &root) const {
  const SharedString owner = OwnerOf(root);
  if (owner.GetLength() == 0)
    return true;
  for (const SharedString &listed : _owners)
    if (listed == owner)
      return true;
  return false;
}

bool ParamOwnerList::IsEntryVisible(const ParamClass &holder, const ParamEntry &entry) const {
  if (OwnerOf(holder) == OwnerOf(entry))
    return true;
  return IsRootVisible(entry);
}
