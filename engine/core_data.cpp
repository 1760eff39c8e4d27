#include "engine/core_data.h"

// Stand-in until the texture bank: no core texture is loaded.
void LoadCoreData() {}

// Stand-in until the texture bank: no core texture is held.
void ReleaseCoreTextures() {}

// Stand-in until the scene subsystem: there is no quality table.
void ReleaseSceneQualityTable() {}

TexMaterial *CoreMaterialArray::Get(uint32_t /*id*/) { return nullptr; }
