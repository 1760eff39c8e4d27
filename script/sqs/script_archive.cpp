// The save form of line scripts: a "Script" class with the argument, the clock, the lines and
// labels as arrays of objects, the name, the line limit and the local variables.
#include <cfloat>
#include <cstdio>

#include "config/archive/param_archive.h"
#include "core/containers/locked_object_link.h"
#include "core/platform/class_entry.h"
#include "script/game_state.h"
#include "script/sqs/object_value.h"
#include "script/sqs/script.h"

namespace {

// The archive's params are the GameState while the guarded entries are read or written.
class ParamsAsState {
public:
  ParamsAsState(ParamArchive &archive, GameState *state)
      : _archive(archive), _previous(archive.GetParams()) {
    archive.SetParams(state);
  }
  ~ParamsAsState() { _archive.SetParams(_previous); }

private:
  ParamArchive &_archive;
  void *_previous;
};

template <class Record> int32_t ReadRecord(ParamArchive &element, Record &record) {
  return record.Serialize(element);
}

// Records read from the entries of the class in order (the form without "items"), or from
// "Item%d" when useItems. count records are read.
template <class Record>
int32_t LoadRecords(ParamArchive &child, AutoArray<Record> &records, int32_t count, bool useItems) {
  char itemName[32];
  for (int32_t i = 0; i < count; ++i) {
    ParamArchive element;
    if (useItems) {
      snprintf(itemName, sizeof(itemName), "Item%d", int(i));
      if (!child.OpenSubclass(itemName, element)) {
        child.OnError(ParamArchive::NoEntryCode(), itemName);
        return ParamArchive::NoEntryCode();
      }
    } else {
      ClassEntry *entry = child.GetEntryObject() ? child.GetEntryObject()->GetEntry(i) : nullptr;
      if (!entry) {
        child.OnError(ParamArchive::NoEntryCode(), "");
        return ParamArchive::NoEntryCode();
      }
      child.InitChild(entry, element);
    }
    if (int32_t error = records[i].Serialize(element))
      return error;
  }
  return 0;
}

// An array of objects: a class with "items" and one class "Item%d" per record; nothing for an
// empty array. Pass 1 sizes the array, pass 2 reads the same records again.
template <class Record>
int32_t SerializeRecords(ParamArchive &archive, const char *name, AutoArray<Record> &records,
                         int32_t minVersion) {
  if (archive.GetVersion() < minVersion)
    return 0;
  ParamArchive child;
  if (archive.IsSaving()) {
    if (records.Size() == 0)
      return 0;
    if (!archive.OpenSubclass(name, child)) {
      archive.OnError(ParamArchive::NoEntryCode(), name);
      return ParamArchive::NoEntryCode();
    }
    int32_t items = records.Size();
    if (int32_t error = child.Serialize("items", items, minVersion))
      return error;
    char itemName[32];
    for (int32_t i = 0; i < items; ++i) {
      snprintf(itemName, sizeof(itemName), "Item%d", int(i));
      ParamArchive element;
      if (!child.OpenSubclass(itemName, element, true)) {
        child.OnError(ParamArchive::NoEntryCode(), itemName);
        return ParamArchive::NoEntryCode();
      }
      const int32_t error = records[i].Serialize(element);
      child.CloseSubclass(element);
      if (error)
        return error;
    }
    archive.CloseSubclass(child);
    return 0;
  }
  const bool opened = archive.OpenSubclass(name, child);
  const bool useItems = opened && child.EntryExists("items");
  if (archive.GetPass() != 1) {
    if (!opened) {
      if (records.Size() == 0)
        return 0;
      archive.OnError(ParamArchive::NoEntryCode(), name);
      return ParamArchive::NoEntryCode();
    }
    return LoadRecords(child, records, records.Size(), useItems);
  }
  if (!opened) {
    records.Clear();
    return 0;
  }
  int32_t count = 0;
  if (useItems) {
    if (int32_t error = child.Serialize("items", count, minVersion))
      return error;
    // One class per record: a larger count is a damaged file, refused before anything grows.
    if (count < 0 || count > child.GetEntryCount()) {
      child.OnError(ParamArchive::StructureCode(), "items");
      return ParamArchive::StructureCode();
    }
  } else {
    count = child.GetEntryCount();
  }
  records.Resize(count);
  return LoadRecords(child, records, count, useItems);
}

} // namespace

int32_t ScriptLine::Serialize(ParamArchive &archive) {
  if (int32_t error = archive.Serialize("waitUntil", waitUntil, 1, "true"))
    return error;
  if (int32_t error = archive.Serialize("suspendUntil", suspendUntil, 1, "0"))
    return error;
  if (int32_t error = archive.Serialize("condition", condition, 1, "true"))
    return error;
  if (int32_t error = archive.Serialize("statement", statement, 1))
    return error;
  if (!archive.IsSaving() && archive.GetPass() == 1)
    if (auto *state = static_cast<GameState *>(archive.GetParams()))
      Compile(*state, state->GetNamespace());
  return 0;
}

int32_t ScriptLabel::Serialize(ParamArchive &archive) {
  if (int32_t error = archive.Serialize("name", name, 1))
    return error;
  return archive.Serialize("line", line, 1, int32_t(0));
}

int32_t Script::Serialize(ParamArchive &archive) {
  const bool loading = !archive.IsSaving();
  if (loading && archive.GetPass() == 1)
    _namespace = _state->GetNamespace();
  if (archive.GetVersion() > 3) {
    ParamsAsState params(archive, _state);
    if (int32_t error = archive.Serialize("argument", _argument, 4))
      return error;
  } else if (loading) {
    LockedObjectLink vehicle;
    if (archive.GetPass() == 2)
      if (int32_t error = archive.SerializeRef("Vehicle", vehicle, 1))
        return error;
    _argument = MakeObjectValue(vehicle);
  }
  if (int32_t error = archive.SerializeTime("baseTime", _baseTime, 1))
    return error;
  if (int32_t error = archive.Serialize("currentLine", _currentLine, 1, int32_t(0)))
    return error;
  {
    ParamsAsState params(archive, _state);
    if (int32_t error = SerializeRecords(archive, "Lines", _lines, 1))
      return error;
  }
  if (int32_t error = SerializeRecords(archive, "Labels", _labels, 1))
    return error;
  if (loading && archive.GetPass() == 1) {
    // Positions past the lines end the script; negative ones would read before the lines.
    if (_currentLine < 0 || _currentLine > _lines.Size()) {
      archive.OnError(ParamArchive::StructureCode(), "currentLine");
      return ParamArchive::StructureCode();
    }
    for (const ScriptLabel &label : _labels)
      if (label.line < 0 || label.line > _lines.Size()) {
        archive.OnError(ParamArchive::StructureCode(), "Labels");
        return ParamArchive::StructureCode();
      }
  }
  if (int32_t error = archive.Serialize("Name", _name, 1, RefString()))
    return error;
  if (int32_t error = archive.Serialize("maxLinesAtOnce", _maxLinesAtOnce, 1, int32_t(-1)))
    return error;
  {
    ParamsAsState params(archive, _state);
    if (int32_t error = archive.SerializeTable("Vars", _variables.GetVariables(), 1))
      return error;
  }
  if (int32_t error = archive.Serialize("time", _time, 1)) {
    if (!loading)
      return error;
    ParamArchive::CancelError();
    GameValue time;
    _variables.VarGet("_time", time);
    _time = time.GetScalar();
  }
  return archive.Serialize("suspendedUntil", _suspendedUntil, 1, -FLT_MAX);
}
