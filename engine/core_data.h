// The engine's core data ("CfgCoreData": the default textures every display and model falls back
// to) and the scene quality table. Stand-in until the texture bank and the scene subsystem load
// them: nothing is loaded, so the releases have nothing to release. Main thread only.
#pragma once

#include <cstdint>

class TexMaterial;

// Start-up, after the World exists: loads "CfgCoreData".
void LoadCoreData();
// Shutdown: releases the core textures; a second call finds nothing left.
void ReleaseCoreTextures();
// Shutdown: releases the scene quality table.
void ReleaseSceneQualityTable();

// The core materials of "CfgCoreData", by id. Stand-in until the scene subsystem loads them: the
// array is empty, so every id answers null.
class CoreMaterialArray {
public:
  // The core material with that id; null when the id is not below the array's length.
  static TexMaterial *Get(uint32_t id);
};
