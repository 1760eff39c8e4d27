// The C-like preprocessor in front of configuration texts, string tables and scripts: comments,
// joined lines, `#include`, `#define` (with `#` and `##`), `#undef`, `#ifdef`/`#ifndef`/`#else`/
// `#endif`, `__FILE__` and `__LINE__`. It keeps one output line end for every source line end it
// writes through. Subclasses decide where text comes from (preproc_sources.h). One object serves
// one run on one thread and is then destroyed.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

class QIStream;
class QOStream;
class PreprocReader;
class PreprocSink;
class PreprocMacros;
class PreprocBindings;
class PreprocDefineSymb;

// The codes of `Preproc::GetError`. Codes 8 to 10 are only recorded: the run goes on and may
// still succeed.
constexpr int32_t PreprocErrorNone = 0;
// A source or included file cannot be opened ("Cannot include file %s").
constexpr int32_t PreprocErrorCannotOpen = 1;
// `#include` not followed by a double quote or "<".
constexpr int32_t PreprocErrorIncludeName = 2;
// Include nesting, macro expansion or conditionals nested beyond their bounds.
constexpr int32_t PreprocErrorTooDeep = 3;
// A `#define` parameter list not closed by ")".
constexpr int32_t PreprocErrorDefineParams = 4;
// The run wrote more than its output limit (or took that many tokens from macro bodies).
constexpr int32_t PreprocErrorTooLarge = 5;
// `#else` or `#endif` without an open conditional; also how a conditional branch ends.
constexpr int32_t PreprocErrorBranchEnd = 6;
// "#" at the start of a line without a known directive word right after it.
constexpr int32_t PreprocErrorUnknownDirective = 7;
// The input ends inside a macro call's argument list.
constexpr int32_t PreprocErrorArgumentsEnd = 8;
// A macro call with more arguments than parameters.
constexpr int32_t PreprocErrorTooManyArguments = 9;
// A macro with parameters used without "(" right after its name, or with too few arguments.
constexpr int32_t PreprocErrorTooFewArguments = 10;
// `#ifdef`, `#ifndef` or `#undef` not followed by an identifier.
constexpr int32_t PreprocErrorNotIdentifier = 11;
// A conditional's second branch not ended by `#endif`.
constexpr int32_t PreprocErrorMissingEndif = 12;

// The default output limit of a run: 128 MiB.
constexpr int64_t PreprocDefaultOutputLimit = int64_t(128) << 20;
// The output limit new preprocessors start with (a process-wide setting, main thread).
void SetPreprocOutputLimit(int64_t bytes);
int64_t GetPreprocOutputLimit();

class Preproc {
public:
  // Bounds of untrusted input: nested `#include`s below the source, macro expansions in
  // progress (bodies, and calls read inside arguments), nested taken conditionals.
  static constexpr int32_t MaxIncludeDepth = 32;
  static constexpr int32_t MaxExpansionDepth = 256;
  static constexpr int32_t MaxConditionalDepth = 256;
  // Longest token (identifier) and `#include` name, without the terminator.
  static constexpr int32_t MaxTokenLength = 127;

  Preproc();
  Preproc(const Preproc &) = delete;
  Preproc &operator=(const Preproc &) = delete;
  virtual ~Preproc();

  // Defines a macro without parameters (predefined macros); a second definition replaces the
  // first. A null value is the empty body.
  void Define(const char *name, const char *value);
  // Runs over the source named path and appends the result to out. True when the source was
  // read to its end without a failure; otherwise GetError holds the code (the innermost one).
  bool Process(QOStream &out, const char *path);
  int32_t GetError() const { return _error; }
  // For a bound that was hit (PreprocErrorTooDeep), which one ("Includes nested deeper than
  // 32"); empty otherwise.
  const char *GetFailureReason() const { return _failureReason; }

  // Bytes the run may write (output and macro arguments together) and tokens it may take from
  // macro bodies, counted together; beyond, the run fails with PreprocErrorTooLarge.
  void SetOutputLimit(int64_t bytes) { _outputLimit = bytes; }

protected:
  // Called once when a run of a source starts and once for every line end read from it.
  virtual void OnLineEnd() {}
  // Opens the source or an included file; null when it cannot (the run then fails with
  // PreprocErrorCannotOpen after "Cannot include file %s").
  virtual QIStream *OpenFile(const char *name) = 0;
  // Releases what OpenFile returned; called after a failure too.
  virtual void CloseFile(QIStream *stream) = 0;
  // Called once per run at the innermost failure, while the failing source is still open.
  virtual void OnFailure() {}

  // Writes a marker line (text ending in a line feed) into the output of the run, first a line
  // feed when the output so far does not end in one.
  void WriteMarker(const char *text, int32_t length);
  // Nested `#include`s being read (0 while reading the outermost source).
  int32_t GetIncludeDepth() const { return _includeDepth; }

private:
  bool ProcessTokens(PreprocReader &reader, PreprocSink *sink);
  int ReadChar(PreprocReader &reader);
  void GetToken(PreprocReader &reader);
  void SkipBlanks(PreprocReader &reader);
  void SkipComment(PreprocReader &reader, int32_t token, PreprocSink *sink);
  bool RunDirective(int32_t word, PreprocReader &reader);
  bool DoDefine(PreprocReader &reader);
  bool DoUndef(PreprocReader &reader);
  bool DoConditional(PreprocReader &reader, bool negate);
  bool DoInclude(PreprocReader &reader);
  bool ExpandIdentifier(PreprocReader &reader, PreprocSink &sink);
  bool ExpandMacro(PreprocReader &reader, PreprocSink &sink, PreprocDefineSymb &macro);
  int ReadArgument(PreprocReader &reader, PreprocSink &sink);

  void Write(PreprocSink *sink, const char *text, int32_t length);
  void WriteToken(PreprocSink *sink) { Write(sink, _tokenText, _tokenLength); }
  void SetError(int32_t code);
  // Ends the run: the code stays, later codes are ignored and every level unwinds.
  void Abort(int32_t code);
  // Abort with PreprocErrorTooDeep, keeping which bound was hit.
  void AbortTooDeep(const char *what, int32_t bound);
  void NoteFailure();

  QOStream *_out = nullptr;
  PreprocSink *_mainSink = nullptr;
  PreprocMacros *_macros;
  PreprocBindings *_bindings;
  int32_t _token = 0;
  int32_t _tokenLength = 0;
  char _tokenText[MaxTokenLength + 1];
  int32_t _line = 0;
  RefString _fileName;
  int32_t _error = 0;
  char _failureReason[64] = {};

  bool _aborted = false;
  bool _failureNoted = false;
  int32_t _runDepth = 0;
  int32_t _includeDepth = 0;
  int32_t _expansionDepth = 0;
  int32_t _conditionalDepth = 0;
  int64_t _work = 0;
  int64_t _outputLimit;
};
