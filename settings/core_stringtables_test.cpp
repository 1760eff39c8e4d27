#include "settings/core_stringtables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/preproc/c_preprocessor_functions.h"
#include "config/preproc/preprocess_options.h"
#include "config/stringtable/stringtable.h"
#include "settings/settings_test_support.h"

namespace {

// The C preprocessor, noting every file it is asked for with the macros it was given.
class RecordingPreprocessor final : public CPreprocessorFunctions {
public:
  bool Preprocess(QOStrStream &out, const char *path, const PreprocessOptions *options) override {
    std::string defines;
    for (const PreprocessDefine *d = options != nullptr ? options->defines : nullptr;
         d != nullptr && d->name != nullptr; ++d)
      defines += std::string(d->name) + "=" + (d->value != nullptr ? d->value : "") + ";";
    asked.push_back(std::string(path) + " " + defines);
    return CPreprocessorFunctions::Preprocess(out, path, options);
  }

  std::vector<std::string> asked;
};

class CoreStringtablesTest : public apptest::AppTest {
protected:
  CoreStringtablesTest() {
    CurrentLanguage = "English";
    PreprocessorHook = &preprocessor;
  }
  ~CoreStringtablesTest() override {
    ClearStringtables();
    CurrentLanguage.Release();
  }

  static std::string Find(const char *key) {
    RefString context;
    RefString text = FindStringWithContext(key, context);
    return context.IsNull() ? "(missing)" : std::string(context.Data()) + ":" + text.Data();
  }

  RecordingPreprocessor preprocessor;
};

TEST_F(CoreStringtablesTest, BothFoldersBelowTheDirectory) {
  ASSERT_TRUE(Write("dta/bin/stringtable.csv", "LANGUAGE,English\n"
                                               "#ifdef VASQ2\n"
                                               "STR_BIN,from bin\n"
                                               "#endif\n"
                                               "#ifdef OTHER\n"
                                               "STR_OTHER,hidden\n"
                                               "#endif\n"));
  ASSERT_TRUE(Write("dta/languagecore/stringtable.csv", "LANGUAGE,English\n"
                                                        "#ifndef VASQ\n"
                                                        "STR_NOT,hidden\n"
                                                        "#else\n"
                                                        "STR_CORE,from core\n"
                                                        "#endif\n"));
  EXPECT_TRUE(LoadCoreStringtables(RefString("dta")));
  EXPECT_EQ(preprocessor.asked,
            (std::vector<std::string>{"dta\\bin\\stringtable.csv VASQ=1;VASQ2=1;",
                                      "dta\\languageCore\\stringtable.csv VASQ=1;VASQ2=1;"}));
  EXPECT_EQ(Find("STR_BIN"), "Global:from bin");
  EXPECT_EQ(Find("STR_CORE"), "Global:from core");
  EXPECT_EQ(Find("STR_OTHER"), "(missing)");
  EXPECT_EQ(Find("STR_NOT"), "(missing)");
}

TEST_F(CoreStringtablesTest, EitherFileIsEnough) {
  struct Case {
    const char *file;
    const char *key;
  } cases[] = {
      {"bin/stringtable.csv", "STR_A"},
      {"languagecore/stringtable.csv", "STR_B"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ClearStringtables();
    ASSERT_TRUE(Write(c.file, std::string("LANGUAGE,English\n") + c.key + ",text\n"));
    // An empty directory means the two folders themselves.
    EXPECT_TRUE(LoadCoreStringtables(RefString()));
    EXPECT_EQ(Find(c.key), "Global:text");
    ASSERT_EQ(unlink(cwd.Dir().File(c.file).c_str()), 0);
    server.Clear();
  }
}

TEST_F(CoreStringtablesTest, NeitherFileLoadsNothing) {
  EXPECT_FALSE(LoadCoreStringtables(RefString("dta")));
  EXPECT_EQ(Find("STR_ANY"), "(missing)");
}

} // namespace
