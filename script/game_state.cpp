#include "script/game_state.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "config/archive/param_archive.h"
#include "config/config_hooks.h"
#include "core/log/frame_functions.h"
#include "script/compiler.h"
#include "script/control_values.h"
#include "script/game_variable.h"
#include "script/vm/vm_context.h"

namespace {

GameData *CreateScalar(ParamArchive *) { return new GameDataScalar(0.0f); }
GameData *CreateBool(ParamArchive *) { return new GameDataBool(false); }
GameData *CreateArray(ParamArchive *) { return new GameDataArray(); }
GameData *CreateString(ParamArchive *) { return new GameDataString(); }
GameData *CreateNothing(ParamArchive *) { return new GameDataNothing(); }
GameData *CreateAny(ParamArchive *) {
  DebugLog("Instance of any should never be created");
  return nullptr;
}
// A stored namespace is the registered one of the stored name.
GameData *CreateNamespace(ParamArchive *archive) {
  if (!archive)
    return nullptr;
  RefString name;
  if (archive->Serialize("name", name, 1) != 0 || name.GetLength() == 0)
    return nullptr;
  auto *state = static_cast<GameState *>(archive->GetParams());
  return state ? state->FindNamespace(name) : nullptr;
}
GameData *CreateCode(ParamArchive *) { return new GameDataCode(); }

GameDataNamespace *DefaultNamespace = nullptr;

// Lower-cases ASCII A-Z into a private copy; a name already in lower case is used as it is and
// short names stay in the buffer.
class LowerName {
public:
  explicit LowerName(const char *name) : _text(name) {
    const char *c = name;
    while (*c && !(*c >= 'A' && *c <= 'Z'))
      ++c;
    if (!*c)
      return;
    size_t n = strlen(name);
    char *copy = _local;
    if (n >= sizeof _local) {
      _heap.Resize(int32_t(n + 1));
      copy = _heap.Data();
    }
    for (size_t i = 0; i <= n; ++i) {
      char ch = name[i];
      copy[i] = ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
    }
    _text = copy;
  }
  const char *Get() const { return _text; }

private:
  char _local[128];
  AutoArray<char> _heap;
  const char *_text;
};

} // namespace

const GameTypeType GTypeScalar{"SCALAR", CreateScalar, "@STR_EVAL_TYPESCALAR", 1};
const GameTypeType GTypeBool{"BOOL", CreateBool, "@STR_EVAL_TYPEBOOL", 2};
const GameTypeType GTypeArray{"ARRAY", CreateArray, "@STR_EVAL_TYPEARRAY", 3};
const GameTypeType GTypeString{"STRING", CreateString, "@STR_EVAL_TYPESTRING", 4};
const GameTypeType GTypeNothing{"NOTHING", CreateNothing, "@STR_EVAL_TYPENOTHING", 5};
const GameTypeType GTypeAny{"ANY", CreateAny, "@STR_EVAL_TYPEANY", 6};
const GameTypeType GTypeNamespace{"NAMESPACE", CreateNamespace, "@STR_EVAL_TYPENAMESPACE", 7};
const GameTypeType GTypeIf{"IF", CreateGameDataIf, "if", 8};
const GameTypeType GTypeWhile{"WHILE", CreateGameDataWhile, "while", 9};
const GameTypeType GTypeFor{"FOR", CreateGameDataFor, "for", 10};
const GameTypeType GTypeSwitch{"SWITCH", CreateGameDataSwitch, "switch", 11};
const GameTypeType GTypeException{"EXCEPTION", CreateGameDataException, "exception", 12};
const GameTypeType GTypeWith{"WITH", CreateGameDataWith, "with", 13};
const GameTypeType GTypeCode{"CODE", CreateCode, "code", 14};

GameEvaluator::~GameEvaluator() = default;

const EvalFlags DefaultEvalFlags = {false, true};
const EvalFlags StrictEvalFlags = {false, false};

void InitScriptCore() {
  InitGameValues();
  if (!DefaultNamespace)
    DefaultNamespace = new GameDataNamespace(nullptr, RefString("default"), true, true);
}

GameDataNamespace *GetDefaultNamespace() { return DefaultNamespace; }

namespace {
uint64_t LastStateSerial = 0;
} // namespace

GameState::GameState() : _serial(++LastStateSerial) {
  InitScriptCore();
  const GameTypeType *core[] = {&GTypeScalar,  &GTypeBool, &GTypeArray,     &GTypeString,
                                &GTypeNothing, &GTypeAny,  &GTypeNamespace, &GTypeIf,
                                &GTypeWhile,   &GTypeFor,  &GTypeSwitch,    &GTypeException,
                                &GTypeWith,    &GTypeCode};
  for (const GameTypeType *type : core)
    AddType(type);
  InitCommands();
  InstallCompilerCommands(*this);
  AddNamespace(DefaultNamespace);
  BeginContext(nullptr, false);
}

GameState::~GameState() {
  for (GameEvaluator *context : _contextPool)
    delete context;
  FreeCommands();
  for (GameDataNamespace *ns : _namespaces)
    ns->DetachState();
}

const GameTypeType *GameState::FindType(const char *name) const {
  for (const GameTypeType *type : _types)
    if (StrCmpI(type->name, name) == 0)
      return type;
  return nullptr;
}

GameData *GameState::CreateGameData(const GameType &type, ParamArchive *archive) const {
  if (type == GameAny)
    return new GameDataNil(GameAny);
  for (const GameTypeType *record : _types) {
    if (GameType(record) == type) {
      if (!record->create) {
        DebugLog("Missing create function");
        return nullptr;
      }
      return record->create(archive);
    }
  }
  DebugLog("Unknown data type");
  return nullptr;
}

GameValue GameState::CreateGameValue(const GameType &type) const {
  if (type == GameNothing)
    return GameValue::Nothing();
  return GameValue(CreateGameData(type, nullptr));
}

RefString GameState::GetTypeNames(const GameType &type) const {
  if (type == GameAny)
    return RefString("ANY");
  if (type == GameNothing)
    return RefString("NOTHING");
  AutoArray<char> text;
  for (const GameTypeType *record : _types) {
    if (record == &GTypeAny || (GameType(record) & type).IsEmpty())
      continue;
    if (text.Size() > 0)
      text.Add(',');
    for (const char *c = record->name; *c; ++c)
      text.Add(*c);
  }
  return RefString(text.Data(), text.Size());
}

bool GameState::IsControlStructureType(const GameType &type) const {
  if (type == GameAny)
    return false;
  return !(type & GameControlStructure).IsEmpty();
}

bool GameState::IsSwitchType(const GameType &type) const { return !(type & GameSwitch).IsEmpty(); }

void GameState::AddNamespace(GameDataNamespace *ns) { _namespaces.Add(ns); }

void GameState::RemoveNamespace(GameDataNamespace *ns) {
  for (int32_t i = 0; i < _namespaces.Size(); ++i)
    if (_namespaces[i] == ns) {
      _namespaces.Delete(i);
      return;
    }
}

GameDataNamespace *GameState::FindNamespace(const char *name) const {
  for (GameDataNamespace *ns : _namespaces)
    if (StrCmpI(ns->GetName(), name) == 0)
      return ns;
  return nullptr;
}

void GameState::SetCheckMode(bool check) {
  if (GameEvaluator *context = Current())
    context->_checkMode = check;
}

int32_t GameState::GetLastError() const {
  GameEvaluator *context = Current();
  return context ? context->_error : EvalOK;
}

RefString GameState::GetLastErrorText() const {
  GameEvaluator *context = Current();
  return context ? context->_errorText : RefString();
}

const SourceDocPos &GameState::GetLastErrorSource() const {
  static const SourceDocPos none;
  GameEvaluator *context = Current();
  return context ? context->_errorPosition : none;
}

int32_t GameState::GetLastErrorPosition(const char *expression) const {
  const SourceDocPos &position = GetLastErrorSource();
  return strcmp(position.sourceText, expression) == 0 ? position.offset : 0;
}

void GameState::SetErrorArgs(const SourceDocPos *position, int32_t code, const EvalErrorArg *args,
                             int32_t count) {
  GameEvaluator *context = Current();
  if (!context)
    return;
  if (code == EvalOK || code == EvalHandled) {
    context->_error = code;
    context->_errorReported = false;
    context->_errorText = RefString();
    return;
  }
  if (context->_error != EvalOK)
    return;
  context->_error = code;
  context->_errorReported = false;
  RefString key = RefString("STR_EVAL_") + GetEvalErrorName(code);
  RefString format = LocalizeHook->Localize(key);
  context->_errorText = FormatEvalErrorText(format, args, count);
  if (position)
    context->_errorPosition = *position;
  else if (_vmContext)
    context->_errorPosition = _vmContext->GetLastInstruction();
}

RefString GameState::GetTypeDisplayName(const GameType &type) const {
  AutoArray<char> text;
  for (int32_t i = 0; i < type.MemberCount(); ++i) {
    if (i > 0)
      text.Add(',');
    const char *display = type.Member(i)->displayName;
    RefString shown = display[0] == '@' ? LocalizeHook->Localize(display + 1) : RefString(display);
    for (const char *c = shown.Data(); *c; ++c)
      text.Add(*c);
  }
  return RefString(text.Data(), text.Size());
}

void GameState::TypeError(const GameType &expected, const GameType &found, const char *name) {
  SetError(EvalType, GetTypeDisplayName(found), GetTypeDisplayName(expected));
  GameEvaluator *context = Current();
  if (name && name[0] && context)
    context->_errorText = FormatString("%s: %s", name, context->_errorText.Data());
}

void GameState::TypeErrorAt(const SourceDocPos &position, const GameType &expected,
                            const GameType &found, const char *name) {
  SetErrorAt(position, EvalType, GetTypeDisplayName(found), GetTypeDisplayName(expected));
  GameEvaluator *context = Current();
  if (name && name[0] && context)
    context->_errorText = FormatString("%s: %s", name, context->_errorText.Data());
}

void GameState::UnaryTypeError(const char *name, const GameType &found, const GameType &overloads) {
  if ((overloads & found) == found)
    SetError(EvalGen);
  else
    TypeError(overloads, found, name);
}

void GameState::BinaryTypeError(const char *name, const GameType &left, const GameType &right,
                                const GameType &leftOverloads, const GameType &rightOverloads) {
  if (!((leftOverloads & left) == left))
    TypeError(leftOverloads, left, name);
  else if (!((rightOverloads & right) == right))
    TypeError(rightOverloads, right, name);
  else
    SetError(EvalGen);
}

void GameState::ShowErrorSlow() {
  GameEvaluator *context = Current();
  if (!context || context->_error == EvalOK || context->_error == EvalHandled ||
      context->_errorReported)
    return;
  context->_errorReported = true;
  const SourceDocPos &position = context->_errorPosition;
  const char *text = position.sourceText;
  int32_t length = int32_t(strlen(text));
  int32_t point = position.offset < 0 ? 0 : position.offset > length ? length : position.offset;
  const int32_t around = 40;
  bool cutStart = point > around, cutEnd = length - point > around;
  int32_t begin = cutStart ? point - around : 0;
  int32_t end = cutEnd ? point + around : length;
  RefString before(text + begin, point - begin);
  RefString after(text + point, end - point);
  RefString window(text + begin, end - begin);
  if (_showErrorsOnScreen) {
    RefString marked = FormatString("'%s%s|#|%s%s'\nError %s", cutStart ? "..." : "", before.Data(),
                                    after.Data(), cutEnd ? "..." : "", context->_errorText.Data());
    ShowDiagLines(10000, marked, _errorLineHandles, 20);
  }
  ReportLog("Error in expression <%s>", window.Data());
  ReportLog("  Error position: <%s>", after.Data());
  ReportLog("  Error %s", context->_errorText.Data());
  if (position.fileName.GetLength() > 0) {
    if (_showErrorsOnScreen) {
      RefString fileLine =
          FormatString("File %s, line %d", position.fileName.Data(), int(position.line));
      ShowDiagLines(10000, fileLine, _fileLineHandles, 5);
    }
    ReportLog("File %s, line %d", position.fileName.Data(), int(position.line));
  }
}

void GameState::AddContext(GameVarSpace *local, bool callerFlag) {
  _contextPool.Add(new GameEvaluator(local, callerFlag));
  _contextCount = _contextPool.Size();
  _current = _contextPool[_contextCount - 1];
}

void GameState::EndContextSlow() {
  if (_contextCount == 0) {
    FatalErrorMessage("GameState context stack underflow");
    return;
  }
  // A stack overflow must not leave a context over a space its caller destroys: the context is
  // removed and its error carried into the context below.
  GameEvaluator *last = Current();
  int32_t error = last->_error;
  const bool reported = last->_errorReported;
  // Reset to what a new context holds; the texts of its error go now, as they would with it.
  last->_local = nullptr;
  last->_checkMode = false;
  last->_callerFlag = false;
  last->_error = EvalOK;
  last->_errorReported = false;
  if (last->_errorText.GetBlock())
    last->_errorText = RefString();
  SourceDocPos &position = last->_errorPosition;
  if (position.fileName.GetBlock() || position.sourceText.GetBlock()) {
    position = SourceDocPos();
  } else {
    position.line = 1;
    position.offset = 0;
  }
  --_contextCount;
  if (_contextPool.Size() > 64 && 2 * _contextCount < _contextPool.Size()) {
    int32_t keep = _contextCount > 64 ? _contextCount : 64;
    for (int32_t i = keep; i < _contextPool.Size(); ++i)
      delete _contextPool[i];
    _contextPool.Resize(keep);
    _contextPool.Realloc(keep);
  }
  _current = _contextCount > 0 ? _contextPool[_contextCount - 1] : nullptr;
  GameEvaluator *outer = Current();
  if (error == EvalStackOverflow && outer && outer->_error == EvalOK) {
    outer->_error = EvalStackOverflow;
    outer->_errorReported = reported;
  }
}

bool GameState::SetShowCompileErrors(bool show) {
  bool previous = _showCompileErrors;
  _showCompileErrors = show;
  return previous;
}

void GameState::SetNamespace(GameDataNamespace *ns) { _namespace = ns; }

void GameState::SwapNamespace(Ref<GameDataNamespace> &ns) {
  Ref<GameDataNamespace> previous(std::move(_namespace));
  _namespace = std::move(ns);
  ns = std::move(previous);
}

RefString GameState::GetRunningText() const {
  if (!_vmContext) {
    DebugLog("Missing evaluation context");
    return RefString();
  }
  return _vmContext->GetDoc().content;
}

GameDataNamespace *GameState::ResolveNamespace(GameDataNamespace *ns) {
  if (ns)
    return ns;
  if (_useDefaultNamespace)
    return DefaultNamespace;
  SetError(EvalNamespace);
  return nullptr;
}

GameValue GameState::VarGet(const char *name, GameDataNamespace *ns, bool localOnly) {
  LowerName lower(name);
  GameVarSpace *local = GetLocalVariables();
  if (local) {
    if (const GameVariable *variable = local->Find(lower.Get()))
      return variable->_value;
  } else if (lower.Get()[0] == '_') {
    SetError(EvalNamespace);
    return GetGlobalNil();
  }
  if (localOnly)
    return GetGlobalNil();
  ns = ResolveNamespace(ns);
  if (!ns)
    return GetGlobalNil();
  const GameVariable *variable = ns->GetVariables().Find(lower.Get());
  return variable ? variable->_value : GetGlobalNil();
}

void GameState::VarSet(const char *name, const GameValue &value, bool readOnly, bool forceLocal,
                       GameDataNamespace *ns) {
  LowerName lower(name);
  if (forceLocal || lower.Get()[0] == '_') {
    GameVarSpace *local = GetLocalVariables();
    if (local)
      local->VarSet(lower.Get(), value, readOnly);
    else
      SetError(EvalNamespace);
    return;
  }
  ns = ResolveNamespace(ns);
  if (ns)
    ns->VarSet(lower.Get(), value, readOnly);
}

void GameState::VarSetLocal(const char *name, const GameValue &value, bool readOnly,
                            bool forceLocal) {
  LowerName lower(name);
  if (!forceLocal && lower.Get()[0] != '_') {
    SetError(EvalBadVar);
    return;
  }
  GameVarSpace *local = GetLocalVariables();
  if (!local) {
    SetError(EvalNamespace);
    return;
  }
  local->VarLocal(lower.Get());
  local->VarSet(lower.Get(), value, readOnly);
}

void GameState::VarLocal(const char *name) {
  GameVarSpace *local = GetLocalVariables();
  if (!local) {
    SetError(EvalNamespace);
    return;
  }
  LowerName lower(name);
  local->VarLocal(lower.Get());
}

bool GameState::VarDelete(const char *name, GameDataNamespace *ns) {
  if (name[0] == '_') {
    GameVarSpace *local = GetLocalVariables();
    if (!local) {
      SetError(EvalNamespace);
      return false;
    }
    return local->VarDelete(name);
  }
  ns = ResolveNamespace(ns);
  return ns ? ns->VarDelete(name) : false;
}

// The evaluation entry points (Evaluate, EvaluateMultiple, Execute, EvaluateBool, the check
// variants and the compiled forms) run the script machine: script/vm/evaluate.cpp.
