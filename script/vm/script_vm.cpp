#include "script/vm/script_vm.h"

#include "config/config_hooks.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/output_stream.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/call_stack_item.h"

namespace {

constexpr int32_t FirstVersion = 1;
// Priority of a script file's request (smaller is more urgent).
constexpr int32_t ScriptFilePriority = 300;

} // namespace

ScriptVM::ScriptVM(GameState &state, GameDataCode *code, const GameValue &argument,
                   GameDataNamespace *ns)
    : _context(true), _namespace(ns), _argument(argument), _loaded(true), _state(&state) {
  _context.SetCanSuspend(true);
  _context.SetNilQuiet(true);
  _context.SetDoc(SourceDoc(RefString(), code ? code->GetSourceText() : RefString()));
  PushFirstLevel(code, ns);
}

ScriptVM::ScriptVM(GameState &state, const char *fileName, const GameValue &argument,
                   GameDataNamespace *ns)
    : _context(true), _namespace(ns), _argument(argument), _state(&state) {
  _context.SetCanSuspend(true);
  _context.SetNilQuiet(true);
  _context.SetDoc(SourceDoc(RefString(fileName), RefString()));
  LoadFile();
}

ScriptVM::ScriptVM(GameState &state, const char *fileName, GameDataNamespace *ns)
    : _context(true), _namespace(ns), _state(&state) {
  _context.SetCanSuspend(true);
  _context.SetNilQuiet(false);
  _context.SetDoc(SourceDoc(RefString(fileName), RefString()));
  LoadFile();
}

ScriptVM::ScriptVM(GameState &state) : _context(true), _state(&state) {
  _context.SetCanSuspend(false);
  _context.SetNilQuiet(true);
}

ScriptVM::~ScriptVM() = default;

GameDataNamespace *ScriptVM::RunNamespace() const {
  if (_namespace)
    return _namespace;
  if (_state->GetUseDefaultNamespace())
    return GetDefaultNamespace();
  DebugLog("Global namespace not passed (script %s)", _context.GetDoc().fileName.Data());
  return nullptr;
}

void ScriptVM::PushFirstLevel(GameDataCode *code, GameDataNamespace *ns) {
  GameState &state = *_state;
  // The compile records its error in a context of its own: a script made by a command of
  // another script must neither clear nor take over that script's error.
  GameVarSpace compileSpace(state.GetLocalVariables(), false);
  state.BeginContext(&compileSpace);
  Ref<CallStackItem> level;
  if (code && code->IsCompiled())
    level = new CallStackItemSimple(nullptr, nullptr, 0, state, "Script", _context.IsSerialize(),
                                    _context.GetDoc(), code->GetInstructions());
  else
    level = new CallStackItemSimple(nullptr, nullptr, 0, state, "Script", _context.IsSerialize(),
                                    _context.GetDoc(), true, ns);
  state.EndContext();
  level->GetVariables().VarSetHere("_this", _argument.HasData() ? _argument : GetGlobalNil(), true);
  _context.AddLevel(state, level);
}

void ScriptVM::LoadFile() {
  _requested = true;
  const RefString fileName = _context.GetDoc().fileName;
  // Names come from missions, commands and saved games: nothing outside the data root.
  if (!IsConfinedName(fileName) || !FileExists(fileName)) {
    ReportLog("ScriptVM file %s does not exists!", fileName.Data());
    _loaded = true;
    return;
  }
  QIFStreamB in;
  in.Open(fileName);
  if (in.fail()) {
    ReportLog("ScriptVM file %s cannot be opened!", fileName.Data());
    _loaded = true;
    return;
  }
  // A notice of data already there may come from inside the call; the loaded flag makes the
  // processing run once either way.
  if (in.PreloadBuffer(this, nullptr, ScriptFilePriority, 0, in.GetDataSize()))
    RequestDone(nullptr, false);
}

void ScriptVM::RequestDone(RequestContext *context, bool failed) {
  // A failed read shows again when the preprocessor reads the file, and is reported there.
  (void)context, (void)failed;
  if (_loaded)
    return;
  _loaded = true;
  _requested = false;
  const RefString fileName = _context.GetDoc().fileName;
  QOStrStream text; // its block starts at QOStream::BlockSize (64 KiB)
  if (!PreprocessorHook->Preprocess(text, fileName, nullptr))
    return;
  GameDataNamespace *ns = RunNamespace();
  _context.TruncateCallStack(0);
  _context.GetStack().Clear();
  RefString content(text.GetData() ? text.GetData() : "", text.GetLength());
  _context.SetDoc(SourceDoc(fileName, content));
  PushFirstLevel(nullptr, ns);
}

bool ScriptVM::Simulate(float deltaT, float budget) {
  (void)deltaT;
  if (!_loaded) {
    // A script saved while its file was loading asks for it again.
    if (!_requested)
      LoadFile();
    if (!_loaded)
      return false;
  }
  GameState &state = *_state;
  EvalTimeInterrupt interrupt(budget);
  Ref<GameDataNamespace> previousNs(state.GetNamespace());
  VMContext *previousContext = state.GetVMContext();
  state.SetNamespace(RunNamespace());
  state.SetVMContext(&_context);
  // Every level opens its own evaluation context (base -1); what is left at the end of the run
  // (an unhandled exception, the nesting cap) lands in this one, is shown and goes with it, so
  // the caller's error stays as it was.
  state.BeginContext(nullptr);
  int32_t finished = _context.Evaluate(state, -1, nullptr, interrupt);
  // A run stopped by an error leaves its levels behind; the script has ended all the same, and
  // a later call must not resume it.
  if (finished != 0)
    End();
  state.ShowError();
  state.EndContext();
  state.SetVMContext(previousContext);
  state.SetNamespace(previousNs);
  return finished != 0;
}

void ScriptVM::Terminate() {
  // A level still being stepped is kept alive by the run loop until its instruction returns.
  _context.TruncateCallStack(0);
  _context.GetStack().Clear();
}

RefString ScriptVM::GetDisplayName() const {
  if (_context.GetScriptName().GetLength() > 0)
    return _context.GetScriptName();
  if (_context.GetDoc().fileName.GetLength() > 0)
    return _context.GetDoc().fileName;
  return RefString("<spawn>");
}

void ScriptVM::End() {
  _context.TruncateCallStack(0);
  _context.GetStack().Clear();
  _context.ClearException();
  _context.ClearBreak();
  _loaded = true;
  _requested = false;
}

int32_t ScriptVM::Serialize(ParamArchive &archive) {
  const bool loading = !archive.IsSaving();
  const bool pass2 = archive.GetPass() == 2;
  if (loading && pass2 && _loadError != 0)
    return _loadError;
  if (loading && !pass2) {
    _loadError = 0;
    // The loader makes the namespace the scripts belong to the current one.
    if (auto *state = static_cast<GameState *>(archive.GetParams()))
      _namespace = state->GetNamespace();
  }
  int32_t error = archive.Serialize("Context", _context, FirstVersion);
  if (error == 0)
    error = archive.Serialize("Argument", _argument, FirstVersion);
  if (error == 0)
    error = archive.Serialize("loaded", _loaded, FirstVersion);
  if (!loading)
    return error;
  if (error != 0) {
    End();
    _loadError = error;
    ReportLog("Script %s not loaded from the save (error %d)", GetDisplayName().Data(), int(error));
    return error;
  }
  if (!pass2 && !_loaded) {
    // Saved while its file was loading: it starts again from its first statement once the
    // file is there (or ends when the file is gone).
    _context.TruncateCallStack(0);
    _context.GetStack().Clear();
    _requested = false;
  }
  return 0;
}
