#include "config/param_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/config_hooks.h"
#include "config/evaluator.h"
#include "config/param_arena.h"
#include "config/param_bin.h"
#include "config/param_class.h"
#include "config/param_class_owner.h"
#include "config/param_file.h"
#include "config/param_lexer.h"
#include "config/param_name_table.h"
#include "config/param_number.h"
#include "config/param_value.h"
#include "config/preproc/preprocess_options.h"
#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

bool IsWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// How much of a class path a message keeps at each end when the path is longer than both.
constexpr int32_t ContextEndLength = 150;

// The class path of a member ("t.cpp/Cfg/Car.speed", or ending in "/" without a member). A path
// too long for a message is shortened in the middle at whole names ("t.cpp/C0/C1/.../C254/C255"),
// so the reason that follows it is never cut.
RefString ShortContext(const ParamClass &holder, const char *member) {
  AutoArray<const ParamClass *> chain;
  int32_t total = 0;
  for (const ParamClass *c = &holder; c != nullptr; c = c->ParentClass()) {
    chain.Add(c);
    total += int32_t(strlen(c->GetName().Data())) + 1;
  }
  if (total <= 2 * ContextEndLength)
    return ParamClass::GetContext(&holder, member);
  // Names from the outermost (the file) inwards: as many as fit at the front, then at the back.
  const int32_t count = chain.Size();
  int32_t front = 0;
  int32_t frontLength = 0;
  while (front < count) {
    const int32_t length = int32_t(strlen(chain[count - 1 - front]->GetName().Data())) + 1;
    if (front > 0 && frontLength + length > ContextEndLength)
      break;
    frontLength += length;
    ++front;
  }
  int32_t back = 0;
  int32_t backLength = 0;
  while (front + back < count) {
    const int32_t length = int32_t(strlen(chain[back]->GetName().Data())) + 1;
    if (back > 0 && backLength + length > ContextEndLength)
      break;
    backLength += length;
    ++back;
  }
  RefString text;
  for (int32_t i = count - 1; i >= count - front; --i)
    text = text + RefString(chain[i]->GetName().Data()) + RefString("/");
  if (front + back < count)
    text = text + RefString(".../");
  for (int32_t i = back - 1; i >= 0; --i)
    text = text + RefString(chain[i]->GetName().Data()) + RefString(i > 0 ? "/" : "");
  return member != nullptr ? text + RefString(".") + RefString(member) : text + RefString("/");
}

// Capacity down to the count; nested arrays keep theirs (they offer no way to shrink).
void CompactItems(ParamArray &items) { items.Compact(); }
void CompactItems(ParamArrayValueArray &items) { (void)items; }

// The names of a class's entries while its body is read, for the duplicate test of large
// classes (a scan per member would make reading a class quadratic in its size).
class MemberNames {
public:
  // Classes up to this size are scanned.
  static constexpr int32_t ScanLimit = 16;

  bool Contains(const ParamClass &holder, const char *name) {
    _hashedName = nullptr;
    if (holder.LocalEntryCount() <= ScanLimit)
      return holder.IndexOf(name) >= 0;
    if (_names.ItemCount() == 0)
      AddAll(holder);
    // The hash serves the Added that follows for the same name.
    _hash = ItemTraits::HashKey(name);
    _hashedName = name;
    return _names.FindHashed(name, _hash) != nullptr;
  }
  // After the entry of that name was appended to the holder.
  void Added(const ParamClass &holder, const char *name) {
    if (holder.LocalEntryCount() <= ScanLimit)
      return;
    // The class has just outgrown the scan: every name so far enters the table, this one too.
    if (_names.ItemCount() == 0) {
      AddAll(holder);
      return;
    }
    Item item;
    item.name = name;
    if (name == _hashedName) {
      item.hash = _hash;
      _names.AddAbsent(item, _hash);
    } else {
      item.hash = ItemTraits::HashKey(name);
      _names.Add(item);
    }
  }

private:
  struct Item {
    // The entry's own name text, which lives as long as the entry, and its hash.
    const char *name = "";
    uint32_t hash = 0;
    const char *GetKey() const { return name; }
  };
  // Only looked up, never walked: short chains; names compared only on equal hashes.
  struct ItemTraits : MapClassTraits<Item> {
    static constexpr int32_t ItemsPerBucket = 2;
    static uint32_t StoredHash(const Item &item) { return item.hash; }
  };
  void AddAll(const ParamClass &holder) {
    for (int32_t i = 0; i < holder.LocalEntryCount(); ++i) {
      Item item;
      item.name = holder.LocalEntry(i)->GetName().Data();
      item.hash = ItemTraits::HashKey(item.name);
      _names.Add(item);
    }
  }

  MapStringToClass<Item, AutoArray<Item>, ItemTraits> _names;
  const char *_hashedName = nullptr;
  uint32_t _hash = 0;
};

// Reads the class bodies of one file; every error is reported once and answered with 2 or 3.
class ParamTextParser {
public:
  // Entries learn the file (values) or the source (classes) as they are added.
  ParamTextParser(ParamFile &file, QIStream &in, ConfigOrigin origin, IParamClassSource *source)
      : _file(file), _lex(in, origin), _source(source) {}

  int32_t ParseClassBody(ParamClass &holder);
  ParamLexer &Lexer() { return _lex; }

private:
  // The entry of a member after its name (classes are handled by the caller).
  int32_t ParseValueMember(ParamClass &holder, const SharedString &name, ParamEntry *&entry);
  int32_t ParseArrayMember(ParamClass &holder, const SharedString &name, ParamEntry *&entry);
  int32_t ParseClassMember(ParamClass &holder, ParamEntry *&entry);
  int32_t ParseDeleteMember(ParamClass &holder, ParamEntry *&entry);
  int32_t ParseEnum(ParamClass &holder);
  int32_t ParseExec(ParamClass &holder);
  template <class Items> int32_t ParseArray(Items &items);
  template <class Items> void AddItem(Items &items, bool expression, bool quoted);
  int32_t AddMember(ParamClass &holder, ParamEntry *entry, MemberNames &names);
  // The lexer's text, or for "__EVAL" the evaluated rest (kept in evaluated).
  const char *EvaluatedText(RefString &evaluated) const;
  int32_t Fail(const char *format, ...) FRAME_PRINTF(2, 3);

  static RefString Context(const ParamClass &holder, const char *member = nullptr) {
    return ShortContext(holder, member);
  }

  // Classes inside classes, and arrays inside arrays, nest at most this deep (the parse
  // recurses once per level).
  static constexpr int32_t MaxNesting = 256;

  ParamFile &_file;
  ParamLexer _lex;
  IParamClassSource *_source;
  // Member names; a name taken from it is used only until the next member is read (a class's
  // own name never after its body).
  ParamNameTable _names;
  int32_t _classDepth = 0;
  int32_t _arrayDepth = 0;
};

int32_t ParamTextParser::Fail(const char *format, ...) {
  char message[511];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  _lex.Fatal("%s", message);
  return ParamParseBadFormat;
}

int32_t ParamTextParser::ParseClassBody(ParamClass &holder) {
  char shown[2];
  MemberNames names;
  for (;;) {
    if (_lex.Failed())
      return ParamParseBadFormat;
    int c = _lex.SkipWhite();
    if (_lex.Stream().fail()) {
      Fail("%s: File read error", Context(holder).Data());
      return ParamParseReadError;
    }
    if (c < 0) {
      if (&holder == &_file)
        return ParamParseOk;
      return Fail("%s: Missing '}'", Context(holder).Data());
    }
    if (c == '#') {
      if (!_lex.ReadDirective()) {
        if (!_lex.Failed())
          Fail("%s: Wrong # directive", Context(holder).Data());
        return ParamParseBadFormat;
      }
      continue;
    }
    if (c == '}') {
      _lex.PutBack(_lex.SkipWhiteAndSemicolons());
      holder.Compact();
      holder.ResolveAccessMode();
      return ParamParseOk;
    }
    _lex.PutBack(c);
    const char *word = _lex.ReadWord();
    const int32_t length = _lex.TextLength();
    ParamEntry *entry = nullptr;
    int32_t result;
    if (length == 5 && memcmp(word, "class", 5) == 0) {
      result = ParseClassMember(holder, entry);
    } else if (length == 6 && memcmp(word, "delete", 6) == 0) {
      result = ParseDeleteMember(holder, entry);
    } else if (length == 4 && memcmp(word, "enum", 4) == 0) {
      result = ParseEnum(holder);
    } else if (length == 6 && memcmp(word, "__EXEC", 6) == 0) {
      result = ParseExec(holder);
    } else {
      const SharedString &name = _names.Intern(word, length);
      c = _lex.Get();
      if (c == '[') {
        result = ParseArrayMember(holder, name, entry);
      } else {
        if (IsWhite(c))
          c = _lex.SkipWhite();
        if (c == '=') {
          result = ParseValueMember(holder, name, entry);
        } else {
          // The rest of the line shows where the parse stopped.
          char context[256];
          int32_t length = 0;
          for (int next = _lex.Get(); next >= 0 && next != '\n' && next != '\r'; next = _lex.Get())
            if (length < int32_t(sizeof(context)) - 1)
              context[length++] = char(next);
          context[length] = 0;
          ReportLog("Error context %s", context);
          result = Fail("'%s': '%s' encountered instead of '='", Context(holder, name).Data(),
                        ParamLexer::CharText(c, shown));
        }
      }
    }
    if (result != ParamParseOk) {
      delete entry;
      return result;
    }
    if (entry != nullptr) {
      result = AddMember(holder, entry, names);
      if (result != ParamParseOk)
        return result;
    }
  }
}

int32_t ParamTextParser::AddMember(ParamClass &holder, ParamEntry *entry, MemberNames &names) {
  const char *name = entry->GetName().Data();
  if (names.Contains(holder, name)) {
    Fail("%s: Member already defined.", Context(holder, name).Data());
    delete entry;
    return ParamParseBadFormat;
  }
  // Only the exact name "access" sets the class's level.
  if (name[0] == 'a' && strcmp(name, "access") == 0) {
    entry->SetFile(&_file);
    holder.SetAccessMode(entry->GetInteger());
  }
  if (entry->IsClass())
    entry->SetSource(_source, false);
  else
    entry->SetFile(&_file);
  holder.AddEntry(entry);
  names.Added(holder, name);
  return ParamParseOk;
}

int32_t ParamTextParser::ParseClassMember(ParamClass &holder, ParamEntry *&entry) {
  char shown[2];
  const char *word = _lex.ReadWord();
  const SharedString &name = _names.Intern(word, _lex.TextLength());
  int c = _lex.SkipWhite();
  if (c == ';') {
    auto *declaration = new ParamClassDecl(name);
    declaration->SetParent(&holder);
    entry = declaration;
    return ParamParseOk;
  }
  auto *created = new ParamClass(name);
  created->SetParent(&holder);
  entry = created;
  if (c == ':') {
    const RefString baseName(_lex.ReadWord());
    // The new class is not in its parent yet, so "class Tank: Tank" finds an outer Tank.
    const ParamEntryRef base = holder.FindEntry(baseName, true, true);
    if (base.IsNull())
      return Fail("%s: Undefined base class '%s'", Context(holder, name).Data(), baseName.Data());
    if (!base->IsClass() || base->GetClassInterface() == nullptr)
      return Fail("%s: '%s' is not class", Context(holder, name).Data(), baseName.Data());
    created->SetBase(base->GetClassInterface());
    c = _lex.Get();
  }
  if (IsWhite(c))
    c = _lex.SkipWhite();
  if (c != '{')
    return Fail("%s: '%s' encountered instead of '{'", Context(holder, name).Data(),
                ParamLexer::CharText(c, shown));
  if (_classDepth >= MaxNesting)
    return Fail("%s: Classes nested deeper than %d", Context(holder, name).Data(), MaxNesting);
  ++_classDepth;
  const int32_t result = ParseClassBody(*created);
  --_classDepth;
  return result;
}

int32_t ParamTextParser::ParseDeleteMember(ParamClass &holder, ParamEntry *&entry) {
  char shown[2];
  const char *word = _lex.ReadWord();
  const SharedString &name = _names.Intern(word, _lex.TextLength());
  const int c = _lex.SkipWhite();
  if (c != ';')
    return Fail("%s: '%s' encountered instead of ';'", Context(holder, name).Data(),
                ParamLexer::CharText(c, shown));
  auto *marker = new ParamClassDelete(name);
  marker->SetParent(&holder);
  entry = marker;
  return ParamParseOk;
}

const char *ParamTextParser::EvaluatedText(RefString &evaluated) const {
  const char *text = _lex.Text();
  if (text[0] != '_' || strncmp(text, "__EVAL", 6) != 0)
    return text;
  if (Evaluator *evaluator = _file.GetEvaluator())
    evaluated = evaluator->EvaluateString(text + 6);
  return evaluated.Data();
}

int32_t ParamTextParser::ParseValueMember(ParamClass &holder, const SharedString &name,
                                          ParamEntry *&entry) {
  char shown[2];
  int c = _lex.SkipWhite();
  const bool expression = c == '@';
  if (!expression)
    _lex.PutBack(c);
  bool quoted;
  _lex.ReadValue(";}\n\r", quoted);
  if (_lex.Failed())
    return ParamParseBadFormat;
  if (expression) {
    auto *value = new ParamValueExpression(name);
    value->SetValue(_lex.Text());
    entry = value;
  } else if (quoted) {
    auto *value = new ParamValueText(name);
    value->SetValue(_lex.Text());
    entry = value;
  } else {
    RefString evaluated;
    const char *text = EvaluatedText(evaluated);
    int32_t intValue;
    float floatValue;
    switch (ClassifyParamNumber(text, intValue, floatValue)) {
    case ParamNumberKind::Int: {
      auto *value = new ParamValueInt(name);
      value->SetValue(intValue);
      entry = value;
      break;
    }
    case ParamNumberKind::Float: {
      auto *value = new ParamValueFloat(name);
      value->SetValue(floatValue);
      entry = value;
      break;
    }
    default: {
      auto *value = new ParamValueText(name);
      value->SetValue(text);
      entry = value;
      break;
    }
    }
  }
  c = _lex.Get();
  switch (c) {
  case ';':
    break;
  case '}':
    _lex.PutBack(c);
    _lex.Warning("'%s': Missing ';' prior '}'", Context(holder, name).Data());
    break;
  case '\n':
  case '\r':
    _lex.Warning("'%s': Missing ';' at the end of line", Context(holder, name).Data());
    break;
  default:
    if (!quoted)
      return Fail("'%s': '%s' encountered instead of ';'", Context(holder, name).Data(),
                  ParamLexer::CharText(c, shown));
    _lex.PutBack(c);
    _lex.Warning("'%s': Missing ';' at the end of line", Context(holder, name).Data());
    break;
  }
  return ParamParseOk;
}

int32_t ParamTextParser::ParseArrayMember(ParamClass &holder, const SharedString &name,
                                          ParamEntry *&entry) {
  char shown[2];
  auto *array = new ParamArray(name);
  entry = array;
  int c = _lex.SkipWhite();
  if (c != ']')
    return Fail("Config: %s: '%s' encountered instead of ']'", Context(holder, name).Data(),
                ParamLexer::CharText(c, shown));
  c = _lex.SkipWhite();
  if (c != '=')
    return Fail("Config: %s: '%s' encountered instead of '='", Context(holder, name).Data(),
                ParamLexer::CharText(c, shown));
  const int32_t result = ParseArray(*array);
  if (result != ParamParseOk)
    return result;
  c = _lex.SkipWhite();
  if (c != ';')
    return Fail("%s: '%s' encountered instead of ';'", Context(holder, name).Data(),
                ParamLexer::CharText(c, shown));
  return ParamParseOk;
}

template <class Items> void ParamTextParser::AddItem(Items &items, bool expression, bool quoted) {
  if (expression) {
    items.AddExpressionValue(_lex.Text());
    return;
  }
  if (quoted) {
    items.AddValue(_lex.Text());
    return;
  }
  RefString evaluated;
  const char *text = EvaluatedText(evaluated);
  int32_t intValue;
  float floatValue;
  switch (ClassifyParamNumber(text, intValue, floatValue)) {
  case ParamNumberKind::Int:
    items.AddValue(intValue);
    break;
  case ParamNumberKind::Float:
    items.AddValue(floatValue);
    break;
  default:
    items.AddValue(text);
    break;
  }
}

template <class Items> int32_t ParamTextParser::ParseArray(Items &items) {
  char shown[2];
  int c = _lex.SkipWhite();
  if (c != '{')
    return Fail("Config: '%s' encountered instead of '{'", ParamLexer::CharText(c, shown));
  for (;;) {
    c = _lex.SkipWhite();
    if (c < 0)
      return Fail("EOF encountered.");
    if (c == '#') {
      if (!_lex.ReadDirective()) {
        if (!_lex.Failed())
          Fail("Config: Wrong # directive");
        return ParamParseBadFormat;
      }
      continue;
    }
    if (c == '{') {
      if (_arrayDepth >= MaxNesting)
        return Fail("Config: Arrays nested deeper than %d", MaxNesting);
      ParamArrayValueArray *nested = items.AddArrayValue();
      _lex.PutBack(c);
      ++_arrayDepth;
      const int32_t result = ParseArray(*nested);
      --_arrayDepth;
      if (result != ParamParseOk)
        return result;
      c = _lex.SkipWhite();
    } else {
      const bool expression = c == '@';
      if (!expression)
        _lex.PutBack(c);
      bool quoted;
      _lex.ReadValue(",;}", quoted);
      if (_lex.Failed())
        return ParamParseBadFormat;
      c = _lex.Get();
      // A closing brace after an empty value adds nothing: "{}" and a trailing comma.
      if (c != '}' || quoted || expression || _lex.TextLength() > 0)
        AddItem(items, expression, quoted);
    }
    switch (c) {
    case ',':
      continue;
    case ';':
      _lex.Warning("Config: ';' used as a separator in the array");
      continue;
    case '}':
      _lex.PutBack(_lex.SkipWhite());
      CompactItems(items);
      return ParamParseOk;
    case -1:
      return Fail("EOF encountered.");
    default:
      return Fail("Config: '%s' encountered instead of ','", ParamLexer::CharText(c, shown));
    }
  }
}

int32_t ParamTextParser::ParseEnum(ParamClass &holder) {
  char shown[2];
  _lex.ReadWord();
  int c = _lex.SkipWhite();
  if (c != '{')
    return Fail("%s: '%s' encountered instead of '{'", Context(holder).Data(),
                ParamLexer::CharText(c, shown));
  Evaluator *evaluator = _file.GetEvaluator();
  int64_t counter = 0;
  for (;;) {
    const RefString item(_lex.ReadWord());
    c = _lex.SkipWhite();
    if (c == '=') {
      bool quoted;
      _lex.ReadValue(",}", quoted);
      if (_lex.Failed())
        return ParamParseBadFormat;
      counter = evaluator ? RoundParamFloat(evaluator->EvaluateFloatInScope(_lex.Text())) : 0;
      c = _lex.Get();
    }
    if (evaluator != nullptr && item.GetLength() > 0)
      evaluator->SetVariable(item, float(counter), true, true);
    if (c != ',')
      break;
    ++counter;
  }
  if (c != '}')
    return Fail("%s: '%s' encountered instead of '}'", Context(holder).Data(),
                ParamLexer::CharText(c, shown));
  _lex.PutBack(_lex.SkipWhiteAndSemicolons());
  return ParamParseOk;
}

int32_t ParamTextParser::ParseExec(ParamClass &holder) {
  char shown[2];
  int c = _lex.SkipWhite();
  if (c != '(')
    return Fail("%s: '%s' encountered instead of '('", Context(holder).Data(),
                ParamLexer::CharText(c, shown));
  bool quoted;
  _lex.ReadValue(")", quoted);
  if (_lex.Failed())
    return ParamParseBadFormat;
  const RefString statement(_lex.Text());
  c = _lex.Get();
  if (c != ')')
    return Fail("%s: '%s' encountered instead of ')'", Context(holder).Data(),
                ParamLexer::CharText(c, shown));
  _lex.PutBack(_lex.SkipWhiteAndSemicolons());
  if (Evaluator *evaluator = _file.GetEvaluator())
    evaluator->Execute(statement);
  return ParamParseOk;
}

// Runs the preprocessor hook over a file or a bank entry; false when it failed.
bool Preprocess(QOStrStream &out, QFBank *bank, const char *name, ConfigOrigin origin) {
  PreprocessOptions options;
  options.lineMarkers = true;
  options.origin = origin;
  return bank ? PreprocessorHook->Preprocess(out, *bank, name, &options)
              : PreprocessorHook->Preprocess(out, name, &options);
}

int32_t ParsePreprocessed(ParamFile &file, QOStrStream &out, const char *fileName,
                          const ParamParseOptions &options) {
  auto *text = new QIStrStream();
  text->InitFrom(out);
  QIPreprocessedStream in(text);
  // Text without markers (a hook that copies files unchanged) still reports the file's name.
  in.SetSourcePosition(RefString(fileName), 1);
  const int32_t result = ParamFileParseStream(file, in, options);
  file.SetName(fileName);
  if (in.GetError() != 0)
    return in.GetError();
  return result;
}

int32_t ParseText(ParamFile &file, QFBank *bank, const char *fileName,
                  const ParamParseOptions &options) {
  if (fileName == nullptr)
    fileName = "";
  file.SetName(fileName);
  if (bank ? !bank->FileExists(fileName) : !FileExists(fileName))
    return ParamParseOk;
  QOStrStream out;
  if (!Preprocess(out, bank, fileName, options.origin))
    return ParamParseBadFormat;
  return ParsePreprocessed(file, out, fileName, options);
}

} // namespace

int32_t ParamFileParseStream(ParamFile &file, QIStream &in, const ParamParseOptions &options) {
  // Messages name the file while it is read.
  const SharedString name = file.GetName();
  file.Clear();
  file.SetName(name.Data());
  file.SetEvaluator(EvaluatorHook->CreateEvaluator(options.parentVars, options.globals, true));
  Evaluator *evaluator = file.GetEvaluator();
  const ParamArenaScope arena;
  // Classes read from text are never unloaded.
  Ref<IParamClassSource> source = options.source;
  if (source && source->CanUnload())
    source = new ParamClassOwnerIndirectNoUnload(source);
  ParamTextParser parser(file, in, options.origin, source);
  if (evaluator)
    evaluator->BeginContext();
  int32_t result = parser.ParseClassBody(file);
  if (evaluator)
    evaluator->EndContext();
  if (in.fail() && result == ParamParseOk)
    result = ParamParseReadError;
  if (result == ParamParseOk && parser.Lexer().Get() >= 0) {
    ReportConfigError(options.origin, "Config %s: some input after EndOfFile.", name.Data());
    result = ParamParseBadFormat;
  }
  if (result != ParamParseOk) {
    // No half-built tree is ever used.
    file.Clear();
    file.SetName(name.Data());
    return result;
  }
  file.SetSource(source, false);
  return ParamParseOk;
}

int32_t ParamFileParse(ParamFile &file, const char *fileName, const ParamParseOptions &options) {
  return ParseText(file, nullptr, fileName, options);
}

bool ParamFileParseBinOrTxt(ParamFile &file, const char *fileName,
                            const ParamParseOptions &options) {
  int32_t result = ParamFileParseBin(file, fileName, options);
  if (result == ParamParseNotBinary)
    result = ParamFileParse(file, fileName, options);
  return result == ParamParseOk;
}

int32_t ParamFileParseFromBank(ParamFile &file, QFBank &bank, const char *entryName,
                               const ParamParseOptions &options) {
  ParamParseOptions bankOptions = options;
  const Ref<IParamClassSource> owner = new ParamClassOwnerNoUnload();
  bankOptions.source = owner;
  return ParseText(file, &bank, entryName, bankOptions);
}

bool ParamFileParseBinOrTxtFromBank(ParamFile &file, QFBank &bank, const char *entryName,
                                    const ParamParseOptions &options) {
  int32_t result = ParamFileParseBin(file, bank, entryName, options);
  if (result == ParamParseNotBinary)
    result = ParamFileParseFromBank(file, bank, entryName, options);
  return result == ParamParseOk;
}

int32_t ParamFileParseWordList(ParamFile &file, const char *fileName,
                               const ParamParseOptions &options) {
  if (fileName == nullptr)
    fileName = "";
  file.SetName(fileName);
  if (!FileExists(fileName))
    return ParamParseOk;
  QOStrStream out;
  if (!Preprocess(out, nullptr, fileName, options.origin))
    return ParamParseBadFormat;
  auto *text = new QIStrStream();
  text->InitFrom(out);
  QIPreprocessedStream in(text);
  in.SetSourcePosition(RefString(fileName), 1);
  file.SetEvaluator(EvaluatorHook->CreateEvaluator(options.parentVars, options.globals, true));
  ParamLexer lex(in, options.origin);
  const ParamArenaScope arena;
  int32_t number = 1;
  for (;;) {
    const int c = lex.SkipWhite();
    if (c < 0 || in.fail())
      break;
    lex.PutBack(c);
    bool quoted;
    lex.ReadValue(" \t\r\n", quoted);
    if (lex.Failed())
      break;
    // The preprocessor's line markers are no words.
    if (!quoted && strcmp(lex.Text(), "#line") == 0 && lex.ReadLineDirective())
      continue;
    if (lex.Failed())
      break;
    // The terminator after the word; a quoted word may be followed by the next word at once.
    const int after = lex.Get();
    if (!IsWhite(after))
      lex.PutBack(after);
    char name[16];
    snprintf(name, sizeof(name), "Line%d", number++);
    if (file.IndexOf(name) >= 0) {
      lex.Fatal("%s: Member already defined.", ParamClass::GetContext(&file, name).Data());
      break;
    }
    auto *value = new ParamValueText(name);
    value->SetValue(lex.Text());
    file.AddEntry(value);
  }
  if (lex.Failed()) {
    file.Clear();
    file.SetName(fileName);
    return ParamParseBadFormat;
  }
  file.Compact();
  file.SetFile(&file);
  const Ref<IParamClassSource> owner = new ParamClassOwnerNoUnload();
  file.SetSource(owner, true);
  return in.GetError();
}
