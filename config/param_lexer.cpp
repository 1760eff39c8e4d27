#include "config/param_lexer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/param_number.h"
#include "core/containers/ref_string.h"

namespace {

// The C locale's isspace.
constexpr bool IsWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool IsWordChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A set of bytes for the scanning loops.
class ByteSet {
public:
  constexpr ByteSet() = default;
  constexpr void Add(int c) { _bits[(c >> 6) & 3] |= uint64_t(1) << (c & 63); }
  constexpr bool Has(int c) const { return c >= 0 && ((_bits[(c >> 6) & 3] >> (c & 63)) & 1) != 0; }

private:
  uint64_t _bits[4] = {};
};

constexpr ByteSet MakeWordChars() {
  ByteSet set;
  for (int c = 0; c < 256; ++c)
    if (IsWordChar(c))
      set.Add(c);
  return set;
}
constexpr ByteSet WordChars = MakeWordChars();

// Where a quoted value's run of plain characters stops.
constexpr ByteSet MakeQuotedStops() {
  ByteSet set;
  set.Add('"');
  set.Add('\n');
  set.Add('\r');
  return set;
}
constexpr ByteSet QuotedStops = MakeQuotedStops();

// The terminators of an unquoted value (the terminator 0 never ends a value).
ByteSet Terminators(const char *terminators) {
  ByteSet set;
  for (const char *t = terminators; *t != 0; ++t)
    set.Add(static_cast<unsigned char>(*t));
  return set;
}

// Where an unquoted value's run of plain characters stops: a terminator or a line end.
ByteSet UnquotedStops(ByteSet terminators) {
  terminators.Add('\n');
  terminators.Add('\r');
  return terminators;
}

// Message texts are cut to this many characters.
constexpr size_t MessageSize = 511;

} // namespace

ParamLexer::ParamLexer(QIStream &in, ConfigOrigin origin) : _in(in), _origin(origin) {
  _text.Resize(64);
  _text[0] = 0;
}

void ParamLexer::Grow() { _text.Resize(_text.Size() * 2); }

void ParamLexer::Reserve(int32_t count) {
  while (_length + count >= _text.Size())
    Grow();
}

template <class Set> void ParamLexer::AppendRun(const Set &stops) {
  // The stream's current block is scanned in place; reaching its end moves to the next block
  // exactly as reading byte by byte would.
  int count = 0;
  while (const uint8_t *data = _in.PeekBlock(count)) {
    int n = 0;
    while (n < count && !stops(data[n]))
      ++n;
    if (n > 0) {
      Reserve(n);
      memcpy(_text.Data() + _length, data, size_t(n));
      _length += n;
      _text[_length] = 0;
      _in.Consume(n);
    }
    if (n < count)
      return;
  }
}

int ParamLexer::SkipWhiteFast() {
  int count = 0;
  while (const uint8_t *data = _in.PeekBlock(count)) {
    int n = 0;
    while (n < count && IsWhite(data[n]))
      ++n;
    _in.Consume(n);
    if (n < count)
      return Get();
  }
  return -1;
}

const char *ParamLexer::CharText(int c, char (&buffer)[2]) {
  if (c < 0)
    return "EOF";
  buffer[0] = char(c);
  buffer[1] = 0;
  return buffer;
}

int ParamLexer::SkipWhite() {
  const int c = Get();
  if (!IsWhite(c))
    return c;
  return SkipWhiteFast();
}

int ParamLexer::SkipWhiteAndSemicolons() {
  int c = Get();
  while (IsWhite(c) || c == ';')
    c = Get();
  return c;
}

const char *ParamLexer::ReadWord() {
  ClearText();
  _text[0] = 0;
  if (_failed)
    return Text();
  const int c = SkipWhite();
  if (!IsWordChar(c)) {
    PutBack(c);
    return Text();
  }
  Append(c);
  AppendRun([](uint8_t b) { return !WordChars.Has(b); });
  return Text();
}

bool ParamLexer::ReadValue(const char *terminators, bool &quoted) {
  ClearText();
  _text[0] = 0;
  quoted = false;
  if (_failed)
    return false;
  char shown[2];
  int c = SkipWhite();
  if (c != '"') {
    const ByteSet ends = Terminators(terminators);
    const ByteSet stops = UnquotedStops(ends);
    for (;;) {
      if (c < 0)
        break;
      if (c > 0 && ends.Has(c)) {
        PutBack(c);
        break;
      }
      if (c == '\n' || c == '\r') {
        // An unquoted value never continues on the next line: only a terminator may follow,
        // after line directives.
        c = SkipWhite();
        while (c == '#') {
          if (!ReadDirective()) {
            if (!_failed)
              Fatal("Config: Wrong # directive");
            return false;
          }
          c = SkipWhite();
        }
        if (c < 0)
          break;
        if (!(c > 0 && ends.Has(c))) {
          Fatal("Config: '%s' after %s", CharText(c, shown), Text());
          return false;
        }
        PutBack(c);
        break;
      }
      Append(c);
      if (c != 0)
        AppendRun([&stops](uint8_t b) { return stops.Has(b); });
      c = Get();
    }
    while (_length > 0 && IsWhite(static_cast<unsigned char>(_text[_length - 1])))
      _text[--_length] = 0;
    return _length > 0;
  }
  quoted = true;
  for (;;) {
    c = Get();
    if (c < 0) {
      Fatal("Config: End of file encountered after %s", Text());
      return false;
    }
    if (c == '\n' || c == '\r') {
      Fatal("Config: End of line encountered after %s", Text());
      return false;
    }
    if (c != '"') {
      Append(c);
      AppendRun([](uint8_t b) { return QuotedStops.Has(b); });
      continue;
    }
    c = Get();
    if (c == '"') {
      Append('"');
      continue;
    }
    // The closing quote: another piece may follow after a backslash and the letter n.
    if (IsWhite(c))
      c = SkipWhite();
    if (c != '\\') {
      PutBack(c);
      return true;
    }
    const int escape = Get();
    if (escape != 'n') {
      Fatal("Config: Unsupported escape sequence \\%s after %s", CharText(escape, shown), Text());
      return false;
    }
    if (SkipWhite() != '"') {
      Fatal("Config: '\"' expected after %s", Text());
      return false;
    }
    Append('\n');
  }
}

bool ParamLexer::ReadDirective() {
  if (_failed)
    return false;
  if (strcmp(ReadWord(), "line") != 0)
    return false;
  return ReadLineDirective();
}

bool ParamLexer::ReadLineDirective() {
  if (_failed)
    return false;
  bool quoted;
  ReadValue(" \n\r", quoted);
  int32_t number;
  if (_failed || !ScanParamInt(Text(), number))
    return false;
  // The name runs to the end of the line, which stays unread: reading on into the next line
  // would move the stream's line count before the new position is set.
  int c = Get();
  while (IsWhite(c) && c != '\n' && c != '\r')
    c = Get();
  ClearText();
  _text[0] = 0;
  while (c >= 0 && c != '\n' && c != '\r') {
    Append(c);
    c = Get();
  }
  PutBack(c);
  while (_length > 0 && IsWhite(static_cast<unsigned char>(_text[_length - 1])))
    _text[--_length] = 0;
  const char *name = Text();
  int32_t length = _length;
  if (length >= 2 && name[0] == '"' && name[length - 1] == '"') {
    ++name;
    length -= 2;
  }
  _in.SetSourcePosition(RefString(name, length), number > INT32_MIN ? number - 1 : number);
  return true;
}

void ParamLexer::Fatal(const char *format, ...) {
  va_list args;
  va_start(args, format);
  Report(true, format, args);
  va_end(args);
}

void ParamLexer::Warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  Report(false, format, args);
  va_end(args);
}

void ParamLexer::Report(bool fatal, const char *format, va_list args) {
  // Only the first error of a parse is reported.
  if (_failed)
    return;
  char message[MessageSize];
  vsnprintf(message, sizeof(message), format, args);
  const SourcePosition position = _in.GetSourcePosition();
  if (fatal) {
    _failed = true;
    ReportConfigError(_origin, "File %s, line %d: %s", position.fileName.Data(), position.line,
                      message);
  } else {
    ReportLog("File %s, line %d: %s", position.fileName.Data(), position.line, message);
  }
}
