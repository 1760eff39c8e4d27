// Test support: the shape bank with everything it loads through (file server, global
// configuration, engine, materials, skeletons) set up for one test and taken down after it,
// in a working folder that model files of the generator's fixtures are copied into.
// Test-only; main thread.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "config/archive/param_class_db.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/skeleton.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace testkit {

inline std::string ReadModelFixture(const std::string &name) {
  std::ifstream in(FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShapeBankFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InstallParamClassDbHook();
    InitFileServer();
    InitGlobalConfig();
    InitEngine();
    InitMaterials();
    InitSkeletonBanks();
    InitShapeBank();
    bank = GetSceneShapeBank();
  }
  void TearDown() override {
    ExitShapeBank();
    ExitSkeletonBanks();
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
    ExitFileServer();
  }
  // Copies a model file of the fixtures into the working folder under `name`.
  void Copy(const std::string &fixture, const std::string &name) {
    ASSERT_TRUE(folder.Dir().Write(name, ReadModelFixture(fixture)));
  }
  // Models read from files that are missing: one report per read.
  size_t Reads() const {
    size_t n = 0;
    for (const std::string &line : log.Lines(LogChannel::WarningLevel))
      n += line.find("Cannot open object") != std::string::npos ? 1 : 0;
    return n;
  }

  ScopedWorkingDir folder;
  RecordingLog log;
  SceneShapeBank *bank = nullptr;
};

} // namespace testkit
