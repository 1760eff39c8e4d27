#include "config/config_hooks.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/evaluator.h"
#include "config/sum_calculator.h"
#include "core/platform/class_db.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/temp_dir.h"

namespace {

using configtest::ConfigTest;

class ConfigHooksTest : public ConfigTest {};

// The file server and the bank list for one test, unless the process has them already.
class FileLayerScope {
public:
  FileLayerScope() {
    if (GFileServer == nullptr) {
      InitFileServer();
      _server = true;
    }
    if (GetBankList() == nullptr) {
      InitBanks();
      _banks = true;
    }
    GFileServer->Clear();
  }
  ~FileLayerScope() {
    if (_banks)
      ExitBanks();
    if (_server)
      ExitFileServer();
    else
      GFileServer->Clear();
  }

private:
  bool _server = false;
  bool _banks = false;
};

TEST_F(ConfigHooksTest, BaseEvaluatorGivesZeroOrItsOwnText) {
  std::unique_ptr<Evaluator> evaluator(EvaluatorHook->CreateEvaluator(nullptr, nullptr, true));
  ASSERT_NE(evaluator, nullptr);
  EXPECT_STREQ(evaluator->EvaluateString("(1+2)").Data(), "(1+2)");
  EXPECT_TRUE(evaluator->EvaluateString("").IsNull());
  EXPECT_TRUE(evaluator->EvaluateString(nullptr).IsNull());
  EXPECT_EQ(evaluator->EvaluateFloat("1+2"), 0.0f);
  EXPECT_EQ(evaluator->EvaluateFloatInScope("1+2"), 0.0f);
  evaluator->Execute("x = 1");
  evaluator->SetVariable("x", 1.0f, true, true);
  evaluator->BeginContext();
  evaluator->EndContext();
  evaluator->ClearVariables();
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ConfigHooksTest, BaseEvaluatorVariablesBlockIsOneWord) {
  std::unique_ptr<Evaluator> evaluator(EvaluatorHook->CreateEvaluator(nullptr, nullptr, true));
  QOStrStream out;
  SerializeBinStream save(&out);
  evaluator->SaveVariables(save);
  ASSERT_EQ(out.GetLength(), 4);
  EXPECT_EQ(std::string(out.GetData(), 4), std::string(4, '\0'));
  const char block[] = {1, 2, 3, 4, 5};
  QIStrStream in(block, 5);
  SerializeBinStream load(&in);
  evaluator->LoadVariables(load);
  EXPECT_EQ(in.TellG(), 4);
  EXPECT_EQ(load.GetError(), 0);
}

TEST_F(ConfigHooksTest, OtherBaseHooks) {
  EXPECT_STREQ(LocalizeHook->Localize("STR_X").Data(), "STR_X");
  EXPECT_TRUE(LocalizeHook->Localize("").IsNull());
  std::unique_ptr<SumCalculator> sum(SumCalculatorHook->CreateCalculator());
  sum->Reset();
  sum->Add("123456789", 9);
  EXPECT_EQ(uint32_t(sum->GetResult()), 0xFC891918u);
  ASSERT_NE(ClassDbHook, nullptr);
  Ref<ClassDb> db(ClassDbHook->CreateClassDb());
  EXPECT_NE(db.GetRef(), nullptr);
}

TEST_F(ConfigHooksTest, InstalledHooksAreUsedAndDefaultsComeBack) {
  class Upper final : public LocalizeStringFunctions {
  public:
    RefString Localize(const char *key) override { return (void)key, RefString("UP"); }
  } upper;
  LocalizeHook = &upper;
  EXPECT_STREQ(LocalizeHook->Localize("a").Data(), "UP");
  InstallDefaultConfigHooks();
  EXPECT_STREQ(LocalizeHook->Localize("a").Data(), "a");
}

TEST_F(ConfigHooksTest, DefaultPreprocessorCopiesFilesUnchanged) {
  testkit::ScopedWorkingDir cwd;
  FileLayerScope files;
  std::string big(10000, 'x');
  for (size_t i = 0; i < big.size(); i += 97)
    big[i] = char('a' + i % 26);
  ASSERT_TRUE(cwd.Dir().Write("empty.cpp", ""));
  ASSERT_TRUE(cwd.Dir().Write("big.cpp", big));
  ASSERT_TRUE(cwd.Dir().Write("small.cpp", "class A {};\n#define X\n"));
  struct Case {
    const char *path;
    bool result;
    std::string appended;
  };
  const Case cases[] = {
      {"missing.cpp", false, ""},
      {"empty.cpp", true, ""},
      {"small.cpp", true, "class A {};\n#define X\n"},
      {"big.cpp", true, big},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    QOStrStream out;
    out.Write("head", 4);
    EXPECT_EQ(PreprocessorHook->Preprocess(out, c.path, nullptr), c.result);
    ASSERT_EQ(out.GetLength(), int(4 + c.appended.size()));
    EXPECT_EQ(std::string(out.GetData() + 4, c.appended.size()), c.appended);
  }
}

} // namespace
