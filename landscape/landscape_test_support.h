// Test-only fixture of the landscape: the global configuration with a complete "DefaultWorld"
// in "CfgWorlds", the sea's surface in "CfgSurfaces", the location types and the core textures
// the terrain materials name; the dummy engine, the materials, the core textures and the
// location type bank; a recording log. The start-up landscape runs `Init` with "DefaultWorld",
// so every test that builds one needs all of this. The log starts empty in each test.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "files/streams/input_stream.h"
#include "mission/locations/location_type.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace landscapetest {

// A complete "Weather" class: two overcast levels, one two-row lighting table, both bolt kinds
// without model or sound, 12 values in each monthly array and the three factors.
inline std::string WeatherClassText() {
  const std::string level = " sky = \"\"; skyR = \"\"; horizon = \"\"; alpha = 0.5; bright = 0.5;"
                            " speed = 0.1; size = 1; height = 0.7; through = 0.5; cloudDiffuse = 1;"
                            " waves = 0; lightingOvercast = ";
  const std::string row = ", {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1},"
                          " {1, 1, 1}, 1};";
  const std::string months = "[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};";
  const std::string bolt = " model = \"\"; soundFar[] = {\"\", 1, 1, 100};"
                           " soundNear[] = {\"\", 1, 1, 100}; ";
  return "class Weather { class Overcast { class Weather1 { overcast = 0;" + level +
         "0; }; class Weather2 { overcast = 1;" + level +
         "1; }; }; class Lighting { class Clear { overcast = 0; night[] = {-10" + row +
         " day[] = {30" + row + " }; }; class ThunderboltNorm {" + bolt +
         "}; class ThunderboltHeavy {" + bolt + "}; temperatureDayMax" + months +
         " temperatureDayMin" + months + " temperatureNightMax" + months + " temperatureNightMin" +
         months +
         " overcastTemperatureFactor = 0.5; blackSurfaceTemperatureDelta = 2;"
         " whiteSurfaceTemperatureDelta = 1; };";
}

// The keys of a complete world class, one per line; `WorldClass` leaves out those asked.
inline const std::vector<std::string> &WorldKeys() {
  static const std::vector<std::string> keys = {
      "midDetailTexture = \"\";",
      "seaTexture = \"\";",
      "seaMaterial = \"\";",
      "shoreMaterial = \"\";",
      "shoreFoamMaterial = \"\";",
      "shoreWetMaterial = \"\";",
      "terrainMaterial = \"\";",
      "clouds[] = {\"\", \"\", \"\", \"\"};",
      "clutterGrid = 1.5;",
      "clutterDist = 60;",
      "noDetailDist = 45;",
      "fullDetailDist = 4;",
      "skyObject = \"\";",
      "starsObject = \"\";",
      "pointObject = \"\";",
      "horizontObject = \"\";",
      "haloObject = \"\";",
      "sunObject = \"\";",
      "moonObject = \"\";",
      "rainbowObject = \"\";",
      WeatherClassText(),
      "class Clutter {};",
      "class Rain { texture = \"\"; };",
  };
  return keys;
}

// The text of a world class: every key of `WorldKeys` whose text does not start with one of
// `omit`, then `extra` (keys given there replace none: leave the key out to set it).
inline std::string WorldClass(const std::string &name, const std::vector<std::string> &omit = {},
                              const std::string &extra = "") {
  std::string text = "class " + name + " {\n";
  for (const std::string &key : WorldKeys()) {
    bool skip = false;
    for (const std::string &prefix : omit)
      skip = skip || key.compare(0, prefix.size(), prefix) == 0;
    if (!skip)
      text += "  " + key + "\n";
  }
  return text + extra + "\n};\n";
}

// Everything but "CfgWorlds". "Name" has no importance, "Hill" 0.5.
inline constexpr const char *BaseConfig = R"cfg(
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
    drawStyle = "mount"; texture = ""; color[] = {1, 0, 0, 0.5}; size = 6; font = "TahomaB";
    textSize = 0.03; shadow = 2; importance = 2;
  };
  class Hill {
    drawStyle = "icon"; texture = ""; color[] = {0, 1, 0, 1}; size = 4; font = "TahomaB";
    textSize = 0.03; shadow = 1; importance = 0.5;
  };
};
class CfgSurfaces {
  class Water {
    files = "sea_water_*"; rough = 0.25; dust = 0.75; soundEnviron = "water"; impact = "";
    isWater = 1;
  };
};
class CfgCoreData {
  textureDefault = ""; textureHalf = "core\half.paa"; textureBlack = ""; textureZero = "";
  textureLine = ""; textureLine3D = "";
};
)cfg";

class LandscapeFixture : public ::testing::Test {
protected:
  LandscapeFixture() {
    InitConfigStatics();
    InstallParamClassDbHook();
    InitGlobalConfig();
    SetWorlds("");
    InitEngine();
    InitMaterials();
    CoreTextureArray::Load(false);
    InitLocationTypeBank();
    _log.Clear();
  }
  ~LandscapeFixture() override {
    ExitLocationTypeBank();
    ReleaseCoreData();
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
  }

  // The global configuration becomes the base classes and a "CfgWorlds" of a complete
  // "DefaultWorld" and the extra classes given (the old content goes).
  static void SetWorlds(const std::string &extraWorlds) {
    const std::string text = std::string(BaseConfig) + "class CfgWorlds {\n" +
                             WorldClass("DefaultWorld") + extraWorlds + "};\n";
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }
  // The world class of that name in "CfgWorlds".
  static ParamEntryRef World(const char *name) { return GlobalConfig() >> "CfgWorlds" >> name; }

  testkit::RecordingLog _log;
};

} // namespace landscapetest
