// The landscape: the one terrain of the running program, made by start-up with the engine and
// the World and refilled by every world load. It holds the land grid (square words, environment
// bytes, texture indexes, the object and map-object lists of each land square), the finer
// terrain grid of heights, the materials, the world's named locations and the open world file.
// Its member functions are spread over the landscape_*.cpp topic files of this folder. Main
// thread only; no locks.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "engine/objects/object_services.h"
#include "engine/scene/scene_services.h"
#include "engine/scene/terrain_line_of_sight.h"
#include "landscape/grid/array_2d.h"
#include "landscape/grid/quad_tree_grid.h"
#include "landscape/object_list.h"
#include "landscape/placements.h"
#include "mission/locations/location_index.h"
#include "script/base/random_generator.h"

class Engine;
class GameValue;
class ILandscapeWorld;
class Landscape;
class LandCache;
class LODShapeWithShadow;
class MapObjectListCache;
class MapObjectRectIndex;
class ObjectListCache;
class ObjectPlain;
class ObjectRectIndex;
class OutsideTerrain;
class ParamEntry;
struct Plane;
class PreloadDataState;
struct PreloadContext;
class QIFStreamB;
class QIStream;
class RoadNet;
struct SkyChoice;
class SerializeBinStream;
class SurfaceInfo;
class TerrainCache;
class TexMaterial;
class Texture;
class Weather;
struct WaterTextureAnimation;

// Lowest and highest terrain height of one drawing segment.
struct SegmentHeightBounds {
  float minHeight = 0;
  float maxHeight = 0;
};

// Per-world caches of the layers above the landscape (the path planner's operative and
// suppression caches, the lock cache), made after each world is read. Start-up installs the
// factories; without one no cache is made. Each setter answers the previous factory.
using LandscapeCacheFactory = Ref<RefCount> (*)(Landscape &landscape);
LandscapeCacheFactory SetOperCacheFactory(LandscapeCacheFactory factory);
LandscapeCacheFactory SetSuppressCacheFactory(LandscapeCacheFactory factory);
LandscapeCacheFactory SetLockCacheFactory(LandscapeCacheFactory factory);
// Stores a value into the World's global script variables (the editing tool's selection).
// Installed by the World; without one the value is dropped. Answers the previous setter.
using LandscapeVariableSetter = void (*)(const char *name, const GameValue &value);
LandscapeVariableSetter SetLandscapeVariableSetter(LandscapeVariableSetter setter);

class Landscape : public SerializeClass, public IObjectLandscape, public ISceneLandscape {
public:
  // ---- Construction and teardown (landscape.cpp) ----------------------------------------------

  // The bare record of a landscape that serves nothing (tests of its callers).
  Landscape();
  // The one landscape of start-up: the empty 32 x 32 grids of 50 m, the default world class of
  // "CfgWorlds", all heights -5 m. It serves the world objects (`SetObjectLandscape`), the scene
  // (`SetSceneLandscape`) and the static locations until it is destroyed.
  Landscape(Engine *engine, ILandscapeWorld *world);
  ~Landscape() override;
  Landscape(const Landscape &) = delete;
  Landscape &operator=(const Landscape &) = delete;

  // Stores the engine and the World, empties `materials`, makes the caches, the land cache,
  // the clutter caches and the weather anew and resets the sea level.
  void AttachEngine(Engine *engine, ILandscapeWorld *world);
  // The square word of (x, z); outside the grid only the water depth classes (bits 0-1, 5-6) of
  // the nearest edge square.
  uint32_t GetSquareFlags(int32_t x, int32_t z) const;

  // Save and load of the landscape state ("lastObjectID" and the object items).
  int32_t Serialize(ParamArchive &archive) override;
  // Resets the landscape's objects for a new mission.
  virtual void ResetState();

  // ---- Dimensions, grid spacing and resets (landscape_dimensions.cpp) -------------------------

  // Sizes both grids: land lx x lz squares of `grid` metres, terrain tx x tz squares. Sizes that
  // are not square powers of two, above the caps, a terrain grid coarser than the land grid or
  // a square size that is not finite and above 0 are refused with a report line and false,
  // changing nothing; else every per-square grid is re-created empty.
  bool SetDimensions(int32_t lx, int32_t lz, int32_t tx, int32_t tz, float grid);
  // Sets the land square size and the derived terrain spacing; whether the level-of-detail
  // bias changed.
  bool SetLandGrid(float grid);
  // Recomputes the terrain level-of-detail bias from the World's view distance and preferred
  // terrain grid; true (the land cache cleared) when it changed. False without a World.
  bool UpdateTerrainLodBias();
  void ReleaseDerivedCaches();
  // After a world is read: the per-world caches and the object-list caches anew.
  void ResetDerivedCaches();
  void FlushSegmentCaches();
  // The outside terrain anew from `heights` when `enableTerrainSynth` is set (none on a grid of
  // fewer than 41 vertices per side, with a report line).
  void RebuildOutsideTerrain();
  // Drops what a world leaves: roads, placements; reports every object-id link still
  // registered ("Link to %x (%s) not released") and detaches it.
  void ReleaseContents();
  void ReleaseDrawingData();

  // ---- World configuration (landscape_world_config.cpp) ---------------------------------------

  // Back to the empty state, then the settings of one world class of "CfgWorlds".
  void Init(const ParamEntry &worldClass);

  // ---- World files (landscape_world_file.cpp) --------------------------------------------------

  // Opens the world file (a bank entry or a plain file) and reads it; the file stays open for
  // the cells' records. 0 when loaded; 12 when it cannot be opened or the old-format reader
  // fails, 3 for a refused version, 4 for a damaged file. A nonzero answer reports "Cannot load
  // world '%s'" and leaves the empty flat world of the class (32 x 32 squares of 50 m) with no
  // world name and no file.
  int32_t LoadWorld(const char *name, const ParamEntry &worldClass);
  // Reads an "OPRW" world from the stream; false (nothing read) when it lacks the magic. The
  // stream's error tells a refused version (3) or damage (4).
  bool LoadWorldFile(SerializeBinStream &stream, const ParamEntry &worldClass);
  // The "OPRW" format in the stream's direction (loading only for now).
  void TransferWorld(SerializeBinStream &stream, const ParamEntry &worldClass);
  // The "2WVR"-"8WVR" formats: 0, or 12 when the stream fails or the data are not of them.
  int32_t LoadOldWorld(QIStream &in, const ParamEntry &worldClass);
  // Entry `index` of `materials` from the world file's texture name, as `SetTexture` makes it;
  // entry 0 too (which `SetTexture` keeps for the reset of the table).
  void SetWorldTexture(int32_t index, const char *name);
  // A cell flagged for simulated entities: read (waiting up to 30 s for its bytes) and, when an
  // object of it has a simulated entity type, held for the whole world.
  void LoadFlaggedCell(int32_t x, int32_t z);

  // ---- Terrain and water materials (landscape_materials.cpp) ----------------------------------

  // Entry `index` of `materials` from a material file name (".rvmat"; other names reported).
  void SetTexture(int32_t index, const char *name);
  void SetTextureAndReload(int32_t index, const char *name);
  // The material beyond the grid from the world class's "OutsideTerrain" (none without it);
  // writes whether the outside terrain is synthesized.
  Ref<TexMaterial> MakeOutsideMaterial(const ParamEntry &worldClass, TexMaterial *baseMaterial,
                                       bool &terrainSynth);
  void DefaultOutsideMaterial();
  void UpdateTerrainSettings(bool force);
  // Whether the sea texture and the sea and shore materials are ready at squared distance
  // `distance2`; requests what is missing.
  bool PreloadSea(float distance2, float textureArea);

  // ---- Per-cell object lists and their caches (landscape_object_lists.cpp,
  // object_list_cache.cpp) ---------------------------------------------------------------------
  // With streaming (an `objectIndex`) a cell's list is held by locks (`_lockCount`): handles,
  // locks of its static objects, the cache while the list waits there, and permanent holds.
  // Without an index every list stays in memory, handles are unlocked and locks do nothing.

  // The cell's list: mode 0 loads it now when needed, mode 1 only when its records are ready
  // (any mode but 0 and 2 acts as 1), mode 2 gives an unmanaged handle that neither loads nor
  // locks.
  ObjectListHandle UseObjectList(int32_t x, int32_t z, int32_t mode = 0);
  // One hold more on the list (or the cell's list, when it has one); a cached list leaves the
  // cache. Only with streaming.
  void LockObjectList(ObjectListFull &list);
  void LockObjectList(int32_t x, int32_t z) override;
  // One hold less on the cell's list; the last one goes through `ReleaseObjectList`.
  void UnlockObjectList(int32_t x, int32_t z) override;
  // The last hold of a loaded list goes: a cell with file data puts the list into the cache,
  // any other cell drops the hold (an empty list nobody holds is deleted).
  void ReleaseObjectList(int32_t x, int32_t z, ObjectListFull &list);
  // `UnlockObjectList` for a cell whose list holds a static object (the World's rectangle of
  // locked cells).
  void UnlockStaticObjectList(int32_t x, int32_t z);
  // Takes the cell's list out of the grid (and the cache) and destroys it with its references.
  void DeleteObjectList(int32_t x, int32_t z);
  // True without streaming; else whether the cell has a list with a hold.
  bool IsObjectListLocked(int32_t x, int32_t z) const override;
  // One hold goes; at none the world-file objects (kinds 1, 2) leave the list, and an empty list
  // is deleted from its cell ("RefCount %d for %d, %d" when a hold came back meanwhile).
  void DropObjectListHold(ObjectListFull &list);
  // The cell loader: makes the cell's list, takes the loader's hold and fills it from the
  // world file (`ReadObjectRecords`). Whether the cell's list is in the grid (loaded now or held
  // already).
  bool LoadObjectList(int32_t x, int32_t z, bool onlyWhenReady);
  // Whether the bytes of the range are in memory and every model they name is ready; asks the
  // file server for the range with the priority (landscape_world_stream.cpp).
  virtual bool PreloadObjectRecords(int32_t priority, int32_t x, int32_t z, int32_t start,
                                    int32_t end);
  // Fills the list from the world file's records of [start, end): one object per record, a
  // negative `ID` ends the cell ("Terminator"), records of a bad model index are skipped and
  // counted in one report line.
  virtual void ReadObjectRecords(ObjectListFull &list, int32_t start, int32_t end);
  // 1: nothing to read or the list is held; 0: not yet (also while the loading category of the
  // frame budget is spent); 2: read now, the list left in the cache.
  int32_t RequestObjectList(int32_t priority, int32_t x, int32_t z) override;
  // Loads the cell's list and, when it holds a static object, keeps a hold that is never given
  // back.
  void KeepObjectList(int32_t x, int32_t z);
  // One cell of the preload around a position: the sea's textures under a cell below sea level,
  // then the cell's object list. False when the caller should stop walking cells (time up, or
  // the not-ready allowance used up).
  bool PreloadCell(int32_t x, int32_t z, PreloadContext &context, bool withTextures);

  // The caches of unheld lists, registered with the memory manager; the three AI caches.
  void CreateCaches();
  void ReleaseCaches();
  void ResetObjectListCaches();
  // A new empty object index of landRange x landRange.
  void InitObjectRectIndex();

  // ---- Per-square file index and model table (object_rect_index.cpp) --------------------------

  // Whether the square's object records in the world file name a model whose entity type must
  // be simulated. Waits up to 30 s for the range's bytes; records naming no model of the table
  // are left out.
  bool CellHasEntityObject(int32_t x, int32_t z);
  // With a map-object index whether the square's byte range is empty, else whether it has no
  // map-object list or an empty one.
  bool IsMapCellEmpty(int32_t x, int32_t z) const;

  // ---- Object placement in the square lists (landscape_placement.cpp) -------------------------
  // The quiet flag leaves the bounds and the terrain drawing alone (bulk loading, followed by
  // `ObjectListFull::UpdateBounds`).

  // Adds the object to the square's list, made when missing; its index there.
  int32_t AddObjectToSquare(Object *object, int32_t x, int32_t z, bool quiet = false);
  // The square under the object's position (a position that is not finite counts as 0; squares
  // beyond the grid are clamped to it) into the outputs when given, then `AddObjectToSquare`.
  int32_t AddObjectAtPosition(Object *object, int32_t *outX = nullptr, int32_t *outZ = nullptr,
                              bool quiet = false);
  // Takes the object out of the first list holding it: the square its id names, the square
  // under it, the 3 x 3 around that, then every square ("ObjId object was moved" when the named
  // square lacks it). An emptied list nobody holds is deleted.
  void RemoveObject(Object *object);
  // A world-file object of the model at the transform in square (x, z), with a static id whose
  // index is unique in the square; a model that does not load gives an object without shape.
  // Null when no id can be had.
  Ref<Object> CreateMapObject(int32_t index, const char *name, uint32_t loadFlags,
                              const Matrix4P &transform, int32_t x, int32_t z, bool quiet);
  // `CreateMapObject` in the square under the transform's position.
  Ref<Object> AddMapObject(int32_t index, const char *name, const Matrix4P &transform, bool quiet);
  // A run-time object of the model (a new `lastObjectID`), turned by the angle (degrees) about
  // the vertical axis, its bounding centre at the position.
  Ref<Object> CreateObjectAt(const Vector3 &position, float angle, LODShapeWithShadow *shape);
  Ref<Object> CreateObjectByName(float x, float y, float z, float angle, const char *name);
  struct SelectionItem {
    ObjectId id;
    Vector3 position;
  };
  // The editing tool's selection: the objects of the items' ids that exist, as a script array
  // given to the installed variable setter under "zvk_prospel_selection".
  void PublishSelection(const AutoArray<SelectionItem> &items);

  // ---- Object ids and lookup by id (landscape_object_ids.cpp) ---------------------------------
  // A static `ObjectId` names the square and an index in it; a created object's id is its `ID`
  // + 1 (`ID` drawn from `lastObjectID`).

  // The static object of the id with one more hold on the square the id names (the object's
  // unlock gives it back there); an object that moved is searched up to 4 squares around. Null,
  // with a log line, for a created id, a square beyond the grid or an object not found.
  Object *GetObject(ObjectId id);
  // A locked link to the object whose `ID` is id, searched from square (x, z) outward over the
  // whole grid (a performance warning beyond 9 rings); a null link when there is none.
  LockedObjectLink FindObjectNear(int32_t id, int32_t x, int32_t z);
  // The `ObjectId` of that object; 0 when there is none.
  ObjectId FindObjectIdNear(int32_t id, int32_t x, int32_t z);
  // As the two above from the square under the position (clamped to the grid).
  LockedObjectLink FindObjectAt(int32_t id, const Vector3 &pos);
  ObjectId FindObjectIdAt(int32_t id, const Vector3 &pos);
  // After a world load: every later object carrying an `ID` already seen gets a new one from
  // `lastObjectID` ("Double id %d detected (%dx)"); a forest object yields its `ID` instead.
  void ResolveDuplicateIds();
  // Objects that are not world-file objects lose their ids; `lastObjectID` = `initialObjectID`.
  void ResetObjectIds();
  // The next object number: `lastObjectID` + 1, stored back.
  int32_t NextObjectId() { return ++lastObjectID; }
  // The land square under a world coordinate: nearest integer of c x `invLandGrid` - 0.5 (not
  // finite counts as 0), clamped to [0, landRangeMask].
  int32_t LandSquareOf(float c) const;

  // ---- Static object ids and cell object helpers (landscape_cell_helpers.cpp) -----------------

  // A static id of square (x, z) whose index is not used in the square's list: the wanted index
  // (mod 2048), else stepping by 211. 0 with a report line for a square beyond 1023 or a square
  // without a free index on that path.
  ObjectId NewStaticObjectId(int32_t index, int32_t x, int32_t z);
  // The list of the square the object's id names (static) or the square under it (clamped).
  ObjectListFull *ObjectListSlotOf(const Object &object) const;
  // Appends the roadway objects of the 3 x 3 squares around (x, z), clamped to the grid (no
  // references taken).
  void CollectRoadwayObjectsAround(int32_t x, int32_t z, AutoArray<Object *> &out);
  // The square named by the first static object of the list; -1, -1 when it has none.
  static void FirstStaticSquare(const ObjectListFull &list, int32_t &x, int32_t &z);
  // The three path-planning caches anew from their factories (none without a factory).
  void RecreateAiCaches();
  // Empties the operative-field cache. Stand-in until path planning: there is nothing to clear.
  void ClearOperCache();
  // Whether the file's bytes are all in memory (asked at priority 1000); true for a name
  // without a dot.
  static bool FileDataReady(const char *name);

  // ---- Derived world data: height summaries (landscape_summaries.cpp) -------------------------

  // The lowest height of every water cell (g x 50 m, g the land cache's water grid size) in
  // `waterCellMinHeights`, in steps of 0.05 m clamped to -127 ... 127; with `reset` every cell
  // 0, `maxHeight` 0 and the clutter height grids emptied.
  void BuildWaterCellMinHeights(bool reset);
  // The water cells, then `maxHeight` (the highest vertex, at least 0) and the clutter maps;
  // with `reset` both summaries 0.
  void UpdateHeightSummary(bool reset);

  // ---- Mount locations and location isolation (landscape_mounts.cpp) --------------------------

  // A "Mount" location at every inner vertex above 0 m higher than its lower and left
  // neighbours and at least as high as the others, then `UpdateLocationIsolation`.
  void CreateMounts();
  // The `separation` of every location: the distance to the nearest more important one of its
  // draw style (location_isolation.h).
  void UpdateLocationIsolation();
  // Removes every "Mount" location, updates the isolation and releases `roadNet`.
  void RemoveMounts();

  // ---- Sea surface, waves and water coordinates (landscape_sea.cpp) ---------------------------
  // The server's engine does not animate water: the sea then stands at `seaLevel` everywhere.

  float SeaSurfaceHeight(float x, float z) const;
  float MaxSeaSurfaceHeight() const;
  // The weather's wave height now: its wave column at the current overcast (0 without a
  // weather; a test landscape may say otherwise).
  virtual float WaveHeight() const;
  // Wave speeds 0.04 and 0.02 and the amplitude WaveHeight / 2.
  void WaveParameters(float &speed1, float &speed2, float &amplitude) const;
  // Radius and angle (x 79.57747) of (x, z) around the map centre, all in units of 50 m.
  void PolarAroundCentre(float &radius, float &angle, float x, float z) const;
  // Water texture coordinates of (x, z) (50 m units) for the water grid size: the polar pair
  // scaled by the engine's water coordinate scale when it gives one, else x and z.
  void WaterTexCoords(float &u, float &v, float x, float z, int32_t gridSize) const;
  // The same without scale and offset.
  void WaveCoords(float &u, float &v, float x, float z, int32_t gridSize) const;
  // The water textures' animation phases now, and the three texture transforms moved on.
  void AnimateWaterTextures(WaterTextureAnimation &animation, Matrix4P &first, Matrix4P &second,
                            Matrix4P &third) const;
  // The weather's rain density.
  float GetRain() const;

  // ---- Environment values and random helpers (landscape_environment.cpp) ----------------------

  // How much of environment `index` (0 sea, 1 trees, 2 open land, 3 houses) surrounds the
  // point, 0 ... 1, bilinear over the land squares' levels; a bad index writes "Bad EnvType"
  // for each of the four squares and answers 0.
  float EnvironmentValue(const Vector3 &pos, int32_t index) const;
  // The environment byte of land square (x, z); outside the land grid that of the nearest edge
  // square with only sea and open land kept (& 0x33).
  uint8_t LandLayersClamped(int32_t x, int32_t z) const;
  // A value in [0, 1] fixed by the object's number and k (the six lowest bits of each).
  float ObjectRandom(int32_t worldId, int32_t salt) const override;
  static float Random3(int32_t a, int32_t b, int32_t c);
  // The index of the clutter type of that name; -1 when none. Stand-in until the ground
  // clutter: no types, -1.
  int32_t FindClutterIndex(const char *name) const;
  // u = b c - a d, v = a c + b d.
  static void RotateDirection(float a, float b, float c, float d, float &u, float &v);

  // ---- Drawing set-up: sky, clouds, square materials (landscape_drawing.cpp) ------------------

  void InitSky(const ParamEntry &worldClass);
  void ResetCloudField();
  // The material of a land square: its `materials` entry, `outsideMaterial` outside the grid.
  TexMaterial *GetSquareMaterial(int32_t x, int32_t z) const;

  // ---- Weather (landscape_weather.cpp) ---------------------------------------------------------
  // A new weather (the default world's) replaces the old one.
  void CreateWeather();
  // The world class's "Weather" over the current tables.
  void LoadWeather(const ParamEntry &worldClass);
  void ResetWeather();
  // One weather step: the engine's rain, the weather, tide and sea level, the cost cache upkeep.
  void SimulateWeather(float seconds);
  void SetRain(float density, float seconds);
  void SetWind(const Vector3 &wind, bool manual);
  void SetFog(float fog);
  void SetOvercast(float overcast, bool force) override;
  void SetFog(float fog, bool immediately) override;
  float Overcast() const override;
  float Fog() const override;
  Vector3 GetWindSlow() const;
  Vector3 GetWindFast() const;
  float GetRainDensity() const;
  float GetCloudPosition() const;
  float GetCloudAlpha() const;
  float GetCloudBrightness() const;
  float GetCloudHeight() const;
  float GetCloudSize() const;
  float GetCloudThrough() const;
  float GetCloudDiffuse() const;
  int32_t SerializeRain(ParamArchive &archive);
  // The sky textures of the chosen levels to the sky and horizon materials, the sky colours to
  // the scene.
  void ApplySky(const SkyChoice &choice);
  // The main light's colours for the sun height key and light value h at the sky's overcast.
  float GetLighting(Color &ambient, Color &diffuse, Color &sky, float key, float h) const override;
  void GetSkyColors(Color &first, Color &second, float key) const override;
  // Air and black and white surface temperatures dayOffset days from now.
  void GetTemperature(float &air, float &black, float &white, float dayOffset) const;
  Weather *GetWeather() const { return weather; }

  // ---- Weather, clutter and layer grids (landscape_weather_clutter.cpp) -----------------------

  void LoadClutter(const ParamEntry &worldClass);
  void ReleaseClutterData();
  void ClearLayerMasksAndClutter();
  void ClearClutter();
  void BuildClutterPosMaps();
  void CreateClutterCaches();
  // Sizes `vertexLayers` to the terrain grid; each byte from the layer masks, or 0.
  void BuildLayerMap(bool fromMasks);
  // `vertexBytesFile` sized to the terrain grid and zeroed, then copied into `vertexBytes`.
  void InitClutterHeightMap();
  void ResetClutterHeightMap();
  void FlushTerrainMaterialCaches();
  void ReapplyClutterHeightClearing();

  // ---- Terrain vertex heights and the terrain cache (landscape_heights.cpp) -------------------
  // Every vertex read goes through one rule: inside [0, terrainRangeMask] on both indices from
  // `heights`, else `VertexHeight` (the outside terrain, or the nearest edge vertex repeated).

  // The height of any vertex (i, j); outside the grid from the cache's blocks when it covers
  // the vertex, else from the outside terrain, else the nearest edge vertex.
  float VertexHeight(int32_t i, int32_t j, const TerrainCache *cache = nullptr) const;
  // Note the order: row j first, then column i.
  float ClippedVertexHeight(int32_t j, int32_t i) const;
  // The landscape's cache of outside heights for a rectangle of land squares [x0, x1) x [z0, z1),
  // made or reused; none without an outside terrain or for a rectangle inside the grid (the
  // held cache is then dropped).
  TerrainCache *GetTerrainCache(int32_t x0, int32_t z0, int32_t x1, int32_t z1);
  // How far y lies above the highest outside terrain of land square (i, j) beyond the grid;
  // -3.4028235e38 inside the grid or without an outside terrain.
  float HeightAboveOutsideTerrain(int32_t i, int32_t j, float y) const;
  // Unit vector from the central differences of the neighbours; it points into the ground.
  Vector3 VertexNormal(int32_t i, int32_t j) const;
  // Ground height with its slope, surface texture and the texture's random bump of amplitude
  // `amplitude` (written to `bump`; the height does not include it).
  float SurfaceHeightWithBump(float x, float z, float &dX, float &dZ, Texture *&texture,
                              float amplitude, float &bump) const;
  // A 1 m lattice noise repeating every 64 m, in [-amplitude / 2, amplitude / 2].
  float SurfaceBump(float x, float z, float amplitude) const;
  float SurfaceHeightOnBaseGrid(float x, float z) const;
  // The per-vertex byte layer interpolated at the point, x 0.01; corners beyond the grid count 0.
  float VertexBytesAt(float x, float z) const;
  // Writes one vertex of `heights` and raises `maxHeight`; a vertex outside the grid is ignored.
  void SetVertexHeight(int32_t i, int32_t j, float height);

  // ---- Ground and sea surface heights (landscape_surface.cpp) ---------------------------------
  // The ground is planar over two triangles per square, cut by the diagonal from vertex (i+1, j)
  // to vertex (i, j+1). Slopes are dY/dX, dY/dZ; both or neither are asked. Coordinates that are
  // not finite count as 0; far ones are clamped to 4194304 grid squares.

  float SurfaceHeight(float x, float z) const final;
  float SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const override;
  float SurfaceHeightWithSlope(float x, float z, float *dX, float *dZ,
                               Texture **texture = nullptr) const;
  // The ground, or the sea surface where that is higher (only below 1.75 m); over the sea the
  // slope is 0 and the texture `seaTexture`.
  float SurfaceHeightAboveWater(float x, float z, float *dX = nullptr, float *dZ = nullptr,
                                Texture **texture = nullptr) const;
  // The ground, or the highest sea surface of the moment where that is higher (below 1.75 m).
  float SurfaceHeightOrSeaLevel(float x, float z) const;
  // The ground on the grid of every 2^level-th vertex (level 0 to 2).
  float SurfaceHeightAtLevel(float x, float z, int32_t level) const;
  // The heights of vertex (i, j) of level `level` (0 to 2) as seen at levels 0, 1 and 2.
  void VertexLodHeights(float out[3], int32_t i, int32_t j, int32_t level) const;
  Vector3 SurfaceNormal(float x, float z) const;
  // The plane of the ground triangle under the point (normal not normalised).
  void SurfacePlane(Plane &plane, float x, float z) const;
  Vector3 PointAboveSurface(float x, float y, float z) const;
  float HeightAboveSurface(const Vector3 &pos) const;
  float HeightAboveGround(const Vector3 &pos) const;
  // The surface texture at terrain vertex (i, j). Stand-in until the ground clutter's layers:
  // no texture.
  virtual Texture *LayerTextureAt(int32_t i, int32_t j) const { return (void)i, (void)j, nullptr; }

  // ---- Services of the world objects and the scene (landscape_services.cpp) -------------------

  void MoveObjectTransform(Object &object, const Matrix4P &transform) override;
  void MoveObjectPosition(Object &object, const Vector3 &position) override;
  Color SkyColor(float elevation) const override { return (void)elevation, BlackColor; }
  float IntersectWithGround(const Vector3 &origin, const Vector3 &direction,
                            float limit) const override {
    return (void)origin, (void)direction, limit;
  }
  void ObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore, const Vector3 &from,
                           const Vector3 &to) const override {
    (void)buffer, (void)ignore, (void)from, (void)to;
  }
  // 1.0 when the line between the two points passes clear of the terrain, 0.0 when blocked.
  float TerrainLineOfSight(const Vector3 &from, const Vector3 &to) const;
  // The read-only view of the height grid and square flags.
  virtual TerrainGridView GetTerrainGridView() const;

  // ==== The record =============================================================================
  // Members in the order of construction; teardown runs the destructor's steps, then the rest
  // in reverse order.

  // Dimensions (SetDimensions).
  int32_t landRange = 0, landRangeMask = 0, landRangeLog = 0;
  float invLandRange = 0;
  float landGrid = 0, invLandGrid = 0;
  int32_t terrainRange = 0, terrainRangeMask = 0, terrainRangeLog = 0, baseTerrainRangeLog = 0;
  float terrainGrid = 0, invTerrainGrid = 0;
  float terrainLodBias = 0;

  // Links given at construction, not owned.
  Engine *engine = nullptr;
  ILandscapeWorld *world = nullptr;

  // Square word and environment byte of each land square.
  QuadTreeGrid<uint16_t, QuadPacking::Pair> squareFlags;
  QuadTreeGrid<uint8_t, QuadPacking::Quad> landLayers;
  // The world's named locations and "Mount" points.
  LocationIndex locations;
  // Owned road network; null before a world.
  RoadNet *roadNet = nullptr;
  // Per-world caches of path planning, suppression and locks (LandscapeCacheFactory).
  Ref<RefCount> operCache, suppressCache, lockCache;
  // Per land square, the byte range of its object (map-object) records in the world file.
  Ref<ObjectRectIndex> objectIndex;
  Ref<MapObjectRectIndex> mapObjectIndex;
  Ref<ObjectListCache> objectListCache;
  Ref<MapObjectListCache> mapObjectListCache;
  Ref<PreloadDataState> preloadState;
  Ref<TerrainCache> terrainCache;

  // The world file.
  bool objectsFromFile = false;
  RefString worldName;
  // Owned; kept open while a world is loaded (cell lists are read from it on demand).
  QIFStreamB *worldFile = nullptr;
  int32_t fileVersion = 0;
  bool fileUsesLzo = false;
  AutoArray<PlacementEntry> placements;
  AutoArray<ActivePlacement> activePlacements;
  // World-file offset of the skipped per-vertex block; -1 when none.
  int32_t vertexBlockFilePos = -1;

  // Materials: one per texture index; water, shore and detail textures.
  AutoArray<Ref<TexMaterial>> materials;
  Ref<Texture> seaTexture, midDetailTexture;
  Ref<TexMaterial> seaMaterial, shoreMaterial, shoreFoamMaterial, shoreWetMaterial;
  Ref<TexMaterial> outsideMaterial;
  bool enableTerrainSynth = false;
  // Index into `materials` of each land square.
  QuadTreeGrid<uint16_t, QuadPacking::Pair> squareTextures;

  // The loaded object (map-object) list of each land square, null when none is loaded.
  QuadTreeGrid<Owned<ObjectListFull>> objectGrid;
  QuadTreeGrid<Owned<MapObjectListFull>> mapObjectGrid;

  // Terrain bump noise.
  RandomGenerator random{0, 148756};

  // Heights of the terrain vertices (metres), terrainRange x terrainRange, row z, column x.
  Array2D<float> heights;
  // Owned; the terrain beyond the grid, or null.
  OutsideTerrain *outsideTerrain = nullptr;
  // Minimum and maximum height per drawing segment.
  Array2D<SegmentHeightBounds> segmentHeightBounds;
  // Terrain-sized byte grids: layer index per vertex, clutter heights (active and as read).
  Array2D<uint8_t> vertexLayers;
  Array2D<uint8_t> vertexBytes;
  Array2D<uint8_t> vertexBytesFile;
  float maxHeight = 0;
  // Lowest terrain height of each 50 m water cell.
  Array2D<int8_t> waterCellMinHeights;

  // Clutter and detail distances; forest and rock square thresholds.
  float clutterGrid = 0, clutterDist = 0, noDetailDist = 0, fullDetailDist = 0;
  int32_t minTreesInForestSquare = 0, minRocksInRockSquare = 0;

  // Clouds, sky objects and weather textures.
  Ref<ObjectPlain> clouds[4];
  Ref<Object> skyObject;
  Ref<TexMaterial> skyMaterial, horizonMaterial;
  Ref<Object> horizonObject, sunObject, sunModelObject, moonObject, rainbowObject, starsObject,
      pointObject;
  Ref<Texture> rainTexture, noiseTexture;

  // The weather (made with the landscape).
  Ref<Weather> weather;
  // Sea level (metres): the tide (seaLevelBase) with the slow waves of the frequency (Hz).
  float seaLevelBase = 0;
  float seaLevel = 0;
  float seaLevelFrequency = 0;

  // Last object number handed out, and its value right after loading.
  int32_t lastObjectID = -1, initialObjectID = -1;

  // Owned; cached land and water segments.
  LandCache *landCache = nullptr;
  // Surface properties of the sea ("CfgSurfaces" >> "Water").
  Ref<SurfaceInfo> waterSurface;
};

// The one landscape, or null while none exists. Destroying it clears the pointer.
extern Landscape *GLandscape;
