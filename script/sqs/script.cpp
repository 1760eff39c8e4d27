#include "script/sqs/script.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "config/archive/game_world.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_pointer.h"
#include "script/game_state.h"
#include "script/instruction.h"
#include "script/source_doc.h"
#include "script/sqs/find_script.h"

Script *CurrentScript = nullptr;

namespace {

constexpr int32_t DefaultLinesAtOnce = 100;
// Lines between two looks at the clock while one step runs.
constexpr int32_t LinesPerClockCheck = 1000;
int32_t GStepTimeLimitMs = 100;

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

const char *SkipBlanks(const char *text) {
  while (*text && IsBlank(*text))
    ++text;
  return text;
}

void CompileText(GameState &state, const RefString &text, ScriptCode &code, bool statements,
                 GameDataNamespace *ns) {
  code.Clear();
  if (text.IsNull())
    return;
  SourceDoc doc(RefString(), text);
  SourceDocPos position(doc);
  if (statements)
    state.CompileMultiple(doc, position, code, false, ns);
  else
    state.Compile(doc, position, code, ns);
}

// The game time at which "_time" was 0, for a script whose "_time" is time now: computed in
// 64 bits, NaN counting as 0, clamped to 32 bits (a script may set "_time" to anything).
int32_t BaseTimeFor(int32_t now, float time) {
  double ms = std::floor(double(time) * 1000.0 + 0.5);
  if (std::isnan(ms))
    ms = 0.0;
  double base = double(now) - ms;
  if (base > double(INT32_MAX))
    base = double(INT32_MAX);
  else if (base < double(INT32_MIN))
    base = double(INT32_MIN);
  return int32_t(base);
}

} // namespace

ScriptLine::ScriptLine() = default;
ScriptLine::ScriptLine(const ScriptLine &other) = default;
ScriptLine &ScriptLine::operator=(const ScriptLine &other) = default;
ScriptLine::~ScriptLine() = default;

void ScriptLine::Compile(GameState &state, GameDataNamespace *ns) {
  GameVarSpace local(state.GetLocalVariables(), false);
  state.BeginContext(&local);
  CompileText(state, suspendUntil, compiledSuspendUntil, false, ns);
  CompileText(state, waitUntil, compiledWaitUntil, false, ns);
  CompileText(state, condition, compiledCondition, false, ns);
  CompileText(state, statement, compiledStatement, true, ns);
  state.EndContext();
}

bool ReadScriptLine(QIStream &in, char *buffer, int32_t size) {
  if (size > 0)
    buffer[0] = 0;
  if (in.fail())
    return false;
  int c = in.Get();
  if (c < 0)
    return false;
  while (c == ' ')
    c = in.Get();
  int32_t n = 0;
  while (c >= 0 && c != '\r' && c != '\n') {
    if (n < size - 1)
      buffer[n++] = char(c);
    c = in.Get();
  }
  if (size > 0)
    buffer[n] = 0;
  // Every line end that follows belongs to this line: empty lines never reach the parser.
  while (c == '\r' || c == '\n') {
    const int position = in.TellG();
    c = in.Get();
    if (c != '\r' && c != '\n') {
      if (c >= 0)
        in.SeekG(position);
      break;
    }
  }
  return true;
}

bool OpenScriptFile(const char *name, QIFStreamB &stream) {
  const RefString path = FindScript(name);
  if (path.IsNull())
    return false;
  stream.Open(path);
  return !stream.fail();
}

Script::Script(GameState &state, const char *name, const GameValue &argument, GameDataNamespace *ns,
               int32_t maxLinesAtOnce)
    : _state(&state), _argument(argument), _baseTime(GameTime()), _namespace(ns),
      _maxLinesAtOnce(maxLinesAtOnce), _name(name) {
  RequestLoad();
}

Script::Script(GameState &state) : _state(&state), _baseTime(GameTime()), _loaded(true) {}

Script::~Script() {
  if (CurrentScript == this)
    CurrentScript = nullptr;
}

void Script::SetStepTimeLimitMs(int32_t ms) { GStepTimeLimitMs = ms; }
int32_t Script::GetStepTimeLimitMs() { return GStepTimeLimitMs; }

void Script::RequestLoad() {
  QIFStreamB in;
  if (!OpenScriptFile(_name, in)) {
    _loaded = true;
    return;
  }
  // Data that are there already bring no notice: read them now.
  if (in.PreloadBuffer(this, nullptr, 300, 0, -2))
    Load();
}

void Script::RequestDone(RequestContext *context, bool failed) {
  (void)context, (void)failed;
  Load();
}

void Script::Load() {
  if (_loaded)
    return;
  _loaded = true;
  QIFStreamB in;
  if (!OpenScriptFile(_name, in))
    return;
  char buffer[4096];
  while (ReadScriptLine(in, buffer, int32_t(sizeof(buffer))))
    ParseLine(buffer);
}

void Script::AddLine(const ScriptLine &line) {
  const int32_t index = _lines.Add(line);
  _lines[index].Compile(*_state, _namespace);
}

void Script::ParseLine(const char *text) {
  const char *at = SkipBlanks(text);
  ScriptLine line;
  switch (*at) {
  case 0:
  case ';':
    return;
  case '#': {
    const char *start = SkipBlanks(at + 1);
    const char *end = start + strlen(start);
    while (end > start && IsBlank(end[-1]))
      --end;
    ScriptLabel label;
    label.name = RefString(start, int32_t(end - start));
    label.line = _lines.Size();
    _labels.Add(label);
    return;
  }
  case '@':
    line.waitUntil = RefString(at + 1);
    break;
  case '&':
    line.suspendUntil = RefString(at + 1);
    break;
  case '~': {
    ScriptLine delay;
    delay.statement = RefString("__waituntil = _time+(") + RefString(at + 1) + RefString(")");
    AddLine(delay);
    line.suspendUntil = RefString("__waituntil");
    break;
  }
  case '?': {
    const char *condition = SkipBlanks(at + 1);
    const char *colon = strchr(condition, ':');
    if (!colon) {
      ReportLog("Only one field in line \"%s\".", text);
      return;
    }
    line.condition = RefString(condition, int32_t(colon - condition));
    line.statement = RefString(SkipBlanks(colon + 1));
    break;
  }
  default:
    line.statement = RefString(at);
    break;
  }
  AddLine(line);
}

bool Script::ChildrenAllDead() {
  for (const LLink<Script> &child : _children)
    if (!child.IsNull())
      return false;
  return true;
}

void Script::DropDeadChildren() {
  for (int32_t i = _children.Size() - 1; i >= 0; --i)
    if (_children[i].IsNull())
      _children.Delete(i);
}

bool Script::RunLines() {
  if (!_loaded)
    return false;
  GameState &state = *_state;
  state.VarSetLocal("_this", _argument, true, false);
  const int32_t limit = _maxLinesAtOnce > 0 ? _maxLinesAtOnce : DefaultLinesAtOnce;
  GameDataNamespace *ns = _namespace;
  const int64_t started = TimeMicroseconds();
  for (int32_t n = 0; n < limit; ++n) {
    if (n > 0 && n % LinesPerClockCheck == 0) {
      // A line limit of 2147483647 runs until the script waits; a loop that never waits must
      // not hold the main thread for billions of lines.
      const int64_t elapsedMs = (TimeMicroseconds() - started) / 1000;
      if (elapsedMs >= GStepTimeLimitMs) {
        ReportLog("Script %s: %d lines in %d ms without waiting, continued in the next step",
                  _name.Data(), int(n), int(elapsedMs));
        return false;
      }
    }
    if (_currentLine >= _lines.Size())
      return _children.Size() == 0;
    if (_currentLine < 0)
      _currentLine = 0;
    const ScriptLine &line = _lines[_currentLine];
    if (line.suspendUntil.NotNull()) {
      const GameValue until = state.EvaluateCompiled(line.suspendUntil, line.compiledSuspendUntil,
                                                     StrictEvalFlags, ns, "");
      _suspendedUntil = until.GetScalar();
      if (_suspendedUntil > _time)
        return false;
    }
    if (line.waitUntil.NotNull() &&
        !state.EvaluateCompiledBool(line.waitUntil, line.compiledWaitUntil, StrictEvalFlags, ns,
                                    ""))
      return false;
    ++_currentLine;
    if (line.condition.NotNull() &&
        !state.EvaluateCompiledBool(line.condition, line.compiledCondition, StrictEvalFlags, ns,
                                    ""))
      continue;
    if (line.statement.NotNull()) {
      state.ExecuteCompiled(line.statement, line.compiledStatement, StrictEvalFlags, ns, "");
      _time = state.VarGet("_time", ns, true).GetScalar();
    }
  }
  return _currentLine >= _lines.Size() && _children.Size() == 0;
}

bool Script::RunStep(float time, bool useClock) {
  CurrentScript = this;
  _state->BeginContext(&_variables, false);
  _state->VarSetLocal("_time", GameValue(time), false, false);
  const bool result = RunLines();
  GameValue value;
  _variables.VarGet("_time", value);
  _time = value.GetScalar();
  if (useClock)
    _baseTime = BaseTimeFor(GameTime(), _time);
  _state->EndContext();
  CurrentScript = nullptr;
  return result;
}

bool Script::Simulate() {
  if (!_loaded)
    return false;
  if (_currentLine >= _lines.Size()) {
    DropDeadChildren();
    return _children.Size() == 0;
  }
  if (CurrentScript)
    return false;
  _time = float(double(int64_t(GameTime()) - _baseTime) * 0.001);
  if (!(_time >= _suspendedUntil))
    return false;
  return RunStep(_time, true);
}

bool Script::SimulateTimeStep(float step) {
  if (!_loaded)
    return false;
  if (_currentLine >= _lines.Size()) {
    DropDeadChildren();
    return _children.Size() == 0;
  }
  if (CurrentScript)
    return false;
  bool result = false;
  if (_time >= _suspendedUntil)
    result = RunStep(_time, false);
  _time += step;
  return result;
}

void Script::GoTo(const char *label) {
  for (const ScriptLabel &entry : _labels)
    if (StrCmpI(entry.name.Data(), label) == 0) {
      _currentLine = entry.line;
      return;
    }
  _currentLine = _lines.Size();
}

void Script::Exit() { _currentLine = _lines.Size(); }

void Script::Terminate() {
  for (int32_t i = 0; i < _children.Size(); ++i) {
    Ref<Script> child(_children[i].GetLink());
    if (child)
      child->Terminate();
  }
  for (const ScriptLabel &label : _labels)
    if (StrCmpI(label.name.Data(), "exit") == 0) {
      _maxLinesAtOnce = INT32_MAX;
      _currentLine = label.line;
      Simulate();
      break;
    }
  _currentLine = _lines.Size();
}
