#include "network/support/activity_event.h"

#include <cstring>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

namespace {

AutoArray<const ActivityClassTypeInfo *> &ActivityTypeRegistry() {
  static AutoArray<const ActivityClassTypeInfo *> registry;
  return registry;
}

// Archive entries of this record carry no version of their own.
constexpr int32_t MinVersion = 0;

} // namespace

int32_t RegisterActivityType(const ActivityClassTypeInfo *type) {
  return ActivityTypeRegistry().Add(type);
}

int32_t FindActivityType(const char *name) {
  const AutoArray<const ActivityClassTypeInfo *> &registry = ActivityTypeRegistry();
  for (int32_t i = 0; i < registry.Size(); ++i) {
    if (registry[i] && strcmp(registry[i]->name.Data(), name ? name : "") == 0)
      return i;
  }
  return -1;
}

const ActivityClassTypeInfo *GetActivityType(int32_t index) {
  const AutoArray<const ActivityClassTypeInfo *> &registry = ActivityTypeRegistry();
  return index >= 0 && index < registry.Size() ? registry[index] : nullptr;
}

void ClearActivityTypes() { ActivityTypeRegistry().Clear(); }

static RefString TypeNameOf(const Activity *activity) {
  const ActivityClassTypeInfo *type = activity ? activity->GetTypeInfo() : nullptr;
  return type ? type->name.GetRefString() : RefString("");
}

int32_t SerializeActivityType(Activity *activity, ParamArchive &archive) {
  if (!archive.IsSaving())
    return 0;
  RefString name = TypeNameOf(activity);
  return archive.Serialize("activityType", name, MinVersion);
}

int32_t SaveActivityLink(LLink<Activity> &link, ParamArchive &archive) {
  RefString name = TypeNameOf(link.GetLink());
  return archive.Serialize("activityType", name, MinVersion);
}

int32_t LoadActivityLink(LLink<Activity> &link, ParamArchive &archive) {
  RefString name;
  if (int32_t error = archive.Serialize("activityType", name, MinVersion))
    return error;
  if (name.GetLength() == 0) {
    link = nullptr;
    return 0;
  }
  const ActivityClassTypeInfo *type = GetActivityType(FindActivityType(name.Data()));
  if (!type) {
    DebugLog("Unknown type %s", name.Data());
    link = nullptr;
    return 0;
  }
  link = type->create ? type->create(archive) : nullptr;
  return 0;
}

int32_t ActivityEvent::Serialize(ParamArchive &archive) {
  if (archive.GetVersion() < 0)
    return 0;
  if (archive.IsSaving()) {
    if (activity.IsNull())
      return 0;
    ParamArchive child;
    if (!archive.OpenSubclass("activity", child)) {
      archive.OnError(ParamArchive::NoEntryCode(), "activity");
      return ParamArchive::NoEntryCode();
    }
    if (int32_t error = SaveActivityLink(activity, child))
      return error;
    archive.CloseSubclass(child);
    return 0;
  }
  if (archive.GetPass() != 2)
    return 0;
  ParamArchive child;
  if (!archive.OpenSubclass("activity", child)) {
    activity = nullptr;
    return 0;
  }
  child.SetPass(1);
  if (int32_t error = LoadActivityLink(activity, child))
    return error;
  archive.CloseSubclass(child);
  return 0;
}
