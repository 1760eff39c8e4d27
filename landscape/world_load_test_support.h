// Test-only set-up for loading world files outside a test suite (the fuzz target and the
// loading benchmark): the global configuration with the location types, the sea's surface and a
// complete world class "tiny", the dummy engine, the materials, the core textures, the location
// types and a single-threaded file server of its own. Main thread only.
#pragma once

#include <string>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/input_stream.h"
#include "mission/locations/location_type.h"
#include "settings/global_config.h"

namespace worldload {

inline constexpr const char *Config = R"cfg(
class CfgFonts {};
class CfgFontFamilies { class TahomaB { fonts[] = {}; }; };
class CfgLocationTypes {
  class Mount {
    drawStyle = "mount"; texture = ""; color[] = {1, 0, 0, 0.5}; size = 6; font = "TahomaB";
    textSize = 0.03; shadow = 2; importance = 2;
  };
};
class CfgSurfaces {
  class Water {
    files = "sea_water_*"; rough = 0.25; dust = 0.75; soundEnviron = "water"; impact = "";
    isWater = 1;
  };
};
class CfgCoreData {
  textureDefault = ""; textureHalf = ""; textureBlack = ""; textureZero = "";
  textureLine = ""; textureLine3D = "";
};
class CfgWorlds {
  class DefaultWorld {
    midDetailTexture = ""; seaTexture = ""; seaMaterial = ""; shoreMaterial = "";
    shoreFoamMaterial = ""; shoreWetMaterial = ""; terrainMaterial = "";
    clouds[] = {"", "", "", ""}; clutterGrid = 1.5; clutterDist = 60; noDetailDist = 45;
    fullDetailDist = 4; skyObject = ""; starsObject = ""; pointObject = ""; horizontObject = "";
    haloObject = ""; sunObject = ""; moonObject = ""; rainbowObject = "";
    class Weather {}; class Clutter {}; class Rain { texture = ""; };
  };
  class tiny: DefaultWorld { worldName = "worlds\tiny.wrp"; LandGrid = 50; centerPosition[] = {200, 200}; };
};
)cfg";

// The program's pieces a world load needs, set up for the object's lifetime.
class Environment {
public:
  Environment() {
    InitConfigStatics();
    InstallParamClassDbHook();
    InitGlobalConfig();
    const std::string text(Config);
    QIStrStream in(text.data(), int(text.size()));
    ParamFileParseStream(GlobalConfig(), in, ParamParseOptions());
    InitEngine();
    InitMaterials();
    CoreTextureArray::Load(false);
    InitLocationTypeBank();
  }
  ~Environment() {
    ExitLocationTypeBank();
    ReleaseCoreData();
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
  }
  Environment(const Environment &) = delete;
  Environment &operator=(const Environment &) = delete;

  const ParamEntry &Tiny() const { return *(GlobalConfig() >> "CfgWorlds" >> "tiny"); }

private:
  FileServerST _server;
  InstalledTestServer _installed{_server};
};

} // namespace worldload
