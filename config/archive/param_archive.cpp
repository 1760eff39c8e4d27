#include "config/archive/param_archive.h"

#include <algorithm>

#include "config/config_hooks.h"
#include "core/log/frame_functions.h"
#include "core/platform/class_db.h"
#include "core/platform/class_entry.h"
#include "files/banks/bank_list.h"

namespace {

RefString GErrorContext;

// Reads one entry of the archive's class in pass 1; the entry is destroyed after reading.
template <class Read> int32_t ReadValue(ParamArchive &archive, const char *name, Read read) {
  ClassEntry *found =
      archive.GetEntryObject() ? archive.GetEntryObject()->FindEntry(name) : nullptr;
  if (found == nullptr) {
    archive.OnError(ParamArchive::NoEntryCode(), name);
    return ParamArchive::NoEntryCode();
  }
  read(*found);
  delete found;
  return 0;
}

// One scalar value: added to the class when saving, read in pass 1 when loading; nothing below
// the value's minimum version.
template <class Value, class Read>
int32_t SerializeScalar(ParamArchive &archive, const char *name, const Value &saved,
                        int32_t minVersion, Read read) {
  if (archive.GetVersion() < minVersion)
    return 0;
  if (archive.IsSaving()) {
    if (archive.GetEntryObject())
      archive.GetEntryObject()->Add(name, saved);
    return 0;
  }
  if (archive.GetPass() != 1)
    return 0;
  return ReadValue(archive, name, read);
}

} // namespace

const RefString &GetParamArchiveErrorContext() { return GErrorContext; }

int32_t ParamArchive::NoEntryCode() { return ClassDbHook->NoEntryResult(); }
int32_t ParamArchive::StructureCode() { return ClassDbHook->OtherResult(); }

ParamArchive::~ParamArchive() { ReplaceEntry(nullptr); }

void ParamArchive::ReplaceEntry(ClassEntry *entry) {
  ClassEntry *old = _entry;
  _entry = entry;
  delete old;
}

bool ParamArchive::OpenSubclass(const char *name, ParamArchive &child, bool guaranteedUnique) {
  child._version = _version;
  child._saving = _saving;
  child._pass = _pass;
  child._params = _params;
  ClassEntry *entry = nullptr;
  if (_entry)
    entry = _saving ? _entry->AddClass(name, guaranteedUnique) : _entry->FindEntry(name);
  child.ReplaceEntry(entry);
  return entry != nullptr;
}

void ParamArchive::CloseSubclass(ParamArchive &child) {
  if (!_saving)
    return;
  if (child._entry)
    child._entry->Compact();
  child.ReplaceEntry(nullptr);
}

void ParamArchive::InitChild(ClassEntry *&entry, ParamArchive &child) {
  child._version = _version;
  child._saving = _saving;
  child._pass = _pass;
  child._params = _params;
  child.ReplaceEntry(entry);
  entry = nullptr;
}

ClassEntry *ParamArchive::OpenArray(const char *name) {
  if (_entry == nullptr)
    return nullptr;
  return _saving ? _entry->AddArray(name) : _entry->FindEntry(name);
}

void ParamArchive::CloseArray(ClassEntry *array) {
  if (_saving && array)
    array->Compact();
}

bool ParamArchive::EntryExists(const char *name) const {
  if (_saving)
    return true;
  ClassEntry *found = _entry ? _entry->FindEntry(name) : nullptr;
  delete found;
  return found != nullptr;
}

int32_t ParamArchive::GetEntryCount() const {
  if (_saving) {
    DebugLog("No entry count available when saving");
    return 0;
  }
  return _entry ? _entry->GetEntryCount() : 0;
}

void ParamArchive::OnError(int32_t code, const char *name) {
  (void)code;
  GErrorContext = _entry ? _entry->GetContext(name) : RefString();
}

void ParamArchive::CancelError() { GErrorContext = RefString(); }

int32_t ParamArchive::Serialize(const char *name, RefString &value, int32_t minVersion) {
  return SerializeScalar(*this, name, value.Data(), minVersion,
                         [&](ClassEntry &e) { value = e.GetText(); });
}

int32_t ParamArchive::Serialize(const char *name, float &value, int32_t minVersion) {
  return SerializeScalar(*this, name, value, minVersion,
                         [&](ClassEntry &e) { value = e.GetFloat(); });
}

int32_t ParamArchive::Serialize(const char *name, int32_t &value, int32_t minVersion) {
  return SerializeScalar(*this, name, value, minVersion,
                         [&](ClassEntry &e) { value = e.GetInt(); });
}

int32_t ParamArchive::Serialize(const char *name, unsigned char &value, int32_t minVersion) {
  int32_t wide = value;
  const int32_t result = Serialize(name, wide, minVersion);
  if (!_saving && result == 0)
    value = static_cast<unsigned char>(wide & 0xFF);
  return result;
}

int32_t ParamArchive::Serialize(const char *name, signed char &value, int32_t minVersion) {
  int32_t wide = value;
  const int32_t result = Serialize(name, wide, minVersion);
  if (!_saving && result == 0)
    value = static_cast<signed char>(wide & 0xFF);
  return result;
}

int32_t ParamArchive::Serialize(const char *name, bool &value, int32_t minVersion) {
  int32_t wide = value ? 1 : 0;
  const int32_t result = Serialize(name, wide, minVersion);
  if (!_saving && result == 0)
    value = wide != 0;
  return result;
}

int32_t ParamArchive::SerializeEnum(const char *name, int32_t &value, int32_t minVersion,
                                    const EnumName *table) {
  if (_version < minVersion)
    return 0;
  if (_saving) {
    int32_t rows = 0;
    const char *found = nullptr;
    for (; table[rows].name && table[rows].name[0]; ++rows)
      if (found == nullptr && table[rows].value == value) {
        found = table[rows].name;
        break;
      }
    RefString text;
    if (found) {
      text = RefString(found);
    } else {
      const RefString context = _entry ? _entry->GetContext(name) : RefString();
      ReportLog("Saving undefined enum value %d / %d, context %s", value, rows, context.Data());
      text = RefString("ERROR");
    }
    return Serialize(name, text, minVersion);
  }
  if (_pass != 1)
    return 0;
  RefString text;
  if (int32_t error = Serialize(name, text, minVersion))
    return error;
  for (int32_t row = 0; table[row].name && table[row].name[0]; ++row) {
    if (StrICmp(table[row].name, text.Data()) == 0) {
      value = table[row].value;
      return 0;
    }
  }
  OnError(StructureCode(), name);
  ReportLog("%s: Unknown enum value %s", GErrorContext.Data(), text.Data());
  value = INT32_MIN;
  return 0;
}

int32_t ParamArchive::Serialize(const char *name, SerializeClass &value, int32_t minVersion) {
  if (_version < minVersion)
    return 0;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    OnError(NoEntryCode(), name);
    return NoEntryCode();
  }
  child._params = _params;
  const int32_t result = value.Serialize(child);
  CloseSubclass(child);
  return result;
}

int32_t ParamArchive::SerializeDef(const char *name, SerializeClass &value, int32_t minVersion) {
  if (_version < minVersion || (_saving && value.IsDefaultValue(*this)))
    return 0;
  ParamArchive child;
  if (OpenSubclass(name, child)) {
    const int32_t result = value.Serialize(child);
    CloseSubclass(child);
    return result;
  }
  if (_saving) {
    OnError(NoEntryCode(), name);
    return NoEntryCode();
  }
  value.LoadDefaultValues(*this);
  return 0;
}

int32_t ParamArchive::ReadTableShape(ParamArchive &child, const char *name, int32_t &items,
                                     int32_t &slots) {
  (void)name;
  items = 0;
  slots = 0;
  if (int32_t error = child.Serialize("items", items, 0))
    return error;
  if (child.EntryExists("slots"))
    if (int32_t error = child.Serialize("slots", slots, 0))
      return error;
  // Every element needs its own sub-class: a count beyond the entries is a damaged file.
  if (items < 0 || items > child.GetEntryCount()) {
    child.OnError(StructureCode(), "items");
    return StructureCode();
  }
  if (slots < 1 || slots > std::max(15, items))
    slots = 15;
  return 0;
}

int32_t ParamArchive::CheckTableCount(ParamArchive &child, int32_t current) {
  int32_t items = 0;
  child._pass = 1;
  const int32_t error = child.Serialize("items", items, 0);
  child._pass = _pass;
  if (error)
    return error;
  if (items == current)
    return 0;
  child.OnError(StructureCode(), "");
  ReportLog("%s: Item count not matching: %d!=%d", GErrorContext.Data(), items, current);
  return StructureCode();
}

ParamArchiveSave::ParamArchiveSave(int32_t version, void *params) {
  _saving = true;
  _version = version;
  _params = params;
  _database = ClassDbHook->CreateClassDb();
  ReplaceEntry(_database->GetRootEntry());
  WriteVersion();
}

ParamArchiveSave::~ParamArchiveSave() { ReplaceEntry(nullptr); }

void ParamArchiveSave::WriteVersion() {
  if (_version > 0 && _entry)
    _entry->Add("version", _version);
}

bool ParamArchiveSave::Parse(const char *fileName, bool binary, bool mode,
                             IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals) {
  const bool result = _database->LoadFile(fileName, binary, mode, parentVars, globals);
  WriteVersion();
  return result;
}

bool ParamArchiveSave::Parse(QIStream &in, bool binary, bool mode, IEvaluatorVariables *parentVars,
                             IEvaluatorNamespace *globals) {
  const bool result = _database->LoadStream(in, binary, mode, parentVars, globals);
  WriteVersion();
  return result;
}

bool ParamArchiveSave::Save(const char *fileName, bool binary, bool mode) {
  _saved = _database->SaveFile(fileName, binary, mode);
  return _saved;
}

bool ParamArchiveSave::Save(QOStream &out, bool binary) {
  _saved = _database->SaveStream(out, binary);
  return _saved;
}

ParamArchiveLoad::ParamArchiveLoad() {
  _pass = 1;
  _database = ClassDbHook->CreateClassDb();
  ReplaceEntry(_database->GetRootEntry());
}

ParamArchiveLoad::ParamArchiveLoad(const char *fileName, void *params,
                                   IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals)
    : ParamArchiveLoad() {
  _params = params;
  Load(fileName, false, false, parentVars, globals);
}

ParamArchiveLoad::ParamArchiveLoad(const ParamArchiveSave &other) {
  _pass = 1;
  _database = other._database;
  _version = other.GetVersion();
  ReplaceEntry(_database->GetRootEntry());
  _loaded = true;
}

ParamArchiveLoad::~ParamArchiveLoad() { ReplaceEntry(nullptr); }

void ParamArchiveLoad::Unload() {
  ReplaceEntry(nullptr);
  _database.Release();
  _loaded = false;
}

bool ParamArchiveLoad::Finish(bool loaded) {
  if (!loaded)
    return false;
  _version = 0;
  if (_entry)
    if (ClassEntry *version = _entry->FindEntry("version")) {
      _version = version->GetInt();
      delete version;
    }
  _loaded = true;
  return true;
}

bool ParamArchiveLoad::Load(const char *fileName, bool binary, bool mode,
                            IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals) {
  // A save that does not exist is no success, whatever the reader makes of it.
  if (fileName == nullptr || !FileExists(fileName))
    return false;
  if (_loaded || !_database) {
    Unload();
    _database = ClassDbHook->CreateClassDb();
    ReplaceEntry(_database->GetRootEntry());
  }
  return Finish(_database->LoadFile(fileName, binary, mode, parentVars, globals));
}

bool ParamArchiveLoad::Load(QIStream &in, bool binary, bool mode, IEvaluatorVariables *parentVars,
                            IEvaluatorNamespace *globals) {
  if (_loaded || !_database) {
    Unload();
    _database = ClassDbHook->CreateClassDb();
    ReplaceEntry(_database->GetRootEntry());
  }
  return Finish(_database->LoadStream(in, binary, mode, parentVars, globals));
}

ParamArchiveLoadEntry::ParamArchiveLoadEntry(ClassEntry *entry, void *params) {
  _pass = 1;
  _params = params;
  ReplaceEntry(entry);
  _version = 0;
  if (entry)
    if (ClassEntry *version = entry->FindEntry("version")) {
      _version = version->GetInt();
      delete version;
    }
  _open = true;
}

void ParamArchiveLoadEntry::Close() {
  ReplaceEntry(nullptr);
  _open = false;
}
