// Archive form of a VMContext: the context's fields, its call stack and value stack, the part of
// each level that the machine itself defines ("simple" and "data"), code and array fields, and
// code values. A saved game is outside input: a loaded context is checked before it may run.
#include <cstdio>

#include "core/log/frame_functions.h"
#include "core/platform/class_entry.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/vm_context.h"

namespace {

constexpr int32_t FirstVersion = 1;

GameState *StateOf(const ParamArchive &archive) {
  return static_cast<GameState *>(archive.GetParams());
}

bool IsLoading(const ParamArchive &archive) { return !archive.IsSaving(); }
bool IsLoadPass1(const ParamArchive &archive) {
  return !archive.IsSaving() && archive.GetPass() != 2;
}

// Makes a context the state's current one for a call: levels reach their context through it.
class CurrentContext {
public:
  CurrentContext(GameState *state, VMContext *context) : _state(state) {
    if (_state) {
      _previous = _state->GetVMContext();
      _state->SetVMContext(context);
    }
  }
  ~CurrentContext() {
    if (_state)
      _state->SetVMContext(_previous);
  }
  CurrentContext(const CurrentContext &) = delete;
  CurrentContext &operator=(const CurrentContext &) = delete;

private:
  GameState *_state;
  VMContext *_previous = nullptr;
};

class SourceDocArchive : public SerializeClass {
public:
  explicit SourceDocArchive(SourceDoc &doc) : _doc(doc) {}
  int32_t Serialize(ParamArchive &archive) override {
    if (int32_t error = archive.Serialize("filename", _doc.fileName, FirstVersion))
      return error;
    return archive.Serialize("content", _doc.content, FirstVersion);
  }

private:
  SourceDoc &_doc;
};

class SourceDocPosArchive : public SerializeClass {
public:
  explicit SourceDocPosArchive(SourceDocPos &position) : _position(position) {}
  int32_t Serialize(ParamArchive &archive) override {
    if (int32_t error = archive.Serialize("sourceFile", _position.fileName, FirstVersion))
      return error;
    if (int32_t error = archive.Serialize("sourceLine", _position.line, FirstVersion))
      return error;
    if (int32_t error = archive.Serialize("content", _position.sourceText, FirstVersion))
      return error;
    if (int32_t error = archive.Serialize("pos", _position.offset, FirstVersion))
      return error;
    // Only reports read the offset, but it must stay within the text it points into.
    int32_t length = _position.sourceText.GetLength();
    if (_position.offset < 0 || _position.offset > length)
      _position.offset = 0;
    return 0;
  }

private:
  SourceDocPos &_position;
};

// A refused saved state: one report line, the structure code.
int32_t RefuseLoad(ParamArchive &archive, const char *format, int32_t a = 0, int32_t b = 0,
                   int32_t c = 0) {
  archive.OnError(ParamArchive::StructureCode(), "");
  char reason[160];
  snprintf(reason, sizeof reason, format, int(a), int(b), int(c));
  ReportLog("Saved call stack refused: %s", reason);
  return ParamArchive::StructureCode();
}

// Compiles text as statements (or one expression) for a value or level being loaded: in an
// evaluation context of its own over a fresh local space, under the state's current namespace.
// The compile's error is dropped with the context; false when there was one.
bool CompileForLoad(GameState &state, const SourceDoc &doc, bool multiple,
                    AutoArray<Ref<GameInstruction>> &code) {
  GameVarSpace local(state.GetLocalVariables(), false);
  state.BeginContext(&local);
  SourceDocPos position(doc);
  // A saved code value that no longer compiles is kept as text; its error is not reported.
  const bool show = state.SetShowCompileErrors(false);
  if (multiple)
    state.CompileMultiple(doc, position, code, false, state.GetNamespace());
  else
    state.Compile(doc, position, code, state.GetNamespace());
  state.SetShowCompileErrors(show);
  bool compiled = state.GetLastError() == EvalOK;
  if (!compiled)
    code.Clear();
  state.SetError(EvalOK);
  state.EndContext();
  return compiled;
}

// A whole script value under name: saved and loaded (both passes) through a holder value.
template <class Data>
int32_t SerializeDataField(ParamArchive &archive, const char *name, Ref<Data> &field,
                           const GameType &type) {
  if (IsLoadPass1(archive)) {
    GameValue value;
    if (int32_t error = archive.Serialize(name, value, FirstVersion))
      return error;
    field =
        value.GetType() == type && value.GetData() ? static_cast<Data *>(value.GetData()) : nullptr;
    return 0;
  }
  GameValue value(field.GetRef());
  return archive.Serialize(name, value, FirstVersion);
}

// Saves a list as the subclass name: its "items" count and a subclass "Item<i>" for each item,
// written by saveItem(i, element). An empty list writes nothing.
template <class SaveItem>
int32_t SaveItemList(ParamArchive &archive, const char *name, int32_t items, SaveItem saveItem) {
  if (items == 0)
    return 0;
  ParamArchive child;
  if (!archive.OpenSubclass(name, child)) {
    archive.OnError(ParamArchive::NoEntryCode(), name);
    return ParamArchive::NoEntryCode();
  }
  if (int32_t error = child.Serialize("items", items, FirstVersion))
    return error;
  char itemName[32];
  for (int32_t i = 0; i < items; ++i) {
    snprintf(itemName, sizeof itemName, "Item%d", int(i));
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element, true)) {
      child.OnError(ParamArchive::NoEntryCode(), itemName);
      return ParamArchive::NoEntryCode();
    }
    int32_t error = saveItem(i, element);
    child.CloseSubclass(element);
    if (error)
      return error;
  }
  archive.CloseSubclass(child);
  return 0;
}

// Reads a list's "items" count; on the second pass it is read as on the first (a plain number).
int32_t LoadItemCount(ParamArchive &child, bool pass2, int32_t &items) {
  if (pass2)
    child.SetPass(1);
  int32_t error = child.Serialize("items", items, FirstVersion);
  if (pass2)
    child.SetPass(2);
  return error;
}

} // namespace

int32_t SerializeCodeField(ParamArchive &archive, const char *name, Ref<GameDataCode> &code) {
  return SerializeDataField(archive, name, code, GameCode);
}

int32_t SerializeArrayField(ParamArchive &archive, const char *name, Ref<GameDataArray> &array) {
  return SerializeDataField(archive, name, array, GameArray);
}

int32_t GameDataCode::Serialize(ParamArchive &archive) {
  if (int32_t error = GameData::Serialize(archive))
    return error;
  if (int32_t error = archive.Serialize("value", _text, FirstVersion))
    return error;
  if (IsLoadPass1(archive)) {
    _instructions.Clear();
    _compiled = false;
    if (GameState *state = StateOf(archive))
      _compiled = CompileForLoad(*state, SourceDoc(RefString(), _text), true, _instructions);
  }
  return 0;
}

int32_t CallStackItemSimple::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = archive.Serialize("ip", _ip, FirstVersion))
    return error;
  SourceDocArchive doc(_doc);
  if (int32_t error = archive.Serialize("content", doc, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("multiple", _multiple, FirstVersion))
    return error;
  if (IsLoadPass1(archive)) {
    _instructions.Clear();
    if (GameState *state = StateOf(archive))
      CompileForLoad(*state, _doc, _multiple, _instructions);
  }
  return 0;
}

int32_t CallStackItemData::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeCodeField(archive, "code", _code))
    return error;
  return archive.Serialize("ip", _ip, FirstVersion);
}

int32_t VMContext::Serialize(ParamArchive &archive) {
  GameState *state = StateOf(archive);
  CurrentContext current(state, this);
  int32_t result = SerializeFields(archive);
  if (result == 0 && IsLoading(archive) && !ValidateLoaded(archive))
    result = ParamArchive::StructureCode();
  if (result != 0 && IsLoading(archive))
    Empty();
  return result;
}

int32_t VMContext::SerializeFields(ParamArchive &archive) {
  SourceDocArchive doc(_doc);
  if (int32_t error = archive.Serialize("doc", doc, FirstVersion))
    return error;
  if (_lastFrom)
    TakeLastPosition();
  SourceDocPosArchive last(_lastInstruction);
  if (int32_t error = archive.Serialize("lastInstruction", last, FirstVersion))
    return error;
  if (int32_t error = SerializeCallStack(archive, "callStack"))
    return error;
  if (int32_t error = SerializeValueStack(archive, "stack"))
    return error;
  if (int32_t error = archive.Serialize("canSuspend", _canSuspend, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("localOnly", _localOnly, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("exceptionThrown", _exceptionThrown, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("break", _break, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("breakOut", _breakOut, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("breakScope", _breakScope, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("exceptionValue", _exceptionValue, FirstVersion))
    return error;
  return archive.Serialize("breakValue", _breakValue, FirstVersion);
}

void VMContext::Empty() {
  TruncateCallStack(0);
  _stack.Clear();
  _exceptionThrown = _break = _breakOut = false;
  _breakScope = RefString();
  _exceptionValue = GameValue();
  _breakValue = GameValue();
  _callStackOverflow = false;
  ++_shape;
}

int32_t VMContext::SerializeCallStack(ParamArchive &archive, const char *name) {
  if (archive.GetVersion() < FirstVersion)
    return 0;
  CurrentContext current(StateOf(archive), this);
  char itemName[32];
  if (archive.IsSaving())
    return SaveItemList(archive, name, _callStack.Size(), [this](int32_t i, ParamArchive &element) {
      return _callStack[i]->Serialize(element);
    });

  ParamArchive child;
  if (!archive.OpenSubclass(name, child)) {
    if (archive.GetPass() == 2 && _callStack.Size() > 0)
      return RefuseLoad(archive, "no levels where %d were loaded", _callStack.Size());
    TruncateCallStack(0);
    return 0;
  }
  int32_t items = 0;
  bool pass2 = archive.GetPass() == 2;
  if (int32_t error = LoadItemCount(child, pass2, items)) {
    RefuseLoad(child, "no item count");
    return error;
  }
  if (items < 0 || items > MaxCallStackDepth || items > child.GetEntryCount())
    return RefuseLoad(child, "item count %d out of range", items);
  if (!pass2)
    return LoadCallStack(child, items);
  if (items != _callStack.Size())
    return RefuseLoad(child, "%d levels where %d were loaded", items, _callStack.Size());
  for (int32_t i = 0; i < items; ++i) {
    snprintf(itemName, sizeof itemName, "Item%d", int(i));
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element))
      return RefuseLoad(child, "item %d missing", i);
    if (int32_t levelError = _callStack[i]->Serialize(element))
      return levelError;
  }
  return 0;
}

int32_t VMContext::LoadCallStack(ParamArchive &child, int32_t items) {
  GameState *state = StateOf(child);
  TruncateCallStack(0);
  if (!state)
    return RefuseLoad(child, "no game state");
  char itemName[32];
  for (int32_t i = 0; i < items; ++i) {
    snprintf(itemName, sizeof itemName, "Item%d", int(i));
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element))
      return RefuseLoad(child, "item %d missing", i);
    RefString typeName;
    int32_t parent = -1;
    if (element.Serialize("typeName", typeName, FirstVersion) != 0 || typeName.GetLength() == 0)
      return RefuseLoad(child, "item %d has no type name", i);
    if (element.Serialize("parent", parent, FirstVersion) != 0)
      return RefuseLoad(child, "item %d has no parent index", i);
    if (parent < -1 || parent >= i)
      return RefuseLoad(child, "item %d has parent %d", i, parent);
    Ref<CallStackItem> level(state->CreateCallStackItem(typeName, parent, true));
    if (!level) {
      child.OnError(ParamArchive::StructureCode(), itemName);
      return ParamArchive::StructureCode();
    }
    if (int32_t error = level->Serialize(element)) {
      RefuseLoad(child, "item %d not loaded", i);
      return error;
    }
    _callStack.Add(level);
    ++_shape;
  }
  return 0;
}

bool VMContext::ValidateLoaded(ParamArchive &archive) const {
  for (int32_t i = 0; i < _callStack.Size(); ++i) {
    const CallStackItem *level = _callStack[i];
    if (level->GetStackBottom() < 0 || level->GetStackBottom() > _stack.Size()) {
      RefuseLoad(archive, "item %d has stack bottom %d over %d values", i, level->GetStackBottom(),
                 _stack.Size());
      return false;
    }
    if (level->GetStackLast() < 0) {
      RefuseLoad(archive, "item %d has stack last %d", i, level->GetStackLast());
      return false;
    }
    int32_t ip = 0, count = 0;
    if (level->GetInstructionPosition(ip, count) && (ip < 0 || ip > count)) {
      RefuseLoad(archive, "item %d has instruction position %d of %d", i, ip, count);
      return false;
    }
  }
  return true;
}

int32_t VMContext::SerializeValueStack(ParamArchive &archive, const char *name) {
  if (archive.GetVersion() < FirstVersion)
    return 0;
  char itemName[32];
  if (archive.IsSaving())
    return SaveItemList(archive, name, _stack.Size(), [this](int32_t i, ParamArchive &element) {
      return _stack[i].Serialize(element);
    });

  ParamArchive child;
  if (!archive.OpenSubclass(name, child)) {
    if (archive.GetPass() != 2)
      _stack.Clear();
    return 0;
  }
  bool pass2 = archive.GetPass() == 2;
  bool byName = child.EntryExists("items");
  int32_t items = child.GetEntryCount();
  if (byName) {
    if (int32_t error = LoadItemCount(child, pass2, items))
      return error;
    if (items < 0 || items > child.GetEntryCount())
      return RefuseLoad(child, "value count %d out of range", items);
  }
  if (pass2) {
    if (items != _stack.Size())
      return RefuseLoad(child, "%d values where %d were loaded", items, _stack.Size());
  } else {
    _stack.Clear();
    _stack.Resize(items);
  }
  for (int32_t i = 0; i < items; ++i) {
    ParamArchive element;
    if (byName) {
      snprintf(itemName, sizeof itemName, "Item%d", int(i));
      if (!child.OpenSubclass(itemName, element)) {
        child.OnError(ParamArchive::NoEntryCode(), itemName);
        return ParamArchive::NoEntryCode();
      }
    } else {
      ClassEntry *entry = child.GetEntryObject()->GetEntry(i);
      if (!entry) {
        child.OnError(ParamArchive::NoEntryCode(), "");
        return ParamArchive::NoEntryCode();
      }
      child.InitChild(entry, element);
    }
    if (int32_t error = _stack[i].Serialize(element))
      return error;
  }
  return 0;
}
