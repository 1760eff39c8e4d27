// Test fixture of the locations: the global configuration with a "CfgLocationTypes" of five
// types (and the font classes they name), the dummy engine for textures and fonts, the location
// type bank and a recording log. Test-only.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "files/streams/input_stream.h"
#include "mission/locations/location_type.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace locationstest {

// "Odd" has no "texture"; "Hill" no "importance".
inline constexpr const char *TypesConfig = R"cfg(
class CfgFonts {};
class CfgFontFamilies {
  class TahomaB { fonts[] = {}; };
};
class CfgLocationTypes {
  class Name {
    drawStyle = "name"; texture = ""; color[] = {0, 0, 0, 1}; size = 0; font = "TahomaB";
    textSize = 0.04; shadow = 0;
  };
  class Mount {
    drawStyle = "mount"; texture = "#(argb,8,8,3)color(1,0,0,1)"; color[] = {1, 0, 0, 0.5};
    size = 6; font = "TahomaB"; textSize = 0.03; shadow = 2; importance = 2;
  };
  class Hill {
    drawStyle = "Icon"; texture = "#(argb,8,8,3)color(0,1,0,1)"; color[] = {0, 1, 0};
    size = 4; font = "TahomaB"; textSize = 0.03; shadow = 1;
  };
  class Zone {
    drawStyle = "Area"; texture = "#(argb,8,8,3)color(0,0,1,1)"; color[] = {0, 0, 1, 1};
    size = 7; font = "TahomaB"; textSize = 0.05; shadow = 0; importance = 0.5;
  };
  class Odd {
    drawStyle = "Blob"; color[] = {1, 1, 1, 1}; size = 3; font = "TahomaB"; textSize = 0.02;
    shadow = 0;
  };
};
)cfg";

class LocationsFixture : public ::testing::Test {
protected:
  LocationsFixture() {
    InitConfigStatics();
    InstallParamClassDbHook();
    InitGlobalConfig();
    SetConfig("");
    _previousEngine = GEngine;
    _engine = std::make_unique<EngineDummy>();
    GEngine = _engine.get();
    InitLocationTypeBank();
  }
  ~LocationsFixture() override {
    ExitLocationTypeBank();
    GEngine = _previousEngine;
    _engine.reset();
    ExitGlobalConfig();
  }

  // The global configuration becomes the types and the extra text (the old content goes).
  static void SetConfig(const std::string &extra) {
    const std::string text = std::string(TypesConfig) + extra;
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  LocationTypeBank &Bank() { return GetLocationTypeBank(); }

  testkit::RecordingLog _log;
  std::unique_ptr<EngineDummy> _engine;
  Engine *_previousEngine = nullptr;
};

} // namespace locationstest
