// Serialisers of the common field types on top of the plain value operations.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/archive/game_world.h"
#include "config/archive/param_archive.h"
#include "core/containers/locked_object_link.h"
#include "core/math/color.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "core/platform/class_entry.h"

namespace {

// Steps 1 and 3 of a value with a default; the caller has decided step 2 (isDefault).
template <class Value>
int32_t SerializeWithDefault(ParamArchive &archive, const char *name, Value &value,
                             int32_t minVersion, const Value &defValue, bool isDefault) {
  if (archive.GetVersion() < minVersion) {
    if (!archive.IsSaving())
      value = defValue;
    return 0;
  }
  if (archive.IsSaving() && isDefault)
    return 0;
  const int32_t result = archive.Serialize(name, value, minVersion);
  if (result == ParamArchive::NoEntryCode()) {
    value = defValue;
    ParamArchive::CancelError();
    return 0;
  }
  return result;
}

// `SerializeDef`: the default below minVersion (pass 1 of a load only), nothing saved for a
// value equal to it (isDefault), and the default for a missing entry on load.
template <class Value, class Plain>
int32_t SerializeWithDefaultPass1(ParamArchive &archive, Value &value, int32_t minVersion,
                                  const Value &defValue, bool isDefault, Plain plain) {
  if (archive.GetVersion() < minVersion) {
    if (!archive.IsSaving() && archive.GetPass() == 1)
      value = defValue;
    return 0;
  }
  if (archive.IsSaving() && isDefault)
    return 0;
  const int32_t result = plain();
  // A save never takes the default: the live value stays what it is.
  if (result == ParamArchive::NoEntryCode() && !archive.IsSaving()) {
    value = defValue;
    ParamArchive::CancelError();
    return 0;
  }
  return result;
}

// Loaded seconds relative to now as a 64-bit millisecond sum. The product is clamped before
// the conversion (a stored 1e30 or an infinity would not fit 64 bits); NaN counts as 0.
int64_t LoadedMilliseconds(float seconds, int32_t now) {
  double ms = std::trunc(double(seconds) * 1000.0);
  if (std::isnan(ms))
    ms = 0.0;
  constexpr double Limit = 4611686018427387904.0; // 2^62
  if (ms > Limit)
    ms = Limit;
  else if (ms < -Limit)
    ms = -Limit;
  return int64_t(ms) + now;
}

int32_t SaveSeconds(ParamArchive &archive, const char *name, int64_t relativeMs,
                    int32_t minVersion) {
  float seconds = float(double(relativeMs) * 0.001);
  return archive.Serialize(name, seconds, minVersion);
}

// Writes count floats as a new array entry of the archive's class.
void SaveFloats(ParamArchive &archive, const char *name, const float *items, int32_t count) {
  ClassEntry *entry = archive.GetEntryObject();
  if (!entry)
    return;
  ClassEntry *array = entry->AddArray(name);
  array->ReserveArray(count);
  for (int32_t i = 0; i < count; ++i)
    array->AddItem(items[i]);
  delete array;
}

// Reads an array of at least count floats into items; 10 for a missing or empty array, the
// structure code for a shorter one (items unchanged then).
int32_t LoadFloats(ParamArchive &archive, const char *name, float *items, int32_t count) {
  ClassEntry *entry = archive.GetEntryObject();
  ClassEntry *array = entry ? entry->FindEntry(name) : nullptr;
  if (!array)
    return ParamArchive::NoEntryCode();
  const int32_t size = array->GetSize();
  int32_t result = 0;
  if (size <= 0)
    result = ParamArchive::NoEntryCode();
  else if (size < count)
    result = ParamArchive::StructureCode();
  else
    for (int32_t i = 0; i < count; ++i) {
      ClassArrayItem *item = array->GetItem(i);
      items[i] = item->GetFloat();
      delete item;
    }
  delete array;
  return result;
}

template <int32_t Count>
int32_t SerializeFloats(ParamArchive &archive, const char *name, float (&items)[Count],
                        int32_t minVersion, bool &loaded) {
  loaded = false;
  if (archive.GetVersion() < minVersion)
    return 0;
  if (archive.IsSaving()) {
    SaveFloats(archive, name, items, Count);
    return 0;
  }
  if (archive.GetPass() != 1)
    return 0;
  float read[Count];
  if (int32_t error = LoadFloats(archive, name, read, Count))
    return error;
  memcpy(items, read, sizeof(read));
  loaded = true;
  return 0;
}

int32_t OpenOrFail(ParamArchive &archive, const char *name, ParamArchive &child) {
  if (archive.OpenSubclass(name, child, false))
    return 0;
  archive.OnError(ParamArchive::NoEntryCode(), name);
  return ParamArchive::NoEntryCode();
}

// The vectors named in order inside the matrix's sub-class; the member takes them only when
// every one was read.
int32_t SerializeVectors(ParamArchive &archive, const char *name, Vector3 *vectors,
                         const char *const *names, int32_t count, int32_t minVersion,
                         bool &loaded) {
  loaded = false;
  if (archive.GetVersion() < minVersion)
    return 0;
  ParamArchive child;
  if (int32_t error = OpenOrFail(archive, name, child))
    return error;
  if (archive.IsSaving()) {
    for (int32_t i = 0; i < count; ++i)
      if (int32_t error = child.Serialize(names[i], vectors[i], minVersion))
        return error;
    archive.CloseSubclass(child);
    return 0;
  }
  if (archive.GetPass() != 1)
    return 0;
  Vector3 read[4];
  for (int32_t i = 0; i < count; ++i)
    if (int32_t error = child.Serialize(names[i], read[i], minVersion))
      return error;
  for (int32_t i = 0; i < count; ++i)
    vectors[i] = read[i];
  loaded = true;
  return 0;
}

template <class Item>
int32_t SerializeList(ParamArchive &archive, const char *name, AutoArray<Item> &list,
                      int32_t minVersion, const char *itemFormat) {
  if (archive.GetVersion() < minVersion || (!archive.IsSaving() && archive.GetPass() != 1))
    return 0;
  ParamArchive child;
  if (int32_t error = OpenOrFail(archive, name, child))
    return error;
  int32_t count = list.Size();
  if (int32_t error = child.Serialize("items", count, minVersion))
    return error;
  if (!archive.IsSaving()) {
    // Each item needs an entry of its own: a larger count is a damaged file, refused before
    // anything is allocated.
    if (count < 0 || count > child.GetEntryCount()) {
      child.OnError(ParamArchive::StructureCode(), "items");
      return ParamArchive::StructureCode();
    }
    list.Resize(count);
  }
  char itemName[32];
  for (int32_t i = 0; i < count; ++i) {
    snprintf(itemName, sizeof(itemName), itemFormat, int(i));
    if (int32_t error = child.Serialize(itemName, list[i], minVersion))
      return error;
  }
  archive.CloseSubclass(child);
  return 0;
}

} // namespace

int32_t ParamArchive::Serialize(const char *name, RefString &value, int32_t minVersion,
                                const RefString &defValue) {
  const bool isDefault = strcmp(value.Data(), defValue.Data()) == 0;
  return SerializeWithDefault(*this, name, value, minVersion, defValue, isDefault);
}

int32_t ParamArchive::Serialize(const char *name, RefString &value, int32_t minVersion,
                                const char *defValue) {
  const bool isDefault = strcmp(value.Data(), defValue ? defValue : "") == 0;
  return SerializeWithDefault(*this, name, value, minVersion, RefString(defValue), isDefault);
}

int32_t ParamArchive::Serialize(const char *name, int32_t &value, int32_t minVersion,
                                int32_t defValue) {
  return SerializeWithDefault(*this, name, value, minVersion, defValue, value == defValue);
}

int32_t ParamArchive::Serialize(const char *name, bool &value, int32_t minVersion, bool defValue) {
  return SerializeWithDefault(*this, name, value, minVersion, defValue, value == defValue);
}

int32_t ParamArchive::Serialize(const char *name, float &value, int32_t minVersion,
                                int32_t defValue) {
  const bool isDefault = double(value) == double(defValue);
  return SerializeWithDefault(*this, name, value, minVersion, float(defValue), isDefault);
}

int32_t ParamArchive::Serialize(const char *name, float &value, int32_t minVersion,
                                float defValue) {
  return SerializeWithDefault(*this, name, value, minVersion, defValue, value == defValue);
}

int32_t ParamArchive::Serialize(const char *name, float &value, int32_t minVersion,
                                double defValue) {
  const bool isDefault = double(value) == defValue;
  return SerializeWithDefault(*this, name, value, minVersion, float(defValue), isDefault);
}

int32_t ParamArchive::SerializeTime(const char *name, int32_t &time, int32_t minVersion) {
  if (_version < minVersion)
    return 0;
  const int32_t now = GameTime();
  if (_saving)
    return SaveSeconds(*this, name, int64_t(time) - now, minVersion);
  if (_pass != 1)
    return 0;
  float seconds = 0.0f;
  if (int32_t error = Serialize(name, seconds, minVersion))
    return error;
  const int64_t ms = LoadedMilliseconds(seconds, now);
  if (ms > 2147483647)
    time = 2147483647;
  else if (ms < -2147483647)
    time = -2147483647;
  else
    time = int32_t(ms);
  return 0;
}

int32_t ParamArchive::SerializeTime(const char *name, int16_t &time, int32_t minVersion) {
  if (_version < minVersion)
    return 0;
  const int32_t now = GameTime();
  if (_saving)
    return SaveSeconds(*this, name, int64_t(time) * 1000 - now, minVersion);
  if (_pass != 1)
    return 0;
  float seconds = 0.0f;
  if (int32_t error = Serialize(name, seconds, minVersion))
    return error;
  const int64_t ms = LoadedMilliseconds(seconds, now);
  int64_t s = ms / 1000;
  if (ms < -2147483647 || s < -32767)
    s = -32767;
  else if (ms > 2147483647 || s > 32767)
    s = 32767;
  time = int16_t(s);
  return 0;
}

int32_t ParamArchive::Serialize(const char *name, Vector3 &value, int32_t minVersion) {
  float items[3] = {value.x, value.y, value.z};
  bool loaded = false;
  const int32_t result = SerializeFloats(*this, name, items, minVersion, loaded);
  if (loaded)
    value = Vector3(items[0], items[1], items[2]);
  return result;
}

int32_t ParamArchive::SerializeDef(const char *name, Vector3 &value, int32_t minVersion,
                                   const Vector3 &defValue) {
  const bool isDefault = value.x == defValue.x && value.y == defValue.y && value.z == defValue.z;
  return SerializeWithDefaultPass1(*this, value, minVersion, defValue, isDefault,
                                   [&] { return Serialize(name, value, minVersion); });
}

int32_t ParamArchive::SerializeDef(const char *name, int32_t &time, int32_t minVersion,
                                   int32_t defValue) {
  return SerializeWithDefaultPass1(*this, time, minVersion, defValue, time == defValue,
                                   [&] { return SerializeTime(name, time, minVersion); });
}

int32_t ParamArchive::Serialize(const char *name, Color &value, int32_t minVersion) {
  float items[4] = {value.r, value.g, value.b, value.a};
  bool loaded = false;
  const int32_t result = SerializeFloats(*this, name, items, minVersion, loaded);
  if (loaded)
    value = Color(items[0], items[1], items[2], items[3]);
  return result;
}

int32_t ParamArchive::Serialize(const char *name, Matrix3 &value, int32_t minVersion) {
  static const char *const Names[] = {"dir", "up", "aside"};
  Vector3 vectors[3] = {value.Direction(), value.Up(), value.Aside()};
  bool loaded = false;
  const int32_t result = SerializeVectors(*this, name, vectors, Names, 3, minVersion, loaded);
  if (loaded) {
    value.SetDirection(vectors[0]);
    value.SetUp(vectors[1]);
    value.SetAside(vectors[2]);
  }
  return result;
}

int32_t ParamArchive::Serialize(const char *name, Matrix4P &value, int32_t minVersion) {
  static const char *const Names[] = {"pos", "dir", "up", "aside"};
  const Matrix3 &orientation = value.Orientation();
  Vector3 vectors[4] = {value.Position(), orientation.Direction(), orientation.Up(),
                        orientation.Aside()};
  bool loaded = false;
  const int32_t result = SerializeVectors(*this, name, vectors, Names, 4, minVersion, loaded);
  if (loaded) {
    Matrix3 m;
    m.SetDirection(vectors[1]);
    m.SetUp(vectors[2]);
    m.SetAside(vectors[3]);
    value.SetOrientation(m);
    value.SetPosition(vectors[0]);
  }
  return result;
}

int32_t ParamArchive::Serialize(const char *name, AutoArray<Vector3> &value, int32_t minVersion) {
  return SerializeList(*this, name, value, minVersion, "vector%d");
}

int32_t ParamArchive::Serialize(const char *name, AutoArray<Color> &value, int32_t minVersion) {
  return SerializeList(*this, name, value, minVersion, "color%d");
}

int32_t ParamArchive::SerializeRef(const char *name, LockedObjectLink &link, int32_t minVersion) {
  if (_version < minVersion)
    return 0;
  if (_saving) {
    // An empty link, or one whose target is not loaded now, writes nothing.
    if (link.GetLink() == nullptr)
      return 0;
    ParamArchive child;
    if (int32_t error = OpenOrFail(*this, name, child))
      return error;
    const int32_t result = SaveLinkId(child, link);
    CloseSubclass(child);
    return result;
  }
  // Targets may not exist before pass 2.
  if (_pass != 2)
    return 0;
  ParamArchive child;
  if (!OpenSubclass(name, child, false)) {
    link.Clear();
    return 0;
  }
  child.SetPass(1);
  const int32_t result = LoadLinkId(child, link);
  CloseSubclass(child);
  return result;
}

int32_t ParamArchive::SaveLinkId(ParamArchive &archive, LockedObjectLink &link) {
  RemoveSoftLinks *target = link.GetLink();
  ObjectId id = target ? target->GetObjectId() : link.GetId();
  if (id.IsNull() && target)
    if (IObjectRegistry *registry = GetObjectRegistry())
      id = registry->GetCreatedObjectId(*target);
  int32_t oid = id.Encode();
  return archive.Serialize("oid", oid, 1, int32_t(0));
}

int32_t ParamArchive::LoadLinkId(ParamArchive &archive, LockedObjectLink &link) {
  int32_t oid = 0;
  if (int32_t error = archive.Serialize("oid", oid, 1, int32_t(0)))
    return error;
  if (oid < 0)
    link.TrackId(ObjectId(oid));
  else
    link = FindWorldObject(ObjectId(oid));
  return 0;
}
