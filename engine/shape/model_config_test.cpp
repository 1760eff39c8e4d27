#include "engine/shape/model_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/evaluator.h"
#include "config/param_class.h"
#include "config/param_parser.h"
#include "core/containers/ref_string.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

std::string Text(const ParamEntry &holder, const char *name) {
  ParamEntryRef entry = holder.FindEntry(name);
  return entry.IsNull() ? std::string("<none>") : std::string(entry->GetValue().Data());
}

class ModelConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitConfigStatics();
    InitGlobalConfig();
    // Files are read through the file server and the bank list (no bank is open).
    if (GFileServer == nullptr) {
      InitFileServer();
      _server = true;
    }
    if (GetBankList() == nullptr) {
      InitBanks();
      _banks = true;
    }
  }
  void TearDown() override {
    if (_banks)
      ExitBanks();
    if (_server)
      ExitFileServer();
    ExitGlobalConfig();
  }

  void Write(const std::string &name, const std::string &text) {
    ASSERT_TRUE(_work.Dir().Write(name, text));
  }
  void Global(const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  testkit::ScopedWorkingDir _work;
  bool _server = false;
  bool _banks = false;
};

TEST_F(ModelConfigTest, FolderFileWithRootEndsTheWalk) {
  Write("model.cfg", "top = 1;");
  Write("a/a.cfg", "fromA = 1;");
  Write("a/model.cfg", "fromAModel = 1;");
  Write("a/b/b.cfg", "root = 0; who = \"b\"; fromB = 1;");
  Write("a/b/m.cfg", "who = \"m\";");
  ModelConfig config("a\\b\\m.p3d", nullptr);
  EXPECT_EQ(Text(config, "who"), "m");
  EXPECT_EQ(Text(config, "fromB"), "1");
  EXPECT_EQ(Text(config, "fromA"), "<none>");
  EXPECT_EQ(Text(config, "fromAModel"), "<none>");
  EXPECT_EQ(Text(config, "top"), "<none>");
}

TEST_F(ModelConfigTest, FilesMergeFromTheTopDown) {
  // a\b has no b.cfg, so its model.cfg stands in; a has a.cfg, so its model.cfg is not read.
  Write("model.cfg", "k1 = \"top\"; k4 = \"top\";");
  Write("a/a.cfg", "k1 = \"a\"; k2 = \"a\";");
  Write("a/model.cfg", "skipped = 1;");
  Write("a/b/model.cfg", "k2 = \"b\"; k3 = \"b\";");
  Write("a/b/m.cfg", "k3 = \"m\";");
  ModelConfig config("a\\b\\m.p3d", nullptr);
  EXPECT_EQ(Text(config, "k1"), "a");
  EXPECT_EQ(Text(config, "k2"), "b");
  EXPECT_EQ(Text(config, "k3"), "m");
  EXPECT_EQ(Text(config, "k4"), "top");
  EXPECT_EQ(Text(config, "skipped"), "<none>");

  // An empty folder file counts as missing.
  Write("a/b/b.cfg", "");
  ModelConfig again("a\\b\\m.p3d", nullptr);
  EXPECT_EQ(Text(again, "k2"), "b");

  // A model without folder reads only its own file.
  Write("x.cfg", "own = 1;");
  ModelConfig plain("x.p3d", nullptr);
  EXPECT_EQ(Text(plain, "own"), "1");
  EXPECT_EQ(Text(plain, "k4"), "<none>");
  EXPECT_EQ(plain.GetEntryCount(), 1);

  // Nothing for an empty path.
  ModelConfig none("", nullptr);
  EXPECT_EQ(none.GetEntryCount(), 0);
  EXPECT_TRUE(none.modelClass.IsNull());
}

TEST_F(ModelConfigTest, ClassNamesAndOwnFileNames) {
  EXPECT_STREQ(ModelConfig::ClassName("a\\my tank-2(old).p3d").Data(), "my_tank_2_old_");
  EXPECT_STREQ(ModelConfig::ClassName("a\\m.old.p3d").Data(), "m");
  EXPECT_STREQ(ModelConfig::ClassName("c:m.p3d").Data(), "c:m");

  Write("a/m.old.cfg", "class CfgModels { class m { who = \"m.old\"; }; };");
  Write("a/m.cfg", "class CfgModels { class m { who = \"m\"; }; };");
  Global("class CfgModels {};");
  ModelConfig config("a\\m.old.p3d", nullptr);
  ASSERT_TRUE(config.modelClass.NotNull());
  EXPECT_EQ(Text(*config.modelClass, "who"), "m.old");

  Write("a/my tank-2(old).cfg", "class CfgModels { class my_tank_2_old_ { who = \"tank\"; }; };");
  ModelConfig tank("a\\my tank-2(old).p3d", nullptr);
  ASSERT_TRUE(tank.modelClass.NotNull());
  EXPECT_EQ(Text(*tank.modelClass, "who"), "tank");
}

TEST_F(ModelConfigTest, ChoosesTheModelClass) {
  struct Case {
    const char *name;
    const char *local;  // the model's own file
    const char *global; // the game configuration
    const char *who;    // "who" of the chosen class, null for none
    bool localModels;   // cfgModels is the merged files' class
  };
  const Case cases[] = {
      {"local class wins",
       "class CfgModels { class default { who = \"local default\"; }; class m { who = \"local\"; "
       "}; };",
       "class CfgModels { class m { who = \"global\"; }; };", "local", true},
      {"global class before local default",
       "class CfgModels { class default { who = \"local default\"; }; };",
       "class CfgModels { class m { who = \"global\"; }; };", "global", false},
      {"local default with a global CfgModels",
       "class CfgModels { class default { who = \"local default\"; }; };",
       "class CfgModels { class default { who = \"global default\"; }; };", "local default", true},
      {"no local default without a global CfgModels",
       "class CfgModels { class default { who = \"local default\"; }; };", "", nullptr, false},
      {"global default", "", "class CfgModels { class default { who = \"global default\"; }; };",
       "global default", false},
      {"class through the bases",
       "class Base { class m { who = \"base\"; }; }; class CfgModels : Base {};", "", "base", true},
  };
  // Each case in a folder of its own: the file server keeps what it has read.
  int32_t folder = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GlobalConfig().Clear();
    Global(c.global);
    const std::string name = "f" + std::to_string(folder++);
    Write(name + "/m.cfg", c.local);
    ModelConfig config((name + "\\m.p3d").c_str(), nullptr);
    if (c.who == nullptr) {
      EXPECT_TRUE(config.modelClass.IsNull());
      EXPECT_TRUE(config.cfgModels.IsNull());
      continue;
    }
    ASSERT_TRUE(config.modelClass.NotNull());
    EXPECT_EQ(Text(*config.modelClass, "who"), c.who);
    const ParamEntry *expected = c.localModels ? config.FindEntry("CfgModels").GetEntry()
                                               : GlobalConfig().FindEntry("CfgModels").GetEntry();
    EXPECT_EQ(config.cfgModels.GetEntry(), expected);
  }
}

TEST_F(ModelConfigTest, MissingDefaultIsReported) {
  RecordingLog log;
  Global("class CfgModels { class other {}; };");
  Write("f/m.cfg", "class CfgSkeletons { class Man { isDiscrete = 1; }; };");
  ModelConfig config("f\\m.p3d", nullptr);
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            std::vector<std::string>{"No entry '/CfgModels.default'."});
  ASSERT_TRUE(config.modelClass.NotNull());
  EXPECT_TRUE(config.modelClass->IsError());
  EXPECT_EQ(config.modelClass->GetEntryCount(), 0);
  ASSERT_TRUE(config.cfgSkeletons.NotNull());
  EXPECT_EQ(Text(*(*config.cfgSkeletons >> "Man"), "isDiscrete"), "1");
}

// Evaluators that answer their own serial number and remember the namespace they serve.
class NumberedEvaluator : public Evaluator {
public:
  explicit NumberedEvaluator(int32_t number) : _number(number) {}
  float EvaluateFloat(const char *expression) override { return (void)expression, float(_number); }

private:
  int32_t _number;
};

class NumberedEvaluators : public EvaluatorFunctions {
public:
  Evaluator *CreateEvaluator(IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals,
                             bool serialize) override {
    (void)parentVars, (void)serialize;
    namespaces.push_back(globals);
    Evaluator *evaluator = new NumberedEvaluator(++made);
    if (first == nullptr)
      first = evaluator;
    return evaluator;
  }
  int32_t made = 0;
  Evaluator *first = nullptr;
  std::vector<IEvaluatorNamespace *> namespaces;
};

TEST_F(ModelConfigTest, ExpressionsEvaluateThroughTheConfiguration) {
  Write("a/a.cfg", "mFact = @factor;");
  Write("a/m.cfg", "own = 1;");
  NumberedEvaluators evaluators;
  EvaluatorFunctions *previous = EvaluatorHook;
  EvaluatorHook = &evaluators;
  IEvaluatorNamespace space;
  {
    ModelConfig config("a\\m.p3d", &space);
    // The configuration's own evaluator comes first, then one for each file read (the model's
    // and the folder's); the folder file's expression answers through the first.
    EXPECT_EQ(evaluators.made, 3);
    EXPECT_EQ(config.GetEvaluator(), evaluators.first);
    EXPECT_FLOAT_EQ((config >> "mFact")->GetFloat(), 1.0f);
    for (IEvaluatorNamespace *given : evaluators.namespaces)
      EXPECT_EQ(given, &space);
  }
  EvaluatorHook = previous;
}

} // namespace
