#include "config/param_update.h"

#include <cstdio>

#include "config/config_origin.h"
#include "config/param_class.h"
#include "config/param_class_owner.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"

namespace {

// A class found by name from a scope; null when the scope is null or nothing of that name.
ParamEntryRef FindFrom(const ParamClass *scope, const char *name) {
  if (scope == nullptr)
    return ParamEntryRef();
  return scope->FindEntry(name, true, true);
}

// Whether making base the base of target would close a loop of bases.
bool WouldLoop(const ParamClass &target, const ParamClass *base) {
  return base != nullptr && base->IsDerivedFrom(target);
}

void ReportRefused(const ParamClass &dest, const char *format, const char *a = "",
                   const char *b = "", const char *c = "") {
  char text[1024];
  snprintf(text, sizeof(text), format, a, b, c);
  dest.OnAccessViolation(text);
}

int32_t NestedClassCount(const ParamClass &cls) {
  int32_t count = 0;
  for (int32_t i = 0; i < cls.LocalEntryCount(); ++i)
    if (cls.LocalEntry(i)->GetClassInterface())
      ++count;
  return count;
}

enum class BaseUpdate { Done, Refused, Missing };

BaseUpdate UpdateBase(ParamClass &dest, ParamClass &source, bool silent) {
  const ParamClass *oldBase = dest.BaseClass();
  const char *oldName = oldBase ? oldBase->GetName().Data() : "";
  const RefString by = source.GetContext();
  const ParamClass *sourceBase = source.BaseClass();
  if (sourceBase == nullptr) {
    if (oldBase == nullptr)
      return BaseUpdate::Done;
    if (!silent)
      ReportLog("Updating base class %s->%s, by %s", oldName, "", by.Data());
    if (dest.GetAccessMode() < 1) {
      dest.SetBase(nullptr);
      return BaseUpdate::Done;
    }
    ReportRefused(dest, "** Update base %s-><null> **, by %s", oldName, by.Data());
    return BaseUpdate::Refused;
  }
  const char *baseName = sourceBase->GetName().Data();
  ParamClass *parent = dest.ParentClass();
  ParamEntryRef found = FindFrom(parent, baseName);
  if (found.NotNull() && found->GetClassInterface() == &dest) {
    // The source names a base of the destination's own name: it is the outer one.
    found = FindFrom(parent->BaseClass(), baseName);
    if (found.IsNull())
      found = FindFrom(parent->ParentClass(), baseName);
  }
  ParamClass *base = found.NotNull() ? found->GetClassInterface() : nullptr;
  if (base == nullptr || base == &dest || WouldLoop(dest, base)) {
    const RefString context = dest.GetContext();
    ReportLog("Error updating '%s' by '%s', base '%s'", context.Data(), by.Data(), baseName);
    if (IsConfigStartupRunning())
      FatalErrorMessage("%s: Cannot find base class '%s'", context.Data(), baseName);
    else
      ReportLog("%s: Cannot find base class '%s'", context.Data(), baseName);
    return BaseUpdate::Missing;
  }
  if (base == oldBase)
    return BaseUpdate::Done;
  if (!silent)
    ReportLog("Updating base class %s->%s, by %s", oldName, base->GetName().Data(), by.Data());
  if (dest.GetAccessMode() < 1) {
    dest.SetBase(base);
    return BaseUpdate::Done;
  }
  ReportRefused(dest, "** Update base %s->%s **, by %s", oldName, base->GetName().Data(),
                by.Data());
  return BaseUpdate::Refused;
}

} // namespace

bool ParamClassUpdate(ParamClass &dest, ParamClass &source, bool checkAccess, bool silent) {
  bool deleted = false;
  return ParamClassUpdate(dest, source, deleted, checkAccess, silent);
}

bool ParamClassUpdate(ParamClass &dest, ParamClass &source, bool &deleted, bool checkAccess,
                      bool silent) {
  int32_t mode = 0;
  if (checkAccess) {
    mode = dest.GetAccessMode();
    if (mode > 1) {
      if (source.LocalEntryCount() > 0) {
        const RefString by = source.GetContext();
        ReportRefused(dest, "** Update **, by %s", by.Data());
      }
      return false;
    }
  }
  const BaseUpdate baseUpdate = UpdateBase(dest, source, silent);
  if (baseUpdate == BaseUpdate::Missing)
    return false;
  const bool ok = baseUpdate == BaseUpdate::Done;

  // Every source name is looked up in dest: a large dest gets its hash index first, since the
  // classes that many addons extend grow by a few entries per addon (classes that may be
  // unloaded keep the linear search).
  constexpr int32_t IndexedMergeSize = 64;
  if (!dest.HasIndex() && source.LocalEntryCount() > 0 &&
      dest.LocalEntryCount() >= IndexedMergeSize &&
      !(dest.ParentClass() && dest.SourceLink() && dest.SourceLink()->CanUnload()))
    dest.OptimizeFind();

  int32_t merged = 0;
  for (int32_t i = 0; i < source.LocalEntryCount(); ++i) {
    if (source.LocalEntry(i)->GetPlaceholder())
      source.LoadEntry(i);
    ParamEntry &entry = *source.LocalEntry(i);
    const char *name = entry.GetName().Data();
    ParamEntryRef existing = dest.FindEntryNoInheritance(name);

    if (entry.IsDelete()) {
      if (existing.IsNull())
        continue;
      if (mode > 0) {
        dest.OnAccessViolation(
            (RefString("**Update** entry") + existing->GetName().GetRefString()).Data());
        return false;
      }
      const ParamClass *victim = existing->GetClassInterface();
      if (victim && victim->GetLockCount() - NestedClassCount(*victim) > 1) {
        ReportLog("Cannot delete class %s, it is referenced somewhere (used as a base class "
                  "probably).",
                  existing->GetName().Data());
      } else {
        existing.Release();
        dest.Delete(name);
      }
      dest.DisableStreaming(false);
      deleted = true;
      continue;
    }

    if (entry.IsClass()) {
      ParamClass *from = entry.GetClassInterface();
      if (!entry.IsDefined() && dest.FindEntry(name).NotNull())
        continue;
      ParamClass *target = nullptr;
      int32_t had = 0;
      bool isNew = false;
      if (existing.NotNull()) {
        target = existing->GetClassInterface();
        if (target == nullptr) {
          DebugLog("Cannot update non class from class %s", entry.GetContext().Data());
          return false;
        }
        if (target->IsDefined()) {
          if (target->LocalEntryCount() == 0)
            target->CopySource(entry);
          else if (entry.IsDefined() && from->LocalEntryCount() > 0)
            had = target->LocalEntryCount();
        } else {
          ReportLog("Cannot update undefined class %s", target->GetName().Data());
          target->CopySource(entry);
        }
      } else {
        target = new ParamClass(entry.GetName());
        dest.AddEntry(target);
        target->CopySource(entry);
        isNew = true;
      }
      target->SetParent(&dest);
      if (!entry.IsDefined()) {
        ++merged;
        continue;
      }
      bool nestedDeleted = false;
      const bool complete = ParamClassUpdate(*target, *from, nestedDeleted, checkAccess, isNew);
      deleted = deleted || nestedDeleted;
      if (!complete && had > 0) {
        IParamClassSource *owner = target->SourceLink();
        if (owner && owner->CanUnload())
          target->SetSource(new ParamClassOwnerIndirectNoUnload(owner), false);
      }
      if (complete) {
        ++merged;
        if (from->LocalEntryCount() > 0 && had > 0 && !nestedDeleted)
          target->CopySource(entry);
      }
      continue;
    }

    if (entry.IsArray()) {
      if (existing.NotNull() && !existing->IsArray()) {
        ReportLog("%s: Cannot update non array from array", source.GetContext(name).Data());
        return false;
      }
      if (existing.NotNull() && mode > 0) {
        dest.OnAccessViolation(
            (RefString("**Update** entry") + existing->GetName().GetRefString()).Data());
        return false;
      }
      ParamArray *array = nullptr;
      if (existing.NotNull()) {
        array = static_cast<ParamArray *>(existing.GetEntry());
      } else {
        array = new ParamArray(entry.GetName());
        dest.AddEntry(array);
      }
      array->AssignItems(static_cast<ParamArray &>(entry));
      ++merged;
      continue;
    }

    if (mode < 1) {
      if (existing.NotNull()) {
        existing.Release();
        dest.Delete(name);
      }
      dest.AddEntry(entry.Clone());
      ++merged;
    } else if (existing.NotNull()) {
      dest.OnAccessViolation(
          (RefString("**Update** entry") + existing->GetName().GetRefString()).Data());
    } else {
      dest.OnAccessViolation("**Update**");
    }
  }
  dest.Compact();
  return ok && merged == dest.LocalEntryCount();
}

void ParamClassLinkBase(ParamClass &target, const char *baseName) {
  if (baseName == nullptr || baseName[0] == 0) {
    target.SetBase(nullptr);
    return;
  }
  ParamClass *parent = target.ParentClass();
  if (parent) {
    const int32_t at = parent->IndexOf(baseName);
    // The base must come before the class: no entry of the class's name up to it. (Scanning
    // only that far keeps reading a class of many siblings linear.)
    bool earlier = at >= 0;
    for (int32_t i = 0; earlier && i <= at; ++i)
      earlier = StrICmp(parent->LocalEntry(i)->GetName().Data(), target.GetName().Data()) != 0;
    if (earlier) {
      ParamEntryRef entry = parent->GetEntry(at);
      ParamClass *base = entry.NotNull() ? entry->GetClassInterface() : nullptr;
      target.SetBase(base && base != &target && !WouldLoop(target, base) ? base : nullptr);
      return;
    }
  }
  ParamEntryRef found = parent ? FindFrom(parent->BaseClass(), baseName) : ParamEntryRef();
  if (found.IsNull() && parent)
    found = FindFrom(parent->ParentClass(), baseName);
  ParamClass *base = found.NotNull() ? found->GetClassInterface() : nullptr;
  if (found.IsNull()) {
    ReportLog("Cannot find base %s for %s", baseName, target.GetContext().Data());
    target.SetBase(nullptr);
    return;
  }
  target.SetBase(base && base != &target && !WouldLoop(target, base) ? base : nullptr);
}
