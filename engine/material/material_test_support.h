// Test-only: the engine (for textures by name), the global configuration, the material lock,
// types and bank, and a recording log, set up around each material test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/param_bin_test_util.h"
#include "config/param_file.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace materialtest {

class MaterialFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitEngine();
    InitMaterials();
    _log.Clear();
  }
  void TearDown() override {
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
  }

  // Replaces the global configuration's content by the text.
  static void SetConfig(const std::string &text) {
    ASSERT_EQ(configtest::ParseText(GlobalConfig(), text), 0);
  }
  std::vector<std::string> Reports() const { return _log.Lines(testkit::LogChannel::Report); }
  std::vector<std::string> Debugs() const { return _log.Lines(testkit::LogChannel::Debug); }

  // A material read from a class of configuration text (the class named "M").
  static Ref<TexMaterial> FromText(const std::string &text) {
    ParamFile file;
    EXPECT_EQ(configtest::ParseText(file, text), 0);
    ParamEntryRef cls = file >> "M";
    EXPECT_TRUE(cls.NotNull() && cls->IsClass());
    return Ref<TexMaterial>(new TexMaterial(cls->GetClassInterface()));
  }

  // Reads one record from bytes as a new material of that name.
  static Ref<TexMaterial> FromRecord(const std::string &bytes, const char *name, int32_t *error,
                                     int32_t *consumed) {
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream stream(&in);
    Ref<TexMaterial> material(new TexMaterial(TexMaterialKey(SharedString(name), nullptr), stream));
    if (error)
      *error = stream.GetError();
    if (consumed)
      *consumed = in.TellG();
    return material;
  }

  static std::string ToRecord(TexMaterial *material) {
    QOStrStream out;
    SerializeBinStream stream(&out);
    material->SerializeBin(stream);
    return std::string(out.GetData(), size_t(out.GetLength()));
  }

  testkit::RecordingLog _log;
};

// The name of a stage texture, "" without one.
inline std::string TextureName(const TexStageInfo &stage) {
  return stage.texture ? std::string(stage.texture->GetName().Data()) : std::string();
}

} // namespace materialtest
