// Test-only: the fixture of the addon tests: the bank fixture (own file server, bank list,
// recording log, fresh working folder) plus the configuration statics, the preprocessor, the
// string tables, an empty GlobalConfig, default start-up options, recording texture and shape
// banks, and helpers that pack fixture banks with the bank tool.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/addons/addon_banks.h"
#include "app/addons/addon_configs.h"
#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/stringtable/stringtable.h"
#include "engine/engine_dummy.h"
#include "engine/shape_bank.h"
#include "engine/texture.h"
#include "files/banks/bank_test_support.h"
#include "settings/global_config.h"
#include "settings/options.h"
#include "testing/tool_runner.h"
#include "tools/banktool_commands.h"

namespace addontest {

// Records what the engine's texture bank is asked; textures exist by name.
class RecordingTextureBank final : public AbstractTextBank {
public:
  Ref<Texture> CreateTexture(ITextureSource *source) override {
    Ref<Texture> texture(new TextureDummy);
    static_cast<TextureDummy *>(texture.GetRef())->SetSource(source);
    return texture;
  }
  Ref<Texture> Load(const SharedString &name) override {
    Ref<Texture> texture(new TextureDummy);
    texture->Init(name);
    return texture;
  }
  void ReleaseBank(QFBank *bank) override {
    calls.push_back("release " + std::string(bank->GetPrefix().Data()));
  }
  void PreloadTexture(Texture *texture) override {
    calls.push_back("preload " + std::string(texture->GetName().Data()));
  }

  std::vector<std::string> calls;
};

// The server's engine with the recording bank.
class RecordingEngine final : public EngineDummy {
public:
  AbstractTextBank *TextBank() override { return &textures; }
  RecordingTextureBank textures;
};

// Records the models asked for; answers none.
class RecordingShapeBank final : public ShapeBank {
public:
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    calls.push_back("new " + std::string(name) + " " + std::to_string(flags));
    return nullptr;
  }
  std::vector<std::string> calls;
};

class AddonTest : public banktest::BankTest {
protected:
  AddonTest() {
    InitConfigStatics();
    InstallCPreprocessorFunctions();
    InitStringtables();
    InitGlobalConfig();
    InitStartupOptions();
    previousEngine = GEngine;
    GEngine = &engine;
    previousShapes = SetShapeBank(&shapes);
  }
  ~AddonTest() override {
    SetShapeBank(previousShapes);
    GEngine = previousEngine;
    ClearAddonConfigs();
    ClearPatchRegister();
    ClearBankRecords();
    ExitGlobalConfig();
    ExitStringtables();
    InitStartupOptions();
    InstallDefaultConfigHooks();
  }

  // Writes the files below `folder` and packs them into `bank` with the bank tool (prefix P
  // when given).
  void Pack(const std::string &bank, const std::vector<std::pair<std::string, std::string>> &files,
            const char *prefix = nullptr) {
    const std::string folder = "src_" + std::to_string(packed++);
    for (const auto &[name, bytes] : files)
      ASSERT_TRUE(Write(folder + "/" + name, bytes));
    std::filesystem::create_directories(std::filesystem::path(bank).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(bank).parent_path());
    testkit::ToolRun run =
        prefix != nullptr
            ? testkit::RunTool(RunBankTool, "banktool",
                               {"pack", "-prefix", prefix, folder.c_str(), bank.c_str()})
            : testkit::RunTool(RunBankTool, "banktool", {"pack", folder.c_str(), bank.c_str()});
    ASSERT_EQ(run.result, 0) << run.errors;
  }

  // Parses configuration text into GlobalConfig.
  // Parses configuration text into GlobalConfig (a new file each time: the file server caches
  // what it read).
  void SetGlobalConfig(const std::string &text) {
    const std::string name = "global" + std::to_string(globals++) + ".cpp";
    ASSERT_TRUE(Write(name, text));
    ASSERT_EQ(ParamFileParse(GlobalConfig(), name.c_str(), ParamParseOptions()), 0);
  }

  std::vector<std::string> Prefixes() const {
    std::vector<std::string> prefixes;
    for (int32_t i = 0; i < GetBankList()->Size(); ++i)
      prefixes.push_back(GetBankList()->Get(i)->GetPrefix().Data());
    return prefixes;
  }

  RecordingEngine engine;
  RecordingTextureBank &textures = engine.textures;
  RecordingShapeBank shapes;
  Engine *previousEngine = nullptr;
  ShapeBank *previousShapes = nullptr;
  int packed = 0;
  int globals = 0;
};

inline std::vector<std::string> ToStrings(const AutoArray<RefString> &list) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < list.Size(); ++i)
    texts.push_back(list[i].Data());
  return texts;
}

} // namespace addontest
