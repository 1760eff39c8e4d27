#include "config/stringtable/stringtable_files.h"

#include <cstring>

#include "config/config_hooks.h"
#include "config/preproc/preprocess_options.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/qf_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constinit StringtableXMLParserFunctions TheXMLParserFunctions;

constexpr uint32_t BinarizedMagic = 0x584D4C42; // "BLMX"
constexpr int MaxCsvField = 4095;

// The name with its extension (from the last '.') replaced; false when there is no '.' or the
// result does not fit.
bool ReplaceExtension(const char *name, const char *extension, char *out, size_t capacity) {
  const char *dot = strrchr(name, '.');
  if (!dot)
    return false;
  size_t base = size_t(dot - name);
  if (base + strlen(extension) + 1 > capacity)
    return false;
  memcpy(out, name, base);
  strcpy(out + base, extension);
  return true;
}

bool HasCsvExtension(const char *name) {
  const char *dot = strrchr(name, '.');
  return dot && StrCmpI(dot, ".csv") == 0;
}

// ---- Binarized form: every count and offset is checked against the bytes left.

class BinReader {
public:
  explicit BinReader(QIStream &in) : _in(in), _size(in.GetDataSize()) {}

  int32_t Left() const { return _size - _in.TellG(); }
  bool ReadInt(int32_t &value) {
    uint8_t bytes[4];
    if (Left() < 4 || _in.Read(bytes, 4) != 4)
      return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
  }
  // A count of items of at least minItemSize bytes each that the rest of the file can hold.
  bool ReadCount(int32_t &count, int32_t minItemSize) {
    return ReadInt(count) && count >= 0 && count <= Left() / minItemSize;
  }
  bool ReadString(RefString &text) {
    AutoArray<char, MemAllocLocal<char, 256>> chars;
    for (;;) {
      int c = _in.Get();
      if (c < 0)
        return false;
      chars.Add(char(c));
      if (c == 0)
        break;
    }
    text = chars.Data();
    return true;
  }
  bool ReadStrings(AutoArray<RefString> &strings) {
    int32_t count = 0;
    if (!ReadCount(count, 1))
      return false;
    strings.Realloc(count);
    for (int32_t i = 0; i < count; ++i)
      if (!ReadString(strings[strings.Append()]))
        return false;
    return true;
  }
  bool Seek(int32_t pos) {
    if (pos < 0 || pos >= _size)
      return false;
    _in.SeekG(pos);
    return _in.TellG() == pos;
  }

private:
  QIStream &_in;
  int32_t _size;
};

void LoadBinarized(QIStream &in, StringtableContext &context) {
  BinReader reader(in);
  int32_t magic = 0;
  if (!reader.ReadInt(magic) || uint32_t(magic) != BinarizedMagic) {
    ReportLog("Invalid file type of binarized XML.");
    return;
  }
  AutoArray<RefString> languages;
  int32_t offsetCount = 0;
  bool languagesRead = reader.ReadStrings(languages);
  if (!languagesRead || !reader.ReadCount(offsetCount, 4) || offsetCount != languages.Size()) {
    ReportLog("Error in binarized stringtable: mismatch of number of languages and offsets.");
    return;
  }
  AutoArray<int32_t> offsets;
  offsets.Resize(offsetCount);
  for (int32_t i = 0; i < offsetCount; ++i) {
    if (!reader.ReadInt(offsets[i])) {
      ReportLog("Error in binarized stringtable: mismatch of number of languages and offsets.");
      return;
    }
  }
  int32_t language = -1;
  for (int32_t i = 0; i < languages.Size() && language < 0; ++i)
    if (StrCmpI(languages[i].Data(), CurrentLanguage.Data()) == 0)
      language = i;
  if (language < 0) {
    ReportLog("Cannot find requested language \"%s\" in binarized stringtable.",
              CurrentLanguage.Data());
    return;
  }
  AutoArray<RefString> keys, texts;
  if (!reader.ReadStrings(keys) || !reader.Seek(offsets[language]) || !reader.ReadStrings(texts) ||
      texts.Size() != keys.Size()) {
    ReportLog("Error in binarized stringtable: mismatch of number of keys and translations.");
    return;
  }
  for (int32_t i = 0; i < keys.Size(); ++i)
    AddStringtableItem(context, keys[i].Data(), texts[i]);
}

// ---- CSV form, read from the preprocessed text.

class CsvReader {
public:
  explicit CsvReader(QIStream &in) : _in(in) {}

  bool AtEnd() {
    int c = _in.Get();
    if (c < 0)
      return true;
    Back();
    return false;
  }
  // Reads one field (at most 4095 characters kept); consumes the comma after it but not a line
  // end. Returns whether a comma followed.
  bool ReadField(RefString &field) {
    AutoArray<char, MemAllocLocal<char, 256>> text;
    int c = _in.Get();
    while (c >= 0 && c <= 0x20 && c != '\r' && c != '\n')
      c = _in.Get();
    auto add = [&text](int ch) {
      if (text.Size() < MaxCsvField)
        text.Add(char(ch));
    };
    if (c == '"') {
      for (c = _in.Get(); c >= 0; c = _in.Get()) {
        if (c == '"') {
          c = _in.Get();
          if (c != '"')
            break;
        }
        add(c);
      }
      // Whatever follows the closing quote up to the comma or line end is dropped.
      while (c >= 0 && c != ',' && c != '\r' && c != '\n')
        c = _in.Get();
    } else {
      while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
        add(c);
        c = _in.Get();
      }
    }
    text.Add('\0');
    field = text.Data();
    if (c == ',')
      return true;
    if (c >= 0)
      Back();
    return false;
  }
  // Skips the rest of the row and its line end.
  void NextRow() {
    int c = _in.Get();
    while (c >= 0 && c != '\n')
      c = _in.Get();
  }

private:
  void Back() { _in.SeekG(_in.TellG() - 1); }
  QIStream &_in;
};

void LoadCsv(QIStream &in, StringtableContext &context) {
  CsvReader reader(in);
  RefString field;
  for (;;) {
    if (reader.AtEnd())
      return;
    reader.ReadField(field);
    if (StrCmpI(field.Data(), "LANGUAGE") == 0)
      break;
    reader.NextRow();
  }
  int column = -1;
  for (int i = 0;; ++i) {
    bool more = reader.ReadField(field);
    if (field.IsNull())
      break;
    if (column < 0 && StrCmpI(field.Data(), CurrentLanguage.Data()) == 0)
      column = i;
    if (!more)
      break;
  }
  reader.NextRow();
  if (column < 0) {
    ReportLog("Unsupported language %s in stringtable", CurrentLanguage.Data());
    column = 0;
  }
  RefString key, text;
  while (!reader.AtEnd()) {
    reader.ReadField(key);
    if (key.NotNull() && StrCmpI(key.Data(), "COMMENT") != 0) {
      for (int i = 0; i < column; ++i)
        reader.ReadField(text);
      reader.ReadField(text);
      AddStringtableItem(context, key.Data(), text);
    }
    reader.NextRow();
  }
}

bool LoadPreprocessedCsv(const char *contextName, QOStrStream &out, float priority, bool clear) {
  QIStrStream in;
  in.InitFrom(out);
  LoadStringtableStream(contextName, in, priority, clear, StringtableCSV);
  return true;
}

} // namespace

StringtableExtParserFunctions *StringtableExtParserHook = &TheXMLParserFunctions;

bool StringtableXMLParserFunctions::OpenXML(const char *fileName, QIFStreamB &in) {
  char candidate[2048];
  if (HasCsvExtension(fileName)) {
    if (!ReplaceExtension(fileName, ".xml", candidate, sizeof(candidate)))
      return false;
  } else {
    if (strlen(fileName) >= sizeof(candidate))
      return false;
    strcpy(candidate, fileName);
  }
  if (!FileExists(candidate))
    return false;
  in.Open(candidate);
  return !in.fail();
}

bool StringtableXMLParserFunctions::OpenXML(QFBank &bank, const char *fileName, QIFStreamB &in) {
  char candidate[2048];
  if (!HasCsvExtension(fileName) ||
      !ReplaceExtension(fileName, ".xml", candidate, sizeof(candidate)))
    return false;
  if (!bank.FileExists(candidate))
    return false;
  in.OpenBankEntry(&bank, candidate);
  return !in.fail();
}

bool StringtableXMLParserFunctions::Parse(QIStream &in, StringtableContext &context,
                                          const char *language) {
  StringtableParser parser(context, language);
  parser.Parse(in);
  return parser.GetWorstRank() == 4;
}

void LoadStringtableStream(const char *contextName, QIStream &in, float priority, bool clear,
                           StringtableForm form) {
  StringtableContext &context = FindOrCreateStringtableContext(contextName, priority, clear);
  switch (form) {
  case StringtableCSV:
    LoadCsv(in, context);
    break;
  case StringtableXML:
    if (!StringtableExtParserHook->Parse(in, context, CurrentLanguage.Data()))
      ReportLog("Unsupported language %s in stringtable", CurrentLanguage.Data());
    break;
  case StringtableBinarized:
    LoadBinarized(in, context);
    break;
  }
}

bool LoadStringtable(const char *contextName, const char *fileName, float priority, bool clear,
                     const PreprocessDefine *defines) {
  if (!fileName)
    return false;
  char binName[2048];
  if (ReplaceExtension(fileName, ".bin", binName, sizeof(binName)) && FileExists(binName)) {
    QIFStreamB in;
    in.Open(binName);
    if (in.fail())
      return false;
    LoadStringtableStream(contextName, in, priority, clear, StringtableBinarized);
    return true;
  }
  {
    QIFStreamB in;
    if (StringtableExtParserHook->OpenXML(fileName, in)) {
      LoadStringtableStream(contextName, in, priority, clear, StringtableXML);
      return true;
    }
  }
  if (!FileExists(fileName))
    return false;
  PreprocessOptions options;
  options.defines = defines;
  options.lineMarkers = false;
  QOStrStream out;
  if (!PreprocessorHook->Preprocess(out, fileName, &options)) {
    DebugLog("Stringtable %s: preprocessor error", fileName);
    return false;
  }
  return LoadPreprocessedCsv(contextName, out, priority, clear);
}

bool LoadStringtable(const char *contextName, QFBank &bank, const char *fileName, float priority,
                     bool clear, const PreprocessDefine *defines) {
  if (!fileName)
    return false;
  char binName[2048];
  if (ReplaceExtension(fileName, ".bin", binName, sizeof(binName)) && bank.FileExists(binName)) {
    QIFStreamB in;
    in.OpenBankEntry(&bank, binName);
    if (in.fail())
      return false;
    LoadStringtableStream(contextName, in, priority, clear, StringtableBinarized);
    return true;
  }
  {
    QIFStreamB in;
    if (StringtableExtParserHook->OpenXML(bank, fileName, in)) {
      LoadStringtableStream(contextName, in, priority, clear, StringtableXML);
      return true;
    }
  }
  if (!bank.FileExists(fileName))
    return false;
  PreprocessOptions options;
  options.defines = defines;
  options.lineMarkers = false;
  QOStrStream out;
  if (!PreprocessorHook->Preprocess(out, bank, fileName, &options)) {
    DebugLog("Stringtable %s: preprocessor error", fileName);
    return false;
  }
  return LoadPreprocessedCsv(contextName, out, priority, clear);
}

// ---- XML form.

void StringtableParserXMLBase::OnStartDocument() {
  keyElement.Release();
  id.Release();
  languageElement.Release();
  languageText.Release();
}

void StringtableParserXMLBase::OnStartElement(RefString name, XMLAttributes &attributes) {
  if (id.NotNull()) {
    if (languageElement.NotNull())
      ReportLog("Unexpected stringtable format inside <Text ID=\"%s\"><%s>", id.Data(),
                languageElement.Data());
    languageElement = name;
    languageText.Release();
    OnLanguageStart(name.Data());
    return;
  }
  if (keyElement.NotNull())
    return;
  if (strcmp(name.Data(), "Key") == 0 || strcmp(name.Data(), "Text") == 0) {
    keyElement = name;
    if (const XMLAttribute *attribute = attributes.Find("ID")) {
      if (attribute->value.NotNull()) {
        id = attribute->value;
        OnKeyStart(name.Data());
      }
    }
  }
}

void StringtableParserXMLBase::OnEndElement(RefString name) {
  if (keyElement.IsNull() || strcmp(name.Data(), keyElement.Data()) != 0) {
    if (languageElement.NotNull()) {
      OnLanguageEnd(languageElement.Data());
      languageElement.Release();
    }
    return;
  }
  if (languageElement.NotNull()) {
    ReportLog("Unexpected stringtable format inside <Text ID=\"%s\"><%s>", id.Data(),
              languageElement.Data());
    languageElement.Release();
  }
  if (id.NotNull()) {
    OnKeyEnd(name.Data());
    id.Release();
  }
  keyElement.Release();
}

void StringtableParserXMLBase::OnCharacters(RefString text) {
  if (languageElement.NotNull())
    languageText = text;
}

void StringtableParser::OnKeyStart(const char *name) {
  (void)name;
  chosenText.Release();
  chosenRank = 0;
}

void StringtableParser::OnLanguageEnd(const char *name) {
  if (StrCmpI(name, wantedLanguage.Data()) == 0) {
    chosenText = languageText;
    chosenRank = 4;
  } else if (chosenRank == 4) {
  } else if (StrCmpI(name, "Original") == 0) {
    chosenText = languageText;
    chosenRank = 3;
  } else if (chosenRank == 3) {
  } else if (StrCmpI(name, "English") == 0) {
    chosenText = languageText;
    chosenRank = 2;
  } else if (chosenRank == 0) {
    chosenText = languageText;
    chosenRank = 1;
  }
}

void StringtableParser::OnKeyEnd(const char *name) {
  (void)name;
  if (chosenRank < worstRank)
    worstRank = chosenRank;
  AddStringtableItem(context, id.Data(), chosenText);
}
