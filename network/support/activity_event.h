// Saving and loading the soldier activity an event refers to, and the process-wide registry of
// activity types through which a loaded activity is made again. Types register on the main
// thread at start-up; archives are used on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/llink.h"
#include "core/containers/shared_string.h"

class Activity;
class ParamArchive;

// The type record of one activity class. The soldier code fills in the real types; a record
// is not owned by the registry and outlives it.
struct ActivityClassTypeInfo {
  SharedString name;
  // Makes an activity of this type from the archive (null when nothing is made). The type
  // decides who keeps the new activity alive; the event's link does not.
  Activity *(*create)(ParamArchive &archive);
};

// Base of the soldier's activities (getting in, user actions): answers its type record.
class Activity : public RemoveLLinks {
public:
  virtual const ActivityClassTypeInfo *GetTypeInfo() const = 0;
};

// Appends the record (duplicates kept); returns its index.
int32_t RegisterActivityType(const ActivityClassTypeInfo *type);
// The first record of that name in order of registration, or -1.
int32_t FindActivityType(const char *name);
// The record at an index of FindActivityType, or null.
const ActivityClassTypeInfo *GetActivityType(int32_t index);
// Forgets every record (at exit, and between tests).
void ClearActivityTypes();

// Saving: writes the activity's type name under "activityType". Loading: nothing. Answers the
// archive result (0 = success).
int32_t SerializeActivityType(Activity *activity, ParamArchive &archive);
// Writes the linked activity's type name under "activityType" ("" for an empty link).
int32_t SaveActivityLink(LLink<Activity> &link, ParamArchive &archive);
// Reads "activityType" and makes the activity by its type. "" gives an empty link; an unknown
// name writes "Unknown type %s" (debug) and gives an empty link. Only a read error is returned.
int32_t LoadActivityLink(LLink<Activity> &link, ParamArchive &archive);

// An event that refers to an activity; saved as the class "activity" (absent for an empty
// link), loaded in pass 2 only.
class ActivityEvent {
public:
  virtual ~ActivityEvent() = default;
  virtual int32_t Serialize(ParamArchive &archive);

  LLink<Activity> activity;
};
