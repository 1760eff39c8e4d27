#include "config/preproc/preproc.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_count.h"
#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

// Token codes; the directive words are tokens of their own, never identifiers.
enum : int32_t {
  TokInclude = 0,
  TokDefine = 1,
  TokIfdef = 2,
  TokIfndef = 3,
  TokElse = 4,
  TokEndif = 5,
  TokOpen = 6,
  TokClose = 7,
  TokComma = 8,
  TokHash = 9,
  TokFileStart = 10,
  TokLineEnd = 11,
  TokLineComment = 13,
  TokBlockComment = 14,
  TokIdentifier = 15,
  TokOther = 16,
  TokEnd = 17,
  TokQuote = 18,
  TokLess = 20,
  TokGreater = 21,
  TokConcat = 22,
  TokUndef = 23,
};

// How reading one macro argument ended.
enum : int {
  // At a comma: more arguments follow.
  ArgMore,
  // At the closing parenthesis (taken).
  ArgLast,
  // A call inside the argument failed: the argument is taken as the last one.
  ArgBroken,
  // The input ended inside the argument list (or the run was aborted).
  ArgEnd,
};

int64_t OutputLimitSetting = PreprocDefaultOutputLimit;

bool IsIdentifierStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentifierPart(int c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

int32_t WordToken(const char *text, int32_t length) {
  switch (length) {
  case 4:
    if (memcmp(text, "else", 4) == 0)
      return TokElse;
    break;
  case 5:
    if (memcmp(text, "endif", 5) == 0)
      return TokEndif;
    if (memcmp(text, "ifdef", 5) == 0)
      return TokIfdef;
    if (memcmp(text, "undef", 5) == 0)
      return TokUndef;
    break;
  case 6:
    if (memcmp(text, "define", 6) == 0)
      return TokDefine;
    if (memcmp(text, "ifndef", 6) == 0)
      return TokIfndef;
    break;
  case 7:
    if (memcmp(text, "include", 7) == 0)
      return TokInclude;
    break;
  default:
    break;
  }
  return TokIdentifier;
}

int32_t CharToken(int c) {
  switch (c) {
  case '(':
    return TokOpen;
  case ')':
    return TokClose;
  case ',':
    return TokComma;
  case '"':
    return TokQuote;
  case '<':
    return TokLess;
  case '>':
    return TokGreater;
  case '\n':
    return TokLineEnd;
  default:
    return TokOther;
  }
}

void AppendText(AutoArray<char> &buffer, const char *text, int32_t length) {
  const int32_t size = buffer.Size();
  buffer.Resize(size + length);
  memcpy(buffer.Data() + size, text, size_t(length));
}

// Raises a depth counter for one scope.
class DepthGuard {
public:
  explicit DepthGuard(int32_t &depth) : _depth(depth) { ++_depth; }
  ~DepthGuard() { --_depth; }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;

private:
  int32_t &_depth;
};

} // namespace

void SetPreprocOutputLimit(int64_t bytes) { OutputLimitSetting = bytes; }

int64_t GetPreprocOutputLimit() { return OutputLimitSetting; }

// One input being read: a source stream, or the body of a macro in memory. Characters pushed
// back are read again first (-1 stands for the end of input).
class PreprocReader {
public:
  static constexpr int MaxPushBack = 10;

  explicit PreprocReader(QIStream *stream) : _stream(stream) {}
  PreprocReader(const char *text, int32_t length)
      : _pos(reinterpret_cast<const unsigned char *>(text)), _end(_pos + length) {}
  PreprocReader(const PreprocReader &) = delete;
  PreprocReader &operator=(const PreprocReader &) = delete;

  int Raw() {
    if (_pushCount > 0)
      return _pushback[--_pushCount];
    if (_stream)
      return _stream->Get();
    return _pos < _end ? *_pos++ : -1;
  }
  void PushBack(int c) {
    assert(_pushCount < MaxPushBack);
    if (_pushCount < MaxPushBack)
      _pushback[_pushCount++] = c;
  }

  // Line ends removed by joining since the last line end was written.
  int32_t joinedLines = 0;

private:
  QIStream *_stream = nullptr;
  const unsigned char *_pos = nullptr;
  const unsigned char *_end = nullptr;
  int _pushback[MaxPushBack];
  int _pushCount = 0;
};

// Where expanded text goes: the run's output stream, or an argument text in memory.
class PreprocSink {
public:
  explicit PreprocSink(QOStream *stream) : _stream(stream), _pending(new char[PendingSize]) {}
  explicit PreprocSink(AutoArray<char> *buffer) : _buffer(buffer) {}
  PreprocSink(const PreprocSink &) = delete;
  PreprocSink &operator=(const PreprocSink &) = delete;
  ~PreprocSink() {
    Flush();
    delete[] _pending;
  }

  void Append(const char *text, int32_t length) {
    if (_buffer) {
      AppendText(*_buffer, text, length);
      return;
    }
    _last = static_cast<unsigned char>(text[length - 1]);
    if (_pendingSize + length > PendingSize) {
      Flush();
      if (length > PendingSize) {
        _stream->Write(text, length);
        return;
      }
    }
    memcpy(_pending + _pendingSize, text, size_t(length));
    _pendingSize += length;
  }
  void Flush() {
    if (_pendingSize > 0)
      _stream->Write(_pending, _pendingSize);
    _pendingSize = 0;
  }
  // Whether the text written so far is empty or ends with a line feed.
  bool EndsLine() const { return _last < 0 || _last == '\n'; }

private:
  // Tokens are mostly one character: they are gathered before they go to the stream.
  static constexpr int32_t PendingSize = 4096;

  QOStream *_stream = nullptr;
  AutoArray<char> *_buffer = nullptr;
  char *_pending = nullptr;
  int32_t _pendingSize = 0;
  int _last = -1;
};

// A macro: its body, its parameters in order, and how many of its expansions are in progress.
class PreprocDefineSymb : public RefCount {
public:
  explicit PreprocDefineSymb(const char *nameText, int32_t length) : name(nameText, length) {}

  RefString name;
  AutoArray<char> body;
  AutoArray<RefString> params;
  int32_t inUse = 0;
  // A parenthesised parameter list (possibly empty) followed the name.
  bool hasParams = false;
};

namespace {

struct MacroItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  Ref<PreprocDefineSymb> symb;
  const char *GetKey() const { return symb ? symb->name.Data() : ""; }
};

// The arguments of the calls being expanded, innermost last: a parameter name finds the value
// of the innermost call that binds it.
struct Binding {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  AutoArray<char> value;
  // The binding of the same name that this one hides, -1 for none.
  int32_t previous = -1;
};

struct BindingHead {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  int32_t top = -1;
  const char *GetKey() const { return name.Data(); }
};

} // namespace

// The macro table, keyed by exact name.
class PreprocMacros {
public:
  PreprocDefineSymb *Find(const char *name) const {
    const MacroItem *item = _table.Find(name);
    return item ? item->symb.GetRef() : nullptr;
  }
  void Set(PreprocDefineSymb *symb) {
    MacroItem item;
    item.symb = symb;
    _table.Add(item);
  }
  void Remove(const char *name) { _table.Remove(name); }

private:
  MapStringToClass<MacroItem, AutoArray<MacroItem>, MapClassTraitsExact<MacroItem>> _table;
};

class PreprocBindings {
public:
  bool Empty() const { return _items.Size() == 0; }
  int32_t Size() const { return _items.Size(); }

  void Push(const RefString &name, AutoArray<char> &value) {
    BindingHead *head = _heads.Find(name.Data());
    const int32_t index = _items.Append();
    Binding &binding = _items[index];
    binding.name = name;
    binding.value.Move(value);
    binding.previous = head ? head->top : -1;
    if (head) {
      head->top = index;
    } else {
      BindingHead item;
      item.name = name;
      item.top = index;
      _heads.Add(item);
    }
  }
  void PopTo(int32_t mark) {
    for (int32_t i = _items.Size() - 1; i >= mark; --i) {
      const Binding &binding = _items[i];
      if (binding.previous < 0)
        _heads.Remove(binding.name.Data());
      else if (BindingHead *head = _heads.Find(binding.name.Data()))
        head->top = binding.previous;
    }
    _items.Resize(mark);
  }
  const AutoArray<char> *Find(const char *name) const {
    const BindingHead *head = _heads.Find(name);
    return head ? &_items[head->top].value : nullptr;
  }

private:
  AutoArray<Binding> _items;
  MapStringToClass<BindingHead, AutoArray<BindingHead>, MapClassTraitsExact<BindingHead>> _heads;
};

Preproc::Preproc()
    : _macros(new PreprocMacros), _bindings(new PreprocBindings), _outputLimit(OutputLimitSetting) {
  _tokenText[0] = 0;
}

Preproc::~Preproc() {
  delete _bindings;
  delete _macros;
}

void Preproc::Define(const char *name, const char *value) {
  if (name == nullptr)
    return;
  Ref<PreprocDefineSymb> symb = new PreprocDefineSymb(name, int32_t(strlen(name)));
  if (value != nullptr)
    AppendText(symb->body, value, int32_t(strlen(value)));
  _macros->Set(symb);
}

bool Preproc::Process(QOStream &out, const char *path) {
  if (path == nullptr)
    path = "";
  const bool outermost = _runDepth == 0;
  PreprocSink *mainSink = nullptr;
  if (outermost) {
    mainSink = new PreprocSink(&out);
    _aborted = false;
    _failureNoted = false;
    _failureReason[0] = 0;
    _work = 0;
    _includeDepth = 0;
    _expansionDepth = 0;
    _conditionalDepth = 0;
    _mainSink = mainSink;
  }
  bool ok = false;
  {
    DepthGuard run(_runDepth);
    _out = &out;
    _line = 0;
    SetError(PreprocErrorNone);
    _fileName = path;
    QIStream *stream = OpenFile(path);
    if (stream == nullptr) {
      ReportLog("Cannot include file %s", path);
      SetError(PreprocErrorCannotOpen);
      NoteFailure();
    } else {
      _token = TokFileStart;
      OnLineEnd();
      PreprocReader reader(stream);
      ok = ProcessTokens(reader, _mainSink) && !_aborted;
      if (!ok)
        NoteFailure();
      CloseFile(stream);
    }
  }
  if (outermost) {
    delete mainSink;
    _mainSink = nullptr;
  }
  return ok;
}

void Preproc::WriteMarker(const char *text, int32_t length) {
  if (_mainSink == nullptr)
    return;
  if (!_mainSink->EndsLine())
    Write(_mainSink, "\n", 1);
  Write(_mainSink, text, length);
}

void Preproc::Write(PreprocSink *sink, const char *text, int32_t length) {
  if (sink == nullptr || length <= 0 || _aborted)
    return;
  if (_work + length > _outputLimit) {
    Abort(PreprocErrorTooLarge);
    return;
  }
  _work += length;
  sink->Append(text, length);
}

void Preproc::SetError(int32_t code) {
  if (!_aborted)
    _error = code;
}

void Preproc::Abort(int32_t code) {
  if (_aborted)
    return;
  _error = code;
  _aborted = true;
}

void Preproc::AbortTooDeep(const char *what, int32_t bound) {
  if (_aborted)
    return;
  snprintf(_failureReason, sizeof(_failureReason), "%s nested deeper than %d", what, bound);
  Abort(PreprocErrorTooDeep);
}

void Preproc::NoteFailure() {
  if (_failureNoted)
    return;
  _failureNoted = true;
  OnFailure();
}

int Preproc::ReadChar(PreprocReader &reader) {
  for (;;) {
    const int c = reader.Raw();
    if (c == '\r')
      continue;
    if (c != '\\')
      return c;
    int next;
    do
      next = reader.Raw();
    while (next == '\r');
    if (next != '\n') {
      reader.PushBack(next);
      return '\\';
    }
    // A backslash before a line end joins the lines.
    ++reader.joinedLines;
    OnLineEnd();
  }
}

void Preproc::GetToken(PreprocReader &reader) {
  int c = ReadChar(reader);
  if (c < 0) {
    _token = TokEnd;
    return;
  }
  if (IsIdentifierStart(c)) {
    int32_t length = 0;
    _tokenText[length++] = char(c);
    while (length < MaxTokenLength) {
      c = ReadChar(reader);
      if (!IsIdentifierPart(c)) {
        reader.PushBack(c);
        break;
      }
      _tokenText[length++] = char(c);
    }
    _tokenText[length] = 0;
    _tokenLength = length;
    _token = WordToken(_tokenText, length);
    return;
  }
  _tokenText[0] = char(c);
  _tokenText[1] = 0;
  _tokenLength = 1;
  if (c == '\\' || c == '/') {
    const int next = ReadChar(reader);
    if (c == '/' && (next == '/' || next == '*')) {
      _tokenText[1] = char(next);
      _tokenText[2] = 0;
      _tokenLength = 2;
      _token = next == '/' ? TokLineComment : TokBlockComment;
      return;
    }
    reader.PushBack(next);
    _token = TokOther;
    return;
  }
  if (c == '#') {
    const int next = ReadChar(reader);
    if (next == '#') {
      _tokenText[1] = '#';
      _tokenText[2] = 0;
      _tokenLength = 2;
      _token = TokConcat;
      return;
    }
    reader.PushBack(next);
    _token = TokHash;
    return;
  }
  _token = CharToken(c);
  if (c == '\n') {
    ++_line;
    OnLineEnd();
  }
}

void Preproc::SkipBlanks(PreprocReader &reader) {
  for (;;) {
    const int c = reader.Raw();
    if (c < 0)
      return;
    if (c > ' ' || c == '\n') {
      reader.PushBack(c);
      return;
    }
  }
}

void Preproc::SkipComment(PreprocReader &reader, int32_t token, PreprocSink *sink) {
  if (token == TokLineComment) {
    for (;;) {
      const int c = reader.Raw();
      if (c < 0)
        return;
      if (c == '\n') {
        reader.PushBack(c);
        return;
      }
    }
  }
  int previous = 0;
  for (;;) {
    const int c = reader.Raw();
    if (c < 0)
      return;
    if (c == '\n') {
      // The comment's line ends stay where they stood, so later lines keep their numbers.
      Write(sink, "\n", 1);
      ++_line;
      OnLineEnd();
    }
    if (previous == '*' && c == '/')
      return;
    previous = c;
  }
}

bool Preproc::ProcessTokens(PreprocReader &reader, PreprocSink *sink) {
  bool inString = false;
  for (;;) {
    if (_aborted)
      return false;
    if (_token == TokEnd)
      return true;
    if (_token == TokQuote) {
      inString = !inString;
      WriteToken(sink);
      GetToken(reader);
      continue;
    }
    if (inString) {
      // Inside a string nothing is recognised; line ends keep the blanks after them.
      WriteToken(sink);
      GetToken(reader);
      continue;
    }
    switch (_token) {
    case TokFileStart:
    case TokLineEnd: {
      const bool lineEnd = _token == TokLineEnd;
      if (sink) {
        for (; reader.joinedLines > 0; --reader.joinedLines) {
          Write(sink, "\n", 1);
          ++_line;
        }
      }
      SkipBlanks(reader);
      GetToken(reader);
      if (lineEnd)
        Write(sink, "\n", 1);
      if (_token != TokHash)
        break;
      GetToken(reader);
      SkipBlanks(reader);
      switch (_token) {
      case TokInclude:
      case TokDefine:
      case TokIfdef:
      case TokIfndef:
      case TokUndef:
        // In a skipped branch the word and its operands pass as ordinary (dropped) tokens.
        if (sink) {
          const int32_t word = _token;
          GetToken(reader);
          if (!RunDirective(word, reader))
            return false;
        }
        break;
      case TokElse:
      case TokEndif:
        SetError(PreprocErrorBranchEnd);
        return false;
      default:
        SetError(PreprocErrorUnknownDirective);
        return false;
      }
      break;
    }
    case TokLineComment:
    case TokBlockComment:
      SkipComment(reader, _token, sink);
      GetToken(reader);
      break;
    case TokIdentifier:
      if (sink)
        ExpandIdentifier(reader, *sink);
      else
        GetToken(reader);
      break;
    default:
      WriteToken(sink);
      GetToken(reader);
      break;
    }
  }
}

bool Preproc::RunDirective(int32_t word, PreprocReader &reader) {
  switch (word) {
  case TokDefine:
    return DoDefine(reader);
  case TokUndef:
    return DoUndef(reader);
  case TokIfdef:
    return DoConditional(reader, false);
  case TokIfndef:
    return DoConditional(reader, true);
  case TokInclude:
    return DoInclude(reader);
  default:
    return false;
  }
}

bool Preproc::DoDefine(PreprocReader &reader) {
  // The current token is the name, whatever its kind.
  Ref<PreprocDefineSymb> symb = new PreprocDefineSymb(_tokenText, _tokenLength);
  symb->inUse = 1;
  _macros->Set(symb);
  GetToken(reader);
  if (_token == TokOpen) {
    symb->hasParams = true;
    SkipBlanks(reader);
    GetToken(reader);
    while (_token == TokIdentifier) {
      symb->params.Add(RefString(_tokenText, _tokenLength));
      SkipBlanks(reader);
      GetToken(reader);
      if (_token == TokComma) {
        SkipBlanks(reader);
        GetToken(reader);
      }
    }
    if (_token != TokClose) {
      SetError(PreprocErrorDefineParams);
      return false;
    }
    SkipBlanks(reader);
    GetToken(reader);
  }
  if (_token == TokOther && _tokenText[0] == ' ') {
    SkipBlanks(reader);
    GetToken(reader);
  }
  while (_token != TokLineEnd && _token != TokEnd && !_aborted) {
    if (_token == TokLineComment || _token == TokBlockComment)
      SkipComment(reader, _token, _mainSink);
    else
      AppendText(symb->body, _tokenText, _tokenLength);
    GetToken(reader);
  }
  symb->inUse = 0;
  return !_aborted;
}

bool Preproc::DoUndef(PreprocReader &reader) {
  if (_token != TokIdentifier) {
    SetError(PreprocErrorNotIdentifier);
    return false;
  }
  _macros->Remove(_tokenText);
  GetToken(reader);
  return true;
}

bool Preproc::DoConditional(PreprocReader &reader, bool negate) {
  if (_token != TokIdentifier) {
    SetError(PreprocErrorNotIdentifier);
    return false;
  }
  const bool defined = _macros->Find(_tokenText) != nullptr;
  const bool take = negate ? !defined : defined;
  GetToken(reader);
  if (_conditionalDepth >= MaxConditionalDepth) {
    AbortTooDeep("Conditionals", MaxConditionalDepth);
    return false;
  }
  DepthGuard depth(_conditionalDepth);
  // A branch ends at "#else" or "#endif" (code 6); ending any other way fails the directive.
  if (ProcessTokens(reader, take ? _mainSink : nullptr) || _aborted ||
      _error != PreprocErrorBranchEnd)
    return false;
  SetError(PreprocErrorNone);
  if (_token == TokElse) {
    GetToken(reader);
    if (ProcessTokens(reader, take ? nullptr : _mainSink) || _aborted ||
        _error != PreprocErrorBranchEnd)
      return false;
    SetError(PreprocErrorNone);
  }
  if (_token != TokEndif) {
    SetError(PreprocErrorMissingEndif);
    return false;
  }
  GetToken(reader);
  return true;
}

bool Preproc::DoInclude(PreprocReader &reader) {
  if (_token != TokQuote && _token != TokLess) {
    SetError(PreprocErrorIncludeName);
    return false;
  }
  const int close = _token == TokQuote ? '"' : '>';
  char name[MaxTokenLength + 1];
  int32_t length = 0;
  bool tooLong = false;
  for (;;) {
    const int c = reader.Raw();
    if (c < 0 || c == close) {
      reader.PushBack(c);
      break;
    }
    if (length < MaxTokenLength)
      name[length++] = char(c);
    else
      tooLong = true;
  }
  name[length] = 0;
  if (tooLong) {
    ReportLog("Cannot include file %s", name);
    SetError(PreprocErrorCannotOpen);
    return false;
  }
  if (_includeDepth >= MaxIncludeDepth) {
    AbortTooDeep("Includes", MaxIncludeDepth);
    return false;
  }
  const int32_t savedLine = _line;
  const RefString savedName = _fileName;
  bool ok;
  {
    DepthGuard depth(_includeDepth);
    ok = Process(*_out, name);
  }
  if (!ok)
    return false;
  GetToken(reader);
  _line = savedLine;
  _fileName = savedName;
  GetToken(reader);
  return true;
}

bool Preproc::ExpandIdentifier(PreprocReader &reader, PreprocSink &sink) {
  if (_tokenLength == 8 && memcmp(_tokenText, "__FILE__", 8) == 0) {
    Write(&sink, "\"", 1);
    Write(&sink, _fileName.Data(), _fileName.GetLength());
    Write(&sink, "\"", 1);
    GetToken(reader);
    return !_aborted;
  }
  if (_tokenLength == 8 && memcmp(_tokenText, "__LINE__", 8) == 0) {
    char number[16];
    const int length = snprintf(number, sizeof(number), "%d", _line);
    Write(&sink, number, length);
    GetToken(reader);
    return !_aborted;
  }
  if (!_bindings->Empty()) {
    if (const AutoArray<char> *argument = _bindings->Find(_tokenText)) {
      // Arguments were expanded when they were read; they are not scanned again.
      Write(&sink, argument->Data(), argument->Size());
      GetToken(reader);
      return !_aborted;
    }
  }
  PreprocDefineSymb *macro = _macros->Find(_tokenText);
  if (macro == nullptr || macro->inUse > 0) {
    WriteToken(&sink);
    GetToken(reader);
    return !_aborted;
  }
  return ExpandMacro(reader, sink, *macro);
}

bool Preproc::ExpandMacro(PreprocReader &reader, PreprocSink &sink, PreprocDefineSymb &macro) {
  if (_expansionDepth >= MaxExpansionDepth) {
    AbortTooDeep("Macro calls", MaxExpansionDepth);
    return false;
  }
  DepthGuard depth(_expansionDepth);
  const Ref<PreprocDefineSymb> hold(&macro);
  GetToken(reader);

  AutoArray<AutoArray<char>> args;
  int32_t malformed = PreprocErrorNone;
  bool opened = false;
  bool closed = false;
  if (macro.hasParams) {
    if (_token != TokOpen) {
      malformed = PreprocErrorTooFewArguments;
    } else {
      opened = true;
      GetToken(reader);
      if (_token == TokClose) {
        GetToken(reader);
        closed = true;
      } else {
        for (;;) {
          const int32_t index = args.Append();
          PreprocSink argument(&args[index]);
          const int result = ReadArgument(reader, argument);
          if (_aborted)
            return false;
          if (result == ArgMore)
            continue;
          closed = result == ArgLast;
          if (result == ArgEnd)
            malformed = PreprocErrorArgumentsEnd;
          break;
        }
      }
      if (malformed == PreprocErrorNone) {
        if (args.Size() > macro.params.Size())
          malformed = PreprocErrorTooManyArguments;
        else if (args.Size() < macro.params.Size())
          malformed = PreprocErrorTooFewArguments;
      }
    }
  }
  if (malformed != PreprocErrorNone) {
    // Not expanded: the call is written as it was read.
    SetError(malformed);
    Write(&sink, macro.name.Data(), macro.name.GetLength());
    if (opened) {
      Write(&sink, "(", 1);
      for (int32_t i = 0; i < args.Size(); ++i) {
        if (i > 0)
          Write(&sink, ",", 1);
        Write(&sink, args[i].Data(), args[i].Size());
      }
      if (closed)
        Write(&sink, ")", 1);
    }
    return false;
  }

  const int32_t mark = _bindings->Size();
  for (int32_t i = 0; i < args.Size(); ++i)
    _bindings->Push(macro.params[i], args[i]);
  ++macro.inUse;
  const int32_t savedToken = _token;
  const int32_t savedLength = _tokenLength;
  char savedText[MaxTokenLength + 1];
  memcpy(savedText, _tokenText, size_t(savedLength) + 1);

  PreprocReader body(macro.body.Data(), macro.body.Size());
  int32_t previous = TokOther;
  bool inQuotes = false;
  GetToken(body);
  while (!_aborted && _token != TokEnd) {
    if (++_work > _outputLimit) {
      Abort(PreprocErrorTooLarge);
      break;
    }
    const int32_t token = _token;
    if (token == TokQuote) {
      inQuotes = !inQuotes;
      WriteToken(&sink);
      GetToken(body);
    } else if (inQuotes) {
      WriteToken(&sink);
      GetToken(body);
    } else if (token == TokIdentifier) {
      if (previous == TokHash) {
        Write(&sink, "\"", 1);
        ExpandIdentifier(body, sink);
        Write(&sink, "\"", 1);
      } else {
        ExpandIdentifier(body, sink);
      }
    } else if (token == TokHash || token == TokConcat) {
      // Written nowhere: "##" joins whatever stands on its two sides.
      GetToken(body);
    } else {
      WriteToken(&sink);
      GetToken(body);
    }
    previous = token;
  }

  _token = savedToken;
  _tokenLength = savedLength;
  memcpy(_tokenText, savedText, size_t(savedLength) + 1);
  --macro.inUse;
  _bindings->PopTo(mark);
  return !_aborted && _error == PreprocErrorNone;
}

int Preproc::ReadArgument(PreprocReader &reader, PreprocSink &sink) {
  SetError(PreprocErrorNone);
  int32_t depth = 0;
  bool inQuotes = false;
  for (;;) {
    if (_aborted)
      return ArgEnd;
    if (_token == TokEnd) {
      SetError(PreprocErrorArgumentsEnd);
      return ArgEnd;
    }
    if (_token == TokQuote) {
      inQuotes = !inQuotes;
      WriteToken(&sink);
      GetToken(reader);
      continue;
    }
    if (inQuotes) {
      WriteToken(&sink);
      GetToken(reader);
      continue;
    }
    switch (_token) {
    case TokOpen:
      ++depth;
      break;
    case TokClose:
      if (--depth < 0) {
        GetToken(reader);
        return ArgLast;
      }
      break;
    case TokComma:
      if (depth == 0) {
        GetToken(reader);
        return ArgMore;
      }
      break;
    case TokIdentifier:
      if (!ExpandIdentifier(reader, sink))
        return _aborted ? ArgEnd : ArgBroken;
      continue;
    default:
      break;
    }
    WriteToken(&sink);
    GetToken(reader);
  }
}
