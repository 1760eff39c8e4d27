#include "config/stringtable/stringtable_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/bank_test_support.h"
#include "files/streams/input_stream.h"

namespace {

using testkit::LogChannel;
using Lines = std::vector<std::string>;

// Binarized table bytes: magic, languages, offsets, keys, then one text array per language.
struct BinTable {
  uint32_t magic = 0x584D4C42;
  std::vector<std::string> languages;
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> texts; // per language
  int extraOffsets = 0;

  static std::string Str(const std::string &s) { return s + std::string(1, '\0'); }
  std::string Bytes() const {
    std::string head = banktest::Word(magic) + banktest::Word(uint32_t(languages.size()));
    for (const auto &l : languages)
      head += Str(l);
    size_t offsetCount = languages.size() + size_t(extraOffsets);
    std::string keyPart = banktest::Word(uint32_t(keys.size()));
    for (const auto &k : keys)
      keyPart += Str(k);
    size_t position = head.size() + 4 + 4 * offsetCount + keyPart.size();
    std::string offsets = banktest::Word(uint32_t(offsetCount)), arrays;
    for (size_t i = 0; i < offsetCount; ++i) {
      offsets += banktest::Word(uint32_t(position + arrays.size()));
      const std::vector<std::string> &t = i < texts.size() ? texts[i] : texts.back();
      arrays += banktest::Word(uint32_t(t.size()));
      for (const auto &s : t)
        arrays += Str(s);
    }
    return head + offsets + keyPart + arrays;
  }
};

class StringtableFilesTest : public banktest::BankTest {
protected:
  StringtableFilesTest() {
    InstallCPreprocessorFunctions();
    CurrentLanguage = "English";
  }
  ~StringtableFilesTest() override {
    ClearStringtables();
    InstallDefaultConfigHooks();
    CurrentLanguage.Release();
  }

  static std::string Find(const char *key) {
    RefString context;
    RefString text = FindStringWithContext(key, context);
    return context.IsNull() ? "(missing)" : text.Data();
  }
  static int Count(const char *context = "Global") {
    StringtableContext *found = FindStringtableContext(context);
    return found ? found->items.ItemCount() : -1;
  }
  void LoadMemory(const std::string &bytes, StringtableForm form) {
    QIStrStream in(bytes.data(), int(bytes.size()));
    LoadStringtableStream("Global", in, 0, true, form);
  }
};

TEST_F(StringtableFilesTest, CsvLanguageColumns) {
  const std::string csv = "// leading comment rows\n"
                          "before,row,ignored\n"
                          "LANGUAGE,English,German\n"
                          "STR_YES,Yes,Ja\n"
                          "COMMENT,x,y\n"
                          ",empty,key\n"
                          "STR_SHORT,only english\n"
                          "  STR_SPACED ,  trailing blanks kept  ,  Deutsch\n";
  ASSERT_TRUE(Write("stringtable.csv", csv));
  const struct {
    const char *language;
    Lines report;
    const char *yes;
    const char *shortText;
    const char *spaced;
  } cases[] = {
      {"German", {}, "Ja", "", "Deutsch"},
      {"english", {}, "Yes", "only english", "trailing blanks kept  "},
      {"French",
       {"Unsupported language French in stringtable"},
       "Yes",
       "only english",
       "trailing blanks kept  "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    log.Clear();
    CurrentLanguage = c.language;
    ASSERT_TRUE(LoadStringtable("Global", "stringtable.csv", 0, true));
    EXPECT_EQ(log.Lines(LogChannel::Report), c.report);
    EXPECT_EQ(Find("STR_YES"), c.yes);
    EXPECT_EQ(Find("STR_SHORT"), c.shortText);
    EXPECT_EQ(Find("STR_SPACED "), c.spaced);
    EXPECT_EQ(Find("before"), "(missing)");
    EXPECT_EQ(Find("COMMENT"), "(missing)");
    EXPECT_EQ(Count(), 3);
  }
}

TEST_F(StringtableFilesTest, CsvFields) {
  const std::string longField(5000, 'x');
  const std::string csv = "LANGUAGE,English\n"
                          "STR_Q,\"say \"\"hi\"\", then\nnext line\" dropped,ignored\n"
                          "STR_C,\"kept\" // a comment outside the quotes\n"
                          "STR_L," +
                          longField +
                          "\n"
                          "STR_E,\n"
                          "#define GREETING \"Hello\"\n"
                          "STR_M,GREETING\n"
                          "STR_LAST,no line end";
  ASSERT_TRUE(Write("stringtable.csv", csv));
  ASSERT_TRUE(LoadStringtable("Global", "stringtable.csv", 0, true));
  EXPECT_EQ(Find("STR_Q"), "say \"hi\", then\nnext line");
  EXPECT_EQ(Find("STR_C"), "kept");
  EXPECT_EQ(Find("STR_L"), std::string(4095, 'x'));
  EXPECT_EQ(Find("STR_E"), "");
  EXPECT_EQ(Find("STR_M"), "Hello");
  EXPECT_EQ(Find("STR_LAST"), "no line end");
}

TEST_F(StringtableFilesTest, MissingTableAndPreprocessorError) {
  EXPECT_FALSE(LoadStringtable("Global", "stringtable.csv", 0, true));
  EXPECT_EQ(GetStringtableContextCount(), 0);
  ASSERT_TRUE(Write("broken.csv", "LANGUAGE,English\n#include \"nothere.h\"\n"));
  EXPECT_FALSE(LoadStringtable("Global", "broken.csv", 0, true));
  Lines debug = log.Lines(LogChannel::Debug);
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug.back(), "Stringtable broken.csv: preprocessor error");
}

std::string XmlEntry(const char *id,
                     const std::vector<std::pair<const char *, const char *>> &texts) {
  std::string xml = std::string("<Key ID=\"") + id + "\">";
  for (const auto &[language, text] : texts)
    xml += std::string("<") + language + ">" + text + "</" + language + ">";
  return xml + "</Key>";
}

TEST_F(StringtableFilesTest, XmlLanguageRanks) {
  const struct {
    const char *wanted;
    std::vector<std::pair<const char *, const char *>> texts;
    const char *chosen;
    bool reported;
  } cases[] = {
      {"French", {{"Original", "orig"}, {"German", "de"}}, "orig", true},
      {"French", {{"English", "en"}, {"German", "de"}}, "en", true},
      {"French", {{"German", "de"}, {"Czech", "cz"}}, "de", true},
      {"german", {{"English", "en"}, {"German", "de"}, {"Original", "orig"}}, "de", false},
      {"German", {{"German", "old"}, {"german", "new"}}, "new", false},
      {"French", {}, "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chosen);
    log.Clear();
    CurrentLanguage = c.wanted;
    LoadMemory("<?xml version=\"1.0\"?>\n<Project name=\"x\"><Package><Container>" +
                   XmlEntry("STR_X", c.texts) + "</Container></Package></Project>",
               StringtableXML);
    EXPECT_EQ(Find("STR_X"), c.chosen);
    Lines expected;
    if (c.reported)
      expected.push_back(std::string("Unsupported language ") + c.wanted + " in stringtable");
    EXPECT_EQ(log.Lines(LogChannel::Report), expected);
  }
}

TEST_F(StringtableFilesTest, XmlEntries) {
  LoadMemory("<Any><Key><English>no id</English></Key>"
             "<Text ID=\"STR_T\"><English>  text\n  element  </English></Text>"
             "<key ID=\"STR_LOWER\"><English>wrong case</English></key>"
             "<Key ID=\"STR_OPEN\"><English>one<German>two</Key>"
             "<Key ID=\"STR_AFTER\"><English>after</English></Key></Any>",
             StringtableXML);
  // Line breaks become one blank; the blanks around them are not collapsed.
  EXPECT_EQ(Find("STR_T"), "text   element");
  EXPECT_EQ(Find("STR_LOWER"), "(missing)");
  EXPECT_EQ(Find("STR_AFTER"), "after");
  EXPECT_EQ(Find("STR_OPEN"), "");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (Lines{"Unexpected stringtable format inside <Text ID=\"STR_OPEN\"><English>",
                   "Unexpected stringtable format inside <Text ID=\"STR_OPEN\"><German>",
                   "Unsupported language English in stringtable"}));
}

TEST_F(StringtableFilesTest, FormsArePreferredBinThenXmlThenCsv) {
  // The file layer remembers names it found missing, so every case has its own files.
  BinTable bin;
  bin.languages = {"English"};
  bin.keys = {"STR_A"};
  bin.texts = {{"from bin"}};
  ASSERT_TRUE(Write("a.csv", "LANGUAGE,English\nSTR_A,from csv\n"));
  ASSERT_TRUE(Write("b.csv", "LANGUAGE,English\nSTR_A,from csv\n"));
  ASSERT_TRUE(Write("b.xml", "<Key ID=\"STR_A\"><English>from xml</English></Key>"));
  ASSERT_TRUE(Write("c.csv", "LANGUAGE,English\nSTR_A,from csv\n"));
  ASSERT_TRUE(Write("c.xml", "<Key ID=\"STR_A\"><English>from xml</English></Key>"));
  ASSERT_TRUE(Write("c.bin", bin.Bytes()));
  ASSERT_TRUE(Write("d.xml", "<Key ID=\"STR_A\"><English>xml by its own name</English></Key>"));
  ASSERT_TRUE(Write("e.bin", bin.Bytes()));
  const struct {
    const char *file;
    const char *text;
  } cases[] = {{"a.csv", "from csv"},
               {"b.csv", "from xml"},
               {"C.CSV", "from bin"},
               {"d.xml", "xml by its own name"},
               {"e.csv", "from bin"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(LoadStringtable("Global", c.file, 0, true));
    EXPECT_EQ(Find("STR_A"), c.text);
  }
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(StringtableFilesTest, BankVariant) {
  ASSERT_TRUE(Write(
      "st.pbo", banktest::MakeBank({{"stringtable.csv", "LANGUAGE,English\nSTR_B,bank csv\n"}})));
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open("st"));
  ASSERT_TRUE(LoadStringtable("Global", *bank, "stringtable.csv", 0, true));
  EXPECT_EQ(Find("STR_B"), "bank csv");
  EXPECT_FALSE(LoadStringtable("Global", *bank, "missing.csv", 0, true));

  ASSERT_TRUE(Write(
      "sx.pbo", banktest::MakeBank(
                    {{"stringtable.csv", "LANGUAGE,English\nSTR_B,csv\n"},
                     {"stringtable.xml", "<Key ID=\"STR_B\"><English>bank xml</English></Key>"}})));
  Ref<QFBank> xmlBank = new QFBank();
  ASSERT_TRUE(xmlBank->Open("sx"));
  ASSERT_TRUE(LoadStringtable("Global", *xmlBank, "stringtable.csv", 0, true));
  EXPECT_EQ(Find("STR_B"), "bank xml");

  BinTable bin;
  bin.languages = {"English"};
  bin.keys = {"STR_B"};
  bin.texts = {{"bank bin"}};
  ASSERT_TRUE(
      Write("sb.pbo", banktest::MakeBank({{"stringtable.bin", bin.Bytes()},
                                          {"stringtable.csv", "LANGUAGE,English\nSTR_B,csv\n"}})));
  Ref<QFBank> binBank = new QFBank();
  ASSERT_TRUE(binBank->Open("sb"));
  ASSERT_TRUE(LoadStringtable("Global", *binBank, "stringtable.csv", 0, true));
  EXPECT_EQ(Find("STR_B"), "bank bin");
}

TEST_F(StringtableFilesTest, Binarized) {
  BinTable valid;
  valid.languages = {"English", "German"};
  valid.keys = {"STR_1", "STR_2"};
  valid.texts = {{"one", "two"}, {"eins", "zwei"}};
  CurrentLanguage = "german";
  LoadMemory(valid.Bytes(), StringtableBinarized);
  EXPECT_EQ(Find("STR_1"), "eins");
  EXPECT_EQ(Find("STR_2"), "zwei");
  EXPECT_TRUE(log.Entries().empty());

  const std::string good = valid.Bytes();
  auto patched = [&good](size_t at, uint32_t value) {
    std::string bytes = good;
    bytes.replace(at, 4, banktest::Word(value));
    return bytes;
  };
  BinTable badMagic = valid;
  badMagic.magic = 0x12345678;
  BinTable extraOffset = valid;
  extraOffset.extraOffsets = 1;
  BinTable shortTexts = valid;
  shortTexts.texts = {{"one", "two"}, {"eins"}};
  const size_t languageCount = 4, offsetCount = 4 + 4 + 8 + 7, firstOffset = offsetCount + 4 + 4,
               keyCount = offsetCount + 4 + 8;
  const std::string missing = "Cannot find requested language \"german\" in binarized stringtable.";
  const std::string languagesMismatch =
      "Error in binarized stringtable: mismatch of number of languages and offsets.";
  const std::string keysMismatch =
      "Error in binarized stringtable: mismatch of number of keys and translations.";
  BinTable noGerman = valid;
  noGerman.languages = {"English", "Czech"};
  const struct {
    const char *name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"bad magic", badMagic.Bytes(), "Invalid file type of binarized XML."},
      {"empty file", "", "Invalid file type of binarized XML."},
      {"n differs from m", extraOffset.Bytes(), languagesMismatch},
      {"missing language", noGerman.Bytes(), missing},
      {"k mismatch", shortTexts.Bytes(), keysMismatch},
      {"huge language count", patched(languageCount, 0x7FFFFFFF), languagesMismatch},
      {"huge offset count", patched(offsetCount, 0x7FFFFFFF), languagesMismatch},
      {"negative offset count", patched(offsetCount, 0xFFFFFFFF), languagesMismatch},
      {"huge key count", patched(keyCount, 0x7FFFFFFF), keysMismatch},
      {"offset past the end", patched(firstOffset + 4, uint32_t(good.size() + 100)), keysMismatch},
      {"negative offset", patched(firstOffset + 4, 0x80000000), keysMismatch},
      {"cut in the texts", good.substr(0, good.size() - 3), keysMismatch},
      {"cut in the offsets", good.substr(0, offsetCount + 6), languagesMismatch},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    LoadMemory(c.bytes, StringtableBinarized);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(log.Lines(LogChannel::Report), Lines{c.message});
  }
}

TEST_F(StringtableFilesTest, ExtParserBaseHasNoXml) {
  StringtableExtParserFunctions base;
  StringtableExtParserFunctions *previous = StringtableExtParserHook;
  StringtableExtParserHook = &base;
  ASSERT_TRUE(Write("stringtable.xml", "<Key ID=\"STR_A\"><English>xml</English></Key>"));
  ASSERT_TRUE(Write("stringtable.csv", "LANGUAGE,English\nSTR_A,csv\n"));
  EXPECT_TRUE(LoadStringtable("Global", "stringtable.csv", 0, true));
  EXPECT_EQ(Find("STR_A"), "csv");
  log.Clear();
  LoadMemory("<Key ID=\"STR_B\"><English>xml</English></Key>", StringtableXML);
  EXPECT_EQ(log.Lines(LogChannel::Report), (Lines{"Unsupported language English in stringtable"}));
  StringtableExtParserHook = previous;
}

} // namespace
