// A lookup filter by owner (addon): entries without an owner, entries of the same owner as the
// class that holds them, and entries of a listed owner are visible; others are hidden. Main
// thread only.
#pragma once

#include "config/param_entry.h"
#include "core/containers/auto_array.h"
#include "core/containers/shared_string.h"

class ParamOwnerList final : public IParamVisibleTest {
public:
  ParamOwnerList() = default;

  // Owner names are compared as the owners store them (interned, lower case).
  void Add(const char *ownerName) { _owners.Add(SharedString(ownerName)); }
  void Clear() { _owners.Clear(); }
  int32_t Size() const { return _owners.Size(); }

  // Visible when the entry has no owner or its owner is listed.
  bool IsRootVisible(const ParamEntry &root) const override;
  // Visible when the entry has the holder's owner; else as a root.
  bool IsEntryVisible(const ParamClass &holder, const ParamEntry &entry) const override;

private:
  AutoArray<SharedString> _owners;
};
