#include "script/eval_error.h"

#include <cstdio>
#include <cstring>

#include "core/containers/auto_array.h"

const EvalErrorName EvalErrorNames[34] = {
    {0, "OK"},
    {1, "GEN"},
    {2, "EXPO"},
    {3, "NUM"},
    {4, "VAR"},
    {5, "BAD_VAR"},
    {6, "DIV_ZERO"},
    {7, "TG90"},
    {8, "OPENB"},
    {9, "CLOSEB"},
    {10, "OPEN_BRACKETS"},
    {11, "CLOSE_BRACKETS"},
    {12, "OPEN_BRACES"},
    {13, "CLOSE_BRACES"},
    {14, "EQU"},
    {15, "SEMICOLON"},
    {16, "QUOTE"},
    {17, "SINGLE_QUOTE"},
    {18, "OPER"},
    {19, "LINE_LONG"},
    {20, "TYPE"},
    {21, "NAMESPACE"},
    {22, "DIM"},
    {23, "UNEXPECTED_CLOSEB"},
    {24, "ASSERTATION_FAILED"},
    {25, "HALT_FUNCTION"},
    {26, "FOREIGN"},
    {27, "SCOPE_NAME_DEFINED_TWICE"},
    {28, "SCOPE_NOT_FOUND"},
    {29, "INVALID_TRY_BLOCK"},
    {30, "UNHANDLED_EXCEPTION"},
    {31, "STACK OVERFLOW"},
    {32, "HANDLED"},
    {-1, ""},
};

RefString GetEvalErrorName(int32_t code) {
  for (const EvalErrorName *entry = EvalErrorNames; entry->name[0]; ++entry)
    if (entry->code == code)
      return RefString(entry->name);
  return RefString("");
}

namespace {

bool TemplateMatches(const char *format, const EvalErrorArg *args, int32_t count) {
  int32_t used = 0;
  for (const char *c = format; *c; ++c) {
    if (*c != '%')
      continue;
    ++c;
    if (*c == '%')
      continue;
    if (used >= count)
      return false;
    if (*c == 's' && args[used].isText)
      ++used;
    else if (*c == 'd' && !args[used].isText)
      ++used;
    else
      return false;
  }
  return used == count;
}

} // namespace

RefString FormatEvalErrorText(const char *format, const EvalErrorArg *args, int32_t count) {
  if (!format)
    format = "";
  bool use = TemplateMatches(format, args, count);
  AutoArray<char> out;
  auto append = [&out](const char *text, size_t n) {
    for (size_t i = 0; i < n && out.Size() < MaxEvalErrorText; ++i)
      out.Add(text[i]);
  };
  if (!use)
    append(format, strlen(format));
  else {
    int32_t used = 0;
    for (const char *c = format; *c && out.Size() < MaxEvalErrorText; ++c) {
      if (*c != '%') {
        append(c, 1);
        continue;
      }
      ++c;
      if (*c == '%')
        append(c, 1);
      else if (*c == 's') {
        const char *text = args[used++].text;
        append(text, strlen(text));
      } else {
        char number[16];
        int n = snprintf(number, sizeof number, "%d", int(args[used++].value));
        append(number, size_t(n));
      }
    }
  }
  return RefString(out.Data(), out.Size());
}
