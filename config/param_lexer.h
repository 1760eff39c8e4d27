// The lexer of configuration text: words, values (quoted or not) up to a set of terminators,
// the `#line` directive that the preprocessor writes, and the "File %s, line %d: %s" form of
// parse messages. Reads a preprocessed stream with one character of push-back. An error ends
// lexing: it is reported once (fatal for own files during start-up, a report line otherwise)
// and every later call does nothing. One lexer per parse; main thread.
#pragma once

#include <cstdint>

#include "config/config_origin.h"
#include "core/containers/auto_array.h"
#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"

class ParamLexer {
public:
  ParamLexer(QIStream &in, ConfigOrigin origin);
  ParamLexer(const ParamLexer &) = delete;
  ParamLexer &operator=(const ParamLexer &) = delete;

  // The next character (0-255), or -1 at the end of input.
  int Get() {
    if (_pushed >= 0) {
      const int c = _pushed;
      _pushed = -1;
      return c;
    }
    return _in.Get();
  }
  // Puts one character back (the end of input needs no putting back).
  void PutBack(int c) { _pushed = c; }
  // Skips white space (the C locale's isspace) and returns the first other character, taken.
  int SkipWhite();
  // Skips white space and semicolons and returns the first other character, taken.
  int SkipWhiteAndSemicolons();

  // Skips white space, then reads ASCII letters, digits and underscores; the text may be empty.
  const char *ReadWord();
  // Reads a value up to a terminator character (left unread) or the end of input: unquoted
  // values never continue on the next line and lose trailing white space; quoted values join
  // pieces written "a" \n "b" with a line feed and read "" as one quote. True when a value was
  // read (any quoted one, or a non-empty unquoted one). The text stays in Text().
  bool ReadValue(const char *terminators, bool &quoted);
  // After a number sign: understands `line N "name"` and moves the stream's source position so
  // that the next line is line N of that file. False for anything else.
  bool ReadDirective();
  // The rest of a line directive after the word "line" (number and name).
  bool ReadLineDirective();

  const char *Text() const { return _text.Data(); }
  int32_t TextLength() const { return _length; }

  // Reports "File %s, line %d: %s" (the message cut to 510 characters) as an error; lexing ends.
  void Fatal(const char *format, ...) FRAME_PRINTF(2, 3);
  // The same form as a report line; lexing goes on.
  void Warning(const char *format, ...) FRAME_PRINTF(2, 3);
  bool Failed() const { return _failed; }
  // Marks lexing as failed after an error reported elsewhere.
  void SetFailed() { _failed = true; }
  // A character as message text: the character itself, or "EOF" at the end of input.
  static const char *CharText(int c, char (&buffer)[2]);

  ConfigOrigin Origin() const { return _origin; }
  QIStream &Stream() const { return _in; }

private:
  void ClearText() { _length = 0; }
  void Append(int c) {
    if (_length + 1 >= _text.Size())
      Grow();
    _text[_length++] = char(c);
    _text[_length] = 0;
  }
  void Grow();
  // Room for count more characters and the terminator.
  void Reserve(int32_t count);
  // Appends the unread bytes up to the first one for which stops(byte) holds, which stays
  // unread (or to the end of input).
  template <class Set> void AppendRun(const Set &stops);
  // SkipWhite after the first white character.
  int SkipWhiteFast();
  void Report(bool fatal, const char *format, va_list args);

  QIStream &_in;
  ConfigOrigin _origin;
  int _pushed = -1;
  bool _failed = false;
  AutoArray<char> _text;
  int32_t _length = 0;
};
