// Save-archive form of script types, values, variables, spaces and namespaces.
#include <cstdio>
#include <cstring>

#include "config/archive/param_archive.h"
#include "core/log/frame_functions.h"
#include "core/platform/class_entry.h"
#include "script/control_values.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"

namespace {

constexpr int32_t FirstVersion = 1;

GameState *StateOf(const ParamArchive &archive) {
  return static_cast<GameState *>(archive.GetParams());
}

bool IsLoadPass2(const ParamArchive &archive) {
  return !archive.IsSaving() && archive.GetPass() == 2;
}

// Reads or writes a stored type; in the second load pass the entry is read as in the first,
// so the stored type is seen.
int32_t SerializeTypeEntry(ParamArchive &archive, GameType &type) {
  bool pass2 = IsLoadPass2(archive);
  if (pass2)
    archive.SetPass(1);
  int32_t result = archive.Serialize("type", type, FirstVersion);
  if (pass2)
    archive.SetPass(2);
  return result;
}

RefString DisplayName(const ParamArchive &archive, const GameType &type) {
  GameState *state = StateOf(archive);
  if (state)
    return state->GetTypeDisplayName(type);
  return RefString(type.MemberCount() > 0 ? type.Member(0)->name : "");
}

// A nested value in the class `name`: saved with a nothing placeholder for a missing value;
// loaded in the first pass by CreateFromArchive, in the second on the existing value.
int32_t SerializeNested(ParamArchive &archive, const char *name, Ref<GameData> &data) {
  if (archive.GetVersion() < FirstVersion)
    return 0;
  ParamArchive child;
  if (!archive.OpenSubclass(name, child)) {
    archive.OnError(ParamArchive::NoEntryCode(), name);
    return ParamArchive::NoEntryCode();
  }
  if (archive.IsSaving()) {
    // The placeholder is never referenced: it lives on the stack.
    GameDataNothing placeholder;
    int32_t result = data ? data->Serialize(child) : placeholder.Serialize(child);
    archive.CloseSubclass(child);
    return result;
  }
  if (archive.GetPass() == 2)
    return data ? data->Serialize(child) : 0;
  data = GameData::CreateFromArchive(child);
  if (!data)
    return 0;
  return data->Serialize(child);
}

} // namespace

int32_t GameType::Serialize(ParamArchive &archive) {
  if (archive.GetVersion() < FirstVersion)
    return 0;
  if (archive.IsSaving()) {
    ClassEntry *array = archive.OpenArray("type");
    if (!array)
      return 0;
    if (IsEmpty())
      array->AddItem("");
    for (int32_t i = 0; i < MemberCount(); ++i)
      array->AddItem(Member(i)->name);
    archive.CloseArray(array);
    delete array;
    return 0;
  }
  *this = GameType();
  if (archive.GetPass() == 2)
    return 0;
  ClassEntry *array = archive.OpenArray("type");
  if (!array)
    return 0;
  GameState *state = StateOf(archive);
  for (int32_t i = 0; i < array->GetSize(); ++i) {
    ClassArrayItem *item = array->GetItem(i);
    RefString name = item->GetText();
    delete item;
    if (name.GetLength() == 0) {
      *this = GameAny;
      break;
    }
    const GameTypeType *found = state ? state->FindType(name) : nullptr;
    if (found)
      *this |= GameType(found);
    else
      ReportLog("Unknown variable type %s", name.Data());
  }
  delete array;
  return 0;
}

int32_t GameData::Serialize(ParamArchive &archive) {
  if (archive.IsSaving()) {
    GameType type = GetType();
    return archive.Serialize("type", type, FirstVersion);
  }
  // In the first pass the value was just made from the stored type (CreateFromArchive); reading
  // it again would repeat its "Unknown variable type" lines.
  if (archive.GetPass() != 2)
    return 0;
  GameType stored;
  if (int32_t error = SerializeTypeEntry(archive, stored))
    return error;
  if (archive.GetVersion() < FirstVersion)
    return 0;
  GameType own = GetType();
  if (!(stored == own)) {
    archive.OnError(ParamArchive::StructureCode(), "");
    ReportLog("%s: Value type not matching: %s != %s", GetParamArchiveErrorContext().Data(),
              DisplayName(archive, stored).Data(), DisplayName(archive, own).Data());
    return ParamArchive::StructureCode();
  }
  return 0;
}

GameData *GameData::CreateFromArchive(ParamArchive &archive) {
  bool nil = false;
  if (archive.EntryExists("nil") && archive.Serialize("nil", nil, FirstVersion) != 0)
    return nullptr;
  GameType type;
  if (archive.Serialize("type", type, FirstVersion) != 0)
    return nullptr;
  if (nil)
    return new GameDataNil(type);
  GameState *state = StateOf(archive);
  return state ? state->CreateGameData(type, &archive) : nullptr;
}

int32_t GameValue::Serialize(ParamArchive &archive) {
  // Saved in the block form; a loaded value holds the block it was made as. Nothing is saved as
  // a value without data is (the nothing placeholder) and, as a nothing block, is left without
  // data.
  if (_kind == KindNothing) {
    _kind = KindData;
    _data = nullptr;
  } else if (_kind != KindData)
    MakeBlock();
  int32_t result = SerializeNested(archive, "data", _data);
  if (result == 0 && _data && _data->GetType() == GameNothing)
    _data = nullptr;
  return result;
}

int32_t GameDataNil::Serialize(ParamArchive &archive) {
  bool nil = true;
  if (int32_t error = archive.Serialize("nil", nil, FirstVersion))
    return error;
  if (!archive.IsSaving() && archive.GetPass() != 2)
    return 0; // made with the stored type by CreateFromArchive
  return SerializeTypeEntry(archive, _type);
}

int32_t GameDataScalar::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  return archive.Serialize("value", _value, FirstVersion);
}

int32_t GameDataBool::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  return archive.Serialize("value", _value, FirstVersion);
}

int32_t GameDataString::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  return archive.Serialize("value", _value, FirstVersion);
}

namespace {

// Arrays being saved or loaded now, outermost first (main thread only).
int32_t ArrayArchiveDepth = 0;

// The elements as a list of objects: "items", then one "Item%d" sub-class per element. Loading
// checks the count against the sub-class; pass 2 visits the elements read in pass 1.
int32_t SerializeItems(ParamArchive &archive, const char *name, GameArrayType &items) {
  ParamArchive child;
  if (!archive.OpenSubclass(name, child)) {
    archive.OnError(ParamArchive::NoEntryCode(), name);
    return ParamArchive::NoEntryCode();
  }
  char itemName[32];
  int32_t count = items.Size();
  if (archive.IsSaving()) {
    if (int32_t error = child.Serialize("items", count, FirstVersion))
      return error;
  } else {
    bool pass2 = archive.GetPass() == 2;
    if (pass2)
      child.SetPass(1);
    int32_t error = child.Serialize("items", count, FirstVersion);
    if (pass2)
      child.SetPass(2);
    if (error)
      return error;
    if (pass2 && count != items.Size()) {
      child.OnError(ParamArchive::StructureCode(), "");
      ReportLog("%s: Item count not matching: %d!=%d", GetParamArchiveErrorContext().Data(),
                int(count), int(items.Size()));
      return ParamArchive::StructureCode();
    }
    if (count < 0 || count > child.GetEntryCount()) {
      child.OnError(ParamArchive::StructureCode(), "items");
      return ParamArchive::StructureCode();
    }
    if (!pass2) {
      items.Clear();
      items.Resize(count);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    snprintf(itemName, sizeof itemName, "Item%d", int(i));
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element, archive.IsSaving())) {
      child.OnError(ParamArchive::NoEntryCode(), itemName);
      return ParamArchive::NoEntryCode();
    }
    int32_t error = items[i].Serialize(element);
    if (archive.IsSaving())
      child.CloseSubclass(element);
    if (error)
      return error;
  }
  if (archive.IsSaving())
    archive.CloseSubclass(child);
  return 0;
}

} // namespace

int32_t GameDataArray::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  if (archive.GetVersion() < FirstVersion)
    return 0;
  // Nested arrays are followed natively, so the depth is bounded as for texts and copies.
  if (ArrayArchiveDepth >= MaxArrayNesting) {
    archive.OnError(ParamArchive::StructureCode(), "value");
    ReportLog("%s: Array nested deeper than %d", GetParamArchiveErrorContext().Data(),
              int(MaxArrayNesting));
    return ParamArchive::StructureCode();
  }
  ++ArrayArchiveDepth;
  int32_t result = SerializeItems(archive, "value", _items);
  --ArrayArchiveDepth;
  return result;
}

// GameDataCode::Serialize recompiles the code on load: script/vm/vm_archive.cpp.

int32_t GameDataWhile::Serialize(ParamArchive &archive) {
  return SerializeNested(archive, "code", _condition);
}

int32_t GameDataWith::Serialize(ParamArchive &archive) {
  return SerializeNested(archive, "namespace", _namespace);
}

int32_t GameDataNamespace::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  if (archive.IsSaving())
    return archive.Serialize("name", _name, FirstVersion);
  return 0;
}

int32_t GameDataNamespace::SerializeVariables(ParamArchive &archive) {
  return archive.SerializeTable("Variables", _variables, FirstVersion);
}

int32_t GameVariable::Serialize(ParamArchive &archive) {
  if (IsLoadPass2(archive)) {
    RefString stored;
    archive.SetPass(1);
    int32_t error = archive.Serialize("name", stored, FirstVersion);
    archive.SetPass(2);
    if (error)
      return error;
    if (StrCmpI(stored, _name) != 0) {
      archive.OnError(ParamArchive::StructureCode(), "");
      ReportLog("Variable name changed: %s!=%s in %s", _name.Data(), stored.Data(),
                GetParamArchiveErrorContext().Data());
      return ParamArchive::StructureCode();
    }
  } else if (int32_t error = archive.Serialize("name", _name, FirstVersion))
    return error;
  if (int32_t error = _value.Serialize(archive)) {
    ReportLog("Error loading/saving variable %s", _name.Data());
    return error;
  }
  return archive.Serialize("readOnly", _readOnly, FirstVersion);
}

int32_t GameVarSpace::Serialize(ParamArchive &archive) {
  return archive.SerializeTable("Variables", _variables, FirstVersion);
}
