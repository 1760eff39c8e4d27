// Loading string tables: "stringtable.bin" (binarized), ".xml" and ".csv" (preprocessed) in that
// order of preference, in CurrentLanguage only, into one context of the global string table.
// The XML form is reached through a hook so that a build without XML still reads CSV tables.
// Main thread only.
#pragma once

#include "config/stringtable/stringtable.h"
#include "config/xml/sax_parser.h"

class QFBank;
class QIFStreamB;
class QIStream;
struct PreprocessDefine;

enum StringtableForm {
  StringtableCSV = 0,
  StringtableXML = 1,
  StringtableBinarized = 2,
};

class StringtableExtParserFunctions {
public:
  constexpr StringtableExtParserFunctions() = default;
  StringtableExtParserFunctions(const StringtableExtParserFunctions &) = delete;
  StringtableExtParserFunctions &operator=(const StringtableExtParserFunctions &) = delete;
  virtual ~StringtableExtParserFunctions() = default;

  // Opens the XML form of a table named by its file name; false when there is none. The base
  // has no XML support and answers false in all three.
  virtual bool OpenXML(const char *fileName, QIFStreamB &in) {
    return (void)fileName, (void)in, false;
  }
  virtual bool OpenXML(QFBank &bank, const char *fileName, QIFStreamB &in) {
    return (void)bank, (void)fileName, (void)in, false;
  }
  // Reads the table into the context; false when some entry lacked the language.
  virtual bool Parse(QIStream &in, StringtableContext &context, const char *language) {
    return (void)in, (void)context, (void)language, false;
  }
};

class StringtableXMLParserFunctions : public StringtableExtParserFunctions {
public:
  constexpr StringtableXMLParserFunctions() = default;
  // "x.csv" (any case) is looked for as "x.xml"; any other name as itself.
  bool OpenXML(const char *fileName, QIFStreamB &in) override;
  // Only "x.csv" names: "x.xml" in the bank.
  bool OpenXML(QFBank &bank, const char *fileName, QIFStreamB &in) override;
  bool Parse(QIStream &in, StringtableContext &context, const char *language) override;
};

// The hook in use (never null); a StringtableXMLParserFunctions from program load on.
extern StringtableExtParserFunctions *StringtableExtParserHook;

// Loads a table reached through the file layer (banks or plain files). defines: predefined
// macros of the CSV preprocessing, ended by a null name (may be null). False when no form
// exists, the binarized form does not open, or preprocessing failed.
bool LoadStringtable(const char *contextName, const char *fileName, float priority, bool clear,
                     const PreprocessDefine *defines = nullptr);
// The same for an entry of one bank (names without the bank's prefix).
bool LoadStringtable(const char *contextName, QFBank &bank, const char *fileName, float priority,
                     bool clear, const PreprocessDefine *defines = nullptr);
// Finds or creates the context and reads the stream in the given form into it.
void LoadStringtableStream(const char *contextName, QIStream &in, float priority, bool clear,
                           StringtableForm form);

// The XML entry reader: entries are "Key" or "Text" elements with an "ID" attribute, every
// element directly inside one is a language element. Trims text runs.
class StringtableParserXMLBase : public SAXParser {
public:
  void OnStartDocument() override;
  void OnStartElement(RefString name, XMLAttributes &attributes) override;
  void OnEndElement(RefString name) override;
  void OnCharacters(RefString text) override;

  virtual void OnKeyStart(const char *name) = 0;
  virtual void OnLanguageStart(const char *name) = 0;
  virtual void OnKeyEnd(const char *name) = 0;
  virtual void OnLanguageEnd(const char *name) = 0;

protected:
  RefString keyElement;
  RefString id;
  RefString languageElement;
  RefString languageText;
};

// Chooses per entry the wanted language, then "Original", then "English", then the first other.
class StringtableParser : public StringtableParserXMLBase {
public:
  StringtableParser(StringtableContext &context, const char *language)
      : context(context), wantedLanguage(language) {}

  void OnKeyStart(const char *name) override;
  void OnLanguageStart(const char *name) override { (void)name; }
  void OnKeyEnd(const char *name) override;
  void OnLanguageEnd(const char *name) override;

  // 4 when every entry had the wanted language (or there was none).
  int GetWorstRank() const { return worstRank; }

private:
  StringtableContext &context;
  RefString wantedLanguage;
  RefString chosenText;
  int chosenRank = 0;
  int worstRank = 4;
};
