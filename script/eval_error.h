// Script error codes, their name table and the checked formatting of error messages. The table
// is constant data; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

// Error codes of script evaluation; the message key is "STR_EVAL_" + the code's name.
enum EvalError : int32_t {
  EvalOK = 0,
  EvalGen = 1,
  EvalExpo = 2,
  EvalNum = 3,
  EvalVar = 4,
  EvalBadVar = 5,
  EvalDivZero = 6,
  EvalTg90 = 7,
  EvalOpenB = 8,
  EvalCloseB = 9,
  EvalOpenBrackets = 10,
  EvalCloseBrackets = 11,
  EvalOpenBraces = 12,
  EvalCloseBraces = 13,
  EvalEqu = 14,
  EvalSemicolon = 15,
  EvalQuote = 16,
  EvalSingleQuote = 17,
  EvalOper = 18,
  EvalLineLong = 19,
  EvalType = 20,
  EvalNamespace = 21,
  EvalDim = 22,
  EvalUnexpectedCloseB = 23,
  EvalAssertationFailed = 24,
  EvalHaltFunction = 25,
  EvalForeign = 26,
  EvalScopeNameDefinedTwice = 27,
  EvalScopeNotFound = 28,
  EvalInvalidTryBlock = 29,
  EvalUnhandledException = 30,
  EvalStackOverflow = 31,
  EvalHandled = 32,
};

struct EvalErrorName {
  int32_t code;
  const char *name;
};

// 33 codes in ascending order, then the terminator {-1, ""}.
extern const EvalErrorName EvalErrorNames[34];

// The code's name; "" when the code is not in the table.
RefString GetEvalErrorName(int32_t code);

// One message argument: a text (for "%s") or an integer (for "%d").
struct EvalErrorArg {
  EvalErrorArg(const char *text) : text(text ? text : ""), isText(true) {}
  EvalErrorArg(const RefString &text) : text(text.Data()), isText(true) {}
  EvalErrorArg(int32_t value) : value(value), isText(false) {}

  const char *text = nullptr;
  int32_t value = 0;
  bool isText;
};

// Longest error text kept.
constexpr int32_t MaxEvalErrorText = 1022;

// Fills the message template with args. The template comes from data (string tables a mission
// may override), so it is used only when its conversions are exactly "%s" for a text argument,
// "%d" for an integer argument, in order and in number, plus "%%"; otherwise the template text
// itself is the message. Cut to MaxEvalErrorText characters.
RefString FormatEvalErrorText(const char *format, const EvalErrorArg *args, int32_t count);
