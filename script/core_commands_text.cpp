// Text bodies of the core command set and "supportInfo", the listing of registered types and
// commands. Texts compare and convert in the C locale whatever the process locale is.
#include <cstdio>
#include <cstring>

#include "config/param_number.h"
#include "core/containers/auto_array.h"
#include "script/array_commands.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/internal/core_command_bodies.h"

namespace {

// ASCII letters only, as the C locale maps them; other bytes (UTF-8 sequences included) stay.
GameValue MapLetters(const GameValue &arg, char from, char to) {
  RefString text = arg.GetString();
  int32_t length = text.GetLength();
  if (length == 0)
    return GameValue(text);
  AutoArray<char> out;
  out.Resize(length);
  const char *in = text.Data();
  for (int32_t i = 0; i < length; ++i) {
    char c = in[i];
    out[i] = c >= from && c <= char(from + 25) ? char(c - from + to) : c;
  }
  return GameValue(RefString(out.Data(), length));
}

void AppendUtf8(AutoArray<char> &out, uint32_t code) {
  if (code < 0x80) {
    out.Add(char(code));
  } else if (code < 0x800) {
    out.Add(char(0xC0 | (code >> 6)));
    out.Add(char(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.Add(char(0xE0 | (code >> 12)));
    out.Add(char(0x80 | ((code >> 6) & 0x3F)));
    out.Add(char(0x80 | (code & 0x3F)));
  } else {
    out.Add(char(0xF0 | (code >> 18)));
    out.Add(char(0x80 | ((code >> 12) & 0x3F)));
    out.Add(char(0x80 | ((code >> 6) & 0x3F)));
    out.Add(char(0x80 | (code & 0x3F)));
  }
}

// Longest line of the supportInfo listing.
constexpr int32_t MaxSupportLine = 511;

// How the text after ":" selects: everything, one command name, or one whole line.
struct SupportFilter {
  enum Kind { All, Name, Line } kind;
  RefString text; // the name (without "*") or the line

  explicit SupportFilter(const char *filter) {
    size_t length = strlen(filter);
    if (strcmp(filter, "*") == 0)
      kind = All;
    else if (length > 0 && filter[length - 1] == '*')
      kind = Name, text = RefString(filter, int32_t(length - 1));
    else
      kind = Line, text = RefString(filter);
  }
  bool Keeps(const char *name, const char *line) const {
    switch (kind) {
    case All:
      return true;
    case Name:
      return StrCmpI(name, text) == 0;
    case Line:
      return StrCmpI(line, text) == 0;
    }
    return false;
  }
};

// Adds "prefix" + body cut to the line limit; body is what a line filter compares.
void AddSupportLine(GameArrayType &lines, const char *prefix, const char *body) {
  char line[MaxSupportLine + 1];
  snprintf(line, sizeof line, "%s%s", prefix, body);
  lines.Add(GameValue(RefString(line)));
}

void ListTypes(GameState &state, const char *filter, GameArrayType &lines) {
  for (int32_t i = 0; i < state.TypeCount(); ++i) {
    const GameTypeType *type = state.GetTypeRecord(i);
    if (filter[0] == '*' || StrCmpI(type->name, filter) == 0)
      AddSupportLine(lines, "t:", type->name);
  }
}

void ListOperators(GameState &state, const SupportFilter &filter, GameArrayType &lines) {
  AutoArray<const GameOperators *> groups;
  state.GetOperatorGroups(groups);
  char body[MaxSupportLine + 1];
  for (const GameOperators *group : groups) {
    for (const GameOperator &entry : *group) {
      const BinaryOperator *op = entry.GetOperator();
      snprintf(body, sizeof body, "%s %s %s", state.GetTypeNames(op->GetLeftType()).Data(),
               group->GetKey().Data(), state.GetTypeNames(op->GetRightType()).Data());
      if (filter.Keeps(group->GetKey(), body))
        AddSupportLine(lines, "b:", body);
    }
  }
}

void ListFunctions(GameState &state, const SupportFilter &filter, GameArrayType &lines) {
  AutoArray<const GameFunctions *> groups;
  state.GetFunctionGroups(groups);
  char body[MaxSupportLine + 1];
  for (const GameFunctions *group : groups) {
    for (const GameFunction &entry : *group) {
      snprintf(body, sizeof body, "%s %s", group->GetKey().Data(),
               state.GetTypeNames(entry.GetOperator()->GetArgType()).Data());
      if (filter.Keeps(group->GetKey(), body))
        AddSupportLine(lines, "u:", body);
    }
  }
}

void ListNulars(GameState &state, const char *filter, GameArrayType &lines) {
  AutoArray<const GameNular *> nulars;
  state.GetNulars(nulars);
  for (const GameNular *entry : nulars)
    if (filter[0] == 0 || strcmp(filter, "*") == 0 || StrCmpI(entry->GetKey(), filter) == 0)
      AddSupportLine(lines, "n:", entry->GetKey());
}

} // namespace

GameValue CmdStrEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(StrCmpI(left.GetString(), right.GetString()) == 0);
}

GameValue CmdStrNotEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(StrCmpI(left.GetString(), right.GetString()) != 0);
}

GameValue CmdStrAdd(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetString() + right.GetString());
}

GameValue CmdStr(GameState &, const GameValue &arg) { return GameValue(arg.GetText()); }

GameValue CmdTypeName(GameState &state, const GameValue &arg) {
  return GameValue(state.GetTypeNames(arg.GetType()));
}

// The number at the start of the text; 0 when there is none.
GameValue CmdParseNumber(GameState &, const GameValue &arg) {
  RefString text = arg.GetString();
  return GameValue(float(ParseCDouble(text.Data(), nullptr)));
}

GameValue CmdToUpper(GameState &, const GameValue &arg) { return MapLetters(arg, 'a', 'A'); }
GameValue CmdToLower(GameState &, const GameValue &arg) { return MapLetters(arg, 'A', 'a'); }

// Each element's number rounded (halves to even) is a character code; 0 ends the text, and codes
// no character has (negative, surrogates, beyond U+10FFFF) become U+FFFD.
GameValue CmdToString(GameState &, const GameValue &arg) {
  const GameArrayType &items = arg.GetArray();
  AutoArray<char> out;
  for (const GameValue &item : items) {
    int32_t code;
    if (!ArrayIndexFromScalar(item.GetScalar(), code))
      code = -1; // beyond any character
    if (code == 0)
      break;
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      code = 0xFFFD;
    AppendUtf8(out, uint32_t(code));
  }
  return GameValue(RefString(out.Data(), out.Size()));
}

// supportInfo mask: "" for everything, else a kind letter (t, n, u, b or *), ":", and a filter.
GameValue CmdSupportInfo(GameState &state, const GameValue &arg) {
  RefString maskText = arg.GetString();
  const char *mask = maskText.GetLength() == 0 ? "*:*" : maskText.Data();
  if (strlen(mask) < 3 || mask[1] != ':') {
    state.SetError(EvalForeign, "Bad mask format");
    return GameValue();
  }
  char kind = mask[0];
  const char *filter = mask + 2;
  GameArrayType lines;
  bool all = kind == '*';
  if (all || kind == 't')
    ListTypes(state, filter, lines);
  SupportFilter commandFilter(filter);
  if (all || kind == 'b')
    ListOperators(state, commandFilter, lines);
  if (all || kind == 'u')
    ListFunctions(state, commandFilter, lines);
  if (all || kind == 'n')
    ListNulars(state, filter, lines);
  return GameValue(lines);
}
