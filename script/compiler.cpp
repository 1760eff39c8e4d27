// The expression compiler: recursive descent over a SourceDocPos, straight into reverse-Polish
// instruction lists. No tokens are built; names are looked up from a lower-cased copy on the
// stack, so a compile allocates only instructions, names and literal values.
#include "script/compiler.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/registry.h"

namespace {

// The lower-case key of a name in the text: in a buffer on the stack for the usual lengths.
class KeyBuffer {
public:
  KeyBuffer(const char *text, int32_t n) : _n(n) {
    char *to = _local;
    if (n >= int32_t(sizeof _local)) {
      _heap.Resize(n + 1);
      to = _heap.Data();
    }
    for (int32_t i = 0; i < n; ++i) {
      const char c = text[i];
      to[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    to[n] = 0;
    _key = to;
  }
  const char *Get() const { return _key; }
  int32_t Length() const { return _n; }
  RefString ToString() const { return RefString(_key, _n); }

private:
  char _local[64];
  AutoArray<char> _heap;
  const char *_key;
  int32_t _n;
};

bool Found(const GameFunctions *group) { return group && group->Size() > 0; }
bool Found(const GameOperators *group) { return group && group->Size() > 0; }

// Counts one active operand compile for the state's lifetime of the call.
class NestingCount {
public:
  explicit NestingCount(int32_t &count) : _count(count) { ++_count; }
  ~NestingCount() { --_count; }
  NestingCount(const NestingCount &) = delete;
  NestingCount &operator=(const NestingCount &) = delete;

private:
  int32_t &_count;
};

} // namespace

bool GameState::IsAssignment(const char *text) {
  const char *c = text;
  if (StrNICmp(c, "local", 5) == 0 && IsScriptBlank(c[5])) {
    const char *after = c + 5;
    while (IsScriptBlank(*after))
      ++after;
    if (*after == '_')
      c = after;
  }
  while (IsScriptNameChar(*c))
    ++c;
  if (!*c)
    return false;
  while (IsScriptBlank(*c))
    ++c;
  return c[0] == '=' && c[1] != '=';
}

GameDataNamespace *GameState::BeginCompile(SourceDocPos &pos, GameInstructionList &code,
                                           GameDataNamespace *ns) {
  if (!ns) {
    if (_useDefaultNamespace)
      ns = GetDefaultNamespace();
    else
      DebugLog("Global namespace not passed during: %s", pos.sourceText.Data());
  }
  SetNamespace(ns);
  SetError(EvalOK);
  code.Clear();
  return ns;
}

void GameState::EndCompile(GameInstructionList &code, GameDataNamespace *previous) {
  if (!IsCheckMode() && _showCompileErrors)
    ShowError();
  // The value of the last statement stays the result.
  int32_t n = code.Size();
  while (n > 0 && code[n - 1]->IsNewExpression())
    --n;
  code.Resize(n);
  code.Realloc(n);
  SetNamespace(previous);
}

bool GameState::CompileMultiple(const SourceDoc &doc, SourceDocPos &pos, GameInstructionList &code,
                                bool block, GameDataNamespace *ns) {
  Ref<GameDataNamespace> previous = GetNamespace();
  BeginCompile(pos, code, ns);
  const char terminator = block ? '}' : 0;
  const bool check = IsCheckMode();
  while (pos.GetChar() != terminator) {
    pos.SkipWhiteSpace();
    if (block && pos.GetChar() == '}')
      break;
    code.Add(Ref<GameInstruction>(new GameInstructionNewExpression(pos)));
    if (IsAssignment(pos.Current())) {
      if (!CompileAssignment(doc, pos, code))
        break;
    } else {
      const GameOperators *next = nullptr;
      CompileExpression(doc, pos, code, 0, next);
      if (GetLastError() != EvalOK)
        break;
    }
    pos.SkipWhiteSpace();
    const char c = pos.GetChar();
    if (c == terminator)
      break;
    if (c == ';' || (c == ',' && !check)) {
      pos.Advance(1);
      continue;
    }
    SetErrorAt(pos, EvalSemicolon);
    break;
  }
  if (block && pos.GetChar() == '}')
    pos.Advance(1);
  EndCompile(code, previous);
  return GetLastError() == EvalOK;
}

bool GameState::Compile(const SourceDoc &doc, SourceDocPos &pos, GameInstructionList &code,
                        GameDataNamespace *ns) {
  Ref<GameDataNamespace> previous = GetNamespace();
  BeginCompile(pos, code, ns);
  if (pos.GetChar() != 0) {
    const GameOperators *next = nullptr;
    CompileExpression(doc, pos, code, 0, next);
  }
  EndCompile(code, previous);
  return GetLastError() == EvalOK;
}

bool GameState::CompileAssignment(const SourceDoc &doc, SourceDocPos &pos,
                                  GameInstructionList &code) {
  int32_t n = pos.PeekIdentifierLength();
  if (n == 0) {
    SetErrorAt(pos, EvalBadVar);
    return false;
  }
  const char *nameStart = pos.Current();
  bool local = false;
  pos.Advance(n);
  pos.SkipWhiteSpace();
  if (n == 5 && StrNICmp(nameStart, "local", 5) == 0 && pos.GetChar() == '_') {
    nameStart = pos.Current();
    n = pos.PeekIdentifierLength();
    pos.Advance(n);
    pos.SkipWhiteSpace();
    local = true;
  }
  if (pos.GetChar() != '=') {
    SetErrorAt(pos, EvalEqu);
    return false;
  }
  const SourceDocPos at = pos;
  pos.Advance(1);
  pos.SkipWhiteSpace();
  const RefString name = KeyBuffer(nameStart, n).ToString();
  const GameOperators *next = nullptr;
  CompileExpression(doc, pos, code, 0, next);
  if (GetLastError() != EvalOK)
    return false;
  code.Add(Ref<GameInstruction>(new GameInstructionAssignment(at, name, local)));
  return true;
}

void GameState::CompileExpression(const SourceDoc &doc, SourceDocPos &pos,
                                  GameInstructionList &code, int32_t level,
                                  const GameOperators *&next) {
  char c = pos.GetChar();
  if (c == ';' || c == 0)
    return;
  if (level > 10) {
    CompileOperand(doc, pos, code);
    if (GetLastError() != EvalOK)
      return;
    pos.SkipWhiteSpace();
    next = nullptr;
    c = pos.GetChar();
    if (IsScriptLetter(c) || c == '_') {
      KeyBuffer key(pos.Current(), pos.PeekIdentifierLength());
      next = FindOperators(key.Get());
    } else {
      char chars[3];
      const int32_t n = pos.PeekChars(chars, 2);
      if (n > 0) {
        next = FindOperators(chars);
        if (!Found(next) && n == 2) {
          chars[1] = 0;
          next = FindOperators(chars);
        }
      }
    }
    return;
  }
  CompileExpression(doc, pos, code, level + 1, next);
  if (GetLastError() != EvalOK)
    return;
  while (Found(next) && (*next)[0].GetPriority() == level) {
    const SourceDocPos at = pos;
    pos.Advance(next->GetKey().GetLength());
    c = pos.GetChar();
    if (c == ';' || c == 0) {
      SetErrorAt(pos, EvalNum);
      return;
    }
    const GameOperators *right = nullptr;
    CompileExpression(doc, pos, code, level + 1, right);
    if (GetLastError() != EvalOK)
      return;
    code.Add(Ref<GameInstruction>(new GameInstructionOperator(at, next)));
    next = right;
  }
}

void GameState::CompileOperand(const SourceDoc &doc, SourceDocPos &pos, GameInstructionList &code) {
  NestingCount nesting(_compileNesting);
  pos.SkipWhiteSpace();
  if (_compileNesting > MaxCompileNesting) {
    SetErrorAt(pos, EvalStackOverflow);
    return;
  }
  const SourceDocPos start = pos;
  const char c = pos.GetChar();

  // A unary command applies to the operand after it; it binds tighter than any binary one.
  const GameFunctions *unary = nullptr;
  if (IsScriptLetter(c)) {
    const KeyBuffer key(pos.Current(), pos.PeekIdentifierLength());
    GameDataNamespace *ns = GetNamespace();
    if (!ns) {
      SetErrorAt(pos, EvalNamespace);
      return;
    }
    // A global variable of the same name hides the command.
    if (!ns->GetVariables().Find(key.Get()))
      unary = FindFunctions(key.Get());
    if (!Found(unary)) {
      pos.Advance(key.Length());
      code.Add(Ref<GameInstruction>(new GameInstructionVariable(start, key.ToString())));
      return;
    }
  } else {
    char chars[3];
    const int32_t n = pos.PeekChars(chars, 2);
    if (n > 0) {
      unary = FindFunctions(chars);
      if (!Found(unary) && n == 2) {
        chars[1] = 0;
        unary = FindFunctions(chars);
      }
    }
  }
  if (Found(unary)) {
    pos.Advance(unary->GetKey().GetLength());
    CompileOperand(doc, pos, code);
    code.Add(Ref<GameInstruction>(new GameInstructionFunction(start, unary)));
    return;
  }

  if (c == '_') {
    const KeyBuffer key(pos.Current(), pos.PeekIdentifierLength());
    pos.Advance(key.Length());
    code.Add(Ref<GameInstruction>(new GameInstructionVariable(start, key.ToString())));
    return;
  }

  switch (c) {
  case ')':
    SetErrorAt(pos, EvalUnexpectedCloseB);
    return;
  case '(': {
    pos.Advance(1);
    const GameOperators *next = nullptr;
    CompileExpression(doc, pos, code, 0, next);
    if (GetLastError() != EvalOK)
      return;
    pos.SkipWhiteSpace();
    if (pos.GetChar() == ')')
      pos.Advance(1);
    else
      SetErrorAt(pos, EvalCloseB);
    return;
  }
  case ']':
    SetErrorAt(pos, EvalOpenBrackets);
    return;
  case '[': {
    pos.Advance(1);
    pos.SkipWhiteSpace();
    int32_t count = 0;
    if (pos.GetChar() != ']') {
      // An element's error does not stop the loop; the first error stays the compile's.
      for (;;) {
        const GameOperators *next = nullptr;
        CompileExpression(doc, pos, code, 0, next);
        pos.SkipWhiteSpace();
        ++count;
        if (pos.GetChar() != ',')
          break;
        pos.Advance(1);
      }
    }
    if (pos.GetChar() == ']') {
      pos.Advance(1);
      code.Add(Ref<GameInstruction>(new GameInstructionArray(start, count)));
    } else {
      SetErrorAt(pos, EvalCloseBrackets);
    }
    return;
  }
  case '}':
    SetErrorAt(pos, EvalOpenBraces);
    return;
  case '{': {
    // An array goes on after an element's error; a later block is not compiled then, so that
    // its own error is not shown after the first.
    if (GetLastError() != EvalOK)
      return;
    pos.Advance(1);
    Ref<GameDataCode> block(new GameDataCode(*this, doc, pos, GetNamespace()));
    if (block->IsCompiled()) {
      code.Add(Ref<GameInstruction>(new GameInstructionConst(start, GameValue(block.GetRef()))));
      return;
    }
    // The block's own error has been shown in its context; 32 stops this compile silently.
    // A block without its "}" keeps 13 here as the compile's error.
    if (GetLastError() != EvalCloseBraces)
      SetErrorAt(pos, EvalHandled);
    return;
  }
  case '"':
  case '\'': {
    RefString text;
    if (!pos.ReadString(text)) {
      SetErrorAt(start, c == '"' ? EvalQuote : EvalSingleQuote);
      return;
    }
    code.Add(Ref<GameInstruction>(new GameInstructionConst(start, GameValue(text))));
    return;
  }
  default: {
    float number = 0.0f;
    if (!pos.ReadNumber(number)) {
      SetErrorAt(pos, EvalNum);
      return;
    }
    code.Add(Ref<GameInstruction>(new GameInstructionConst(start, GameValue(number))));
    return;
  }
  }
}

GameDataCode::GameDataCode(GameState &state, const RefString &text, GameDataNamespace *ns)
    : _text(text) {
  const SourceDoc doc(RefString(), text);
  SourceDocPos pos(doc);
  GameVarSpace local(state.GetLocalVariables(), false);
  state.BeginContext(&local);
  if (state.CompileMultiple(doc, pos, _instructions, false, ns))
    _compiled = true;
  else
    _instructions.Clear();
  state.EndContext();
}

GameDataCode::GameDataCode(GameState &state, const SourceDoc &doc, SourceDocPos &pos,
                           GameDataNamespace *ns) {
  const SourceDocPos start = pos;
  if (!pos.ReadBlock(_text)) {
    state.SetErrorAt(start, EvalCloseBraces);
    return;
  }
  const SourceDocPos after = pos;
  GameVarSpace local(state.GetLocalVariables(), false);
  state.BeginContext(&local);
  // The instructions come from the document itself, so their positions keep its lines.
  SourceDocPos compilePos = start;
  if (state.CompileMultiple(doc, compilePos, _instructions, true, ns)) {
    _compiled = true;
    pos = compilePos;
  } else {
    _instructions.Clear();
    pos = after;
  }
  state.EndContext();
}

GameValue CompileCommand(GameState &state, const GameValue &text) {
  return GameValue(new GameDataCode(state, text.GetString(), state.GetNamespace()));
}

void InstallCompilerCommands(GameState &state) {
  state.SetUnaryBody("compile", GameString, CompileCommand);
}
