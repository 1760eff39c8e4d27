// The engine's core data: the textures and materials that code rather than models uses (plain
// fill and line textures, track marks, cursors and HUD images, compass faces, side signs and
// flags, lens-flare masks; the materials of shadow volumes, sprites and flares), fetched by fixed
// ids from two global arrays. The texture names come from "CfgCoreData", "CfgInGameUI",
// "CfgWrapperUI" and "CfgWorlds" of the game configuration; the materials are built in code.
// Start-up loads both right after the World exists; shutdown releases them before the texture
// and material banks go. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/llink.h"
#include "core/containers/shared_string.h"

class TexMaterial;
class Texture;

// Core texture ids that other code names.
enum CoreTextureId : int32_t {
  CoreTextureHalf = 1,
  CoreTextureBlack = 2,
  CoreTextureZero = 3,
  CoreTextureDefault = 4,
  CoreTextureLine = 5,
  CoreTextureLine3D = 6,
  CoreTextureTrack = 30,
  CoreTextureTrackFour = 31,
  CoreTextureCompass0 = 38,
  CoreTextureCompass270 = 41,
  CoreTextureEyeFlare = 42,
  CoreTextureFlare0 = 43,
  CoreTextureFlareLast = 58,
  CoreTextureCount = 59,
};

// Core material ids.
enum CoreMaterialId : int32_t {
  CoreMaterialShadowVolume = 0,
  CoreMaterialSprite = 1,
  CoreMaterialSpriteAdd = 2,
  CoreMaterialNonTL = 3,
  CoreMaterialFlare = 4,
  CoreMaterialWhite = 5,
  CoreMaterialCount = 6,
};

// The core textures: after loading 59 entries (id 0 stays empty); textures fetched later by name
// are appended after id 58. The array holds a reference to each texture.
class CoreTextureArray {
public:
  // Loads the table of core textures once (nothing when more than 58 entries exist already);
  // without `full` only ids 1 to 6 and the default texture.
  static void Load(bool full);
  // The texture of the id without a reference; null for an empty entry or an id outside.
  static Texture *Get(int32_t id);
  // The entry whose texture has exactly this name (the same shared string); else the texture is
  // loaded by name and appended (null when it cannot be loaded). The array keeps the reference.
  static Texture *FindOrAdd(const SharedString &name);
  static int32_t Size();
  // Releases every entry and the storage.
  static void Clear();
};

// The six core materials, each a new anonymous material.
class CoreMaterialArray {
public:
  // Sizes the array to 6 and builds ids 0 to 5 anew, releasing the materials that were there.
  static void Init();
  // The core material with that id without a reference; null when the id is not below the
  // array's length.
  static TexMaterial *Get(uint32_t id);
  static int32_t Size();
  // Releases every entry and the storage.
  static void Clear();
};

// `CoreTextureArray::FindOrAdd` with a copy of the name.
Texture *GetCoreTexture(const char *name);

// The texture of "textureDefault" (id 4) while it lives; null before loading or when it failed.
// Models give it to faces that name neither texture nor material.
Texture *DefaultTexture();

// Whether a format from content holds exactly one conversion of an int (d, i, u, o, x or X, with
// flags, width and precision but no '*' and no length) besides any "%%": only then is it used as
// a printf template with one int.
bool IsSingleIntFormat(const char *format);

// Start-up, after the World exists (full = true): the core materials, then the core textures.
void LoadCoreData(bool full = true);
// Shutdown: empties both arrays and the material bank's cache of unused materials. A second
// call finds nothing left.
void ReleaseCoreData();
// Shutdown: releases the scene quality table. The scene keeps its quality presets as constants,
// so there is no table to release.
void ReleaseSceneQualityTable();
