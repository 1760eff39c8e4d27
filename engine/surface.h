// Ground surfaces: what lies under a wheel, a foot or a bullet (roughness, dust, sound
// environment, water, bullet penetration, ground clutter, hit sound), loaded from a class of
// "CfgSurfaces" or from a surface file, and the name patterns that match textures to them. The
// texture bank owns the list of surfaces; textures point into it without owning. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"

class ParamEntry;
class TextureSampler;

// Ground types: the index of the six ground weights.
enum GroundType : int32_t {
  GroundGrass = 0,
  GroundRock = 1,
  GroundSand = 2,
  GroundMud = 3,
  GroundGravel = 4,
  GroundAsphalt = 5,
  GroundTypeCount = 6,
};

// One kind of ground clutter that grows on a surface.
struct SurfaceClutter {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Sum of the probabilities of this and every earlier entry.
  float probability = 0;
  // Lower-case clutter class name.
  SharedString name;
  // Resolved by the ground-clutter code; -1 until then.
  int32_t index = -1;
};

class SurfaceInfo : public RefCount {
public:
  // The not-loaded state: empty names, no clutter, thickness -1, hit sound 0.
  SurfaceInfo();
  // A name beginning with '#' loads "CfgSurfaces" >> (the rest) of the game configuration (a
  // missing class is reported there); any other name is a surface file parsed with a fresh
  // namespace: loaded from its root when that holds an entry, else "Cannot load surface info %s"
  // and the surface stays not loaded. A file name that leaves its folder is not read.
  explicit SurfaceInfo(const char *name);
  SurfaceInfo(const SurfaceInfo &) = delete;
  SurfaceInfo &operator=(const SurfaceInfo &) = delete;
  ~SurfaceInfo() override;

  // Reads every key of the class (required keys through the reporting lookup).
  void Load(const ParamEntry &cls);
  // Rough, dust, bullet penetrability and terrain clutter factor 0; not water.
  void Reset();

  // The weight of a ground type; 0 for a type beyond the weights.
  float GetGroundWeight(int32_t type) const;

  const SharedString &GetName() const { return _name; }
  const SharedString &GetClassName() const { return _className; }
  const SharedString &GetFiles() const { return _files; }
  const SharedString &GetPattern() const { return _pattern; }
  void SetFiles(const SharedString &files) { _files = files; }
  void SetPattern(const SharedString &pattern) { _pattern = pattern; }
  float GetRough() const { return _rough; }
  float GetDust() const { return _dust; }
  // The sea's record, which the landscape fills from four keys of the water class.
  void SetRough(float rough) { _rough = rough; }
  void SetDust(float dust) { _dust = dust; }
  void SetSoundEnviron(const SharedString &environ) { _soundEnviron = environ; }
  float GetBulletPenetrability() const { return _bulletPenetrability; }
  float GetThickness() const { return _thickness; }
  bool IsWater() const { return _isWater; }
  const SharedString &GetSoundEnviron() const { return _soundEnviron; }
  const SharedString &GetImpact() const { return _impact; }
  const AutoArray<SurfaceClutter> &GetClutter() const { return _clutter; }
  SurfaceClutter &GetClutter(int32_t i) { return _clutter[i]; }
  TextureSampler *GetHeightMap() const;
  float GetTerrainClutterFactor() const { return _terrainClutterFactor; }
  int32_t GetHitSound() const { return _hitSound; }

private:
  void LoadClutter(const ParamEntry &character);

  SharedString _files;
  SharedString _pattern;
  SharedString _name;
  SharedString _className;
  float _rough = 0;
  float _dust = 0;
  float _bulletPenetrability = 0;
  float _thickness = -1.0f;
  bool _isWater = false;
  SharedString _soundEnviron;
  SharedString _impact;
  AutoArray<SurfaceClutter> _clutter;
  Ref<TextureSampler> _heightMap;
  AutoArray<float> _groundWeights;
  float _terrainClutterFactor = 0;
  int32_t _hitSound = 0;
};

// The one program-wide surface in its not-loaded state: every texture starts with it and keeps
// it when no surface matches. Never destroyed by a release (it holds a reference on itself).
SurfaceInfo *EmptySurface();

// Hit sound types by name ("soft_ground" 1 ... "rubber" 13; "metal" and "metal_plate" both 4);
// 0 for a name not in the table.
int32_t HitSoundType(const char *name);

// The text against a pattern, case-sensitive: '*' where the characters differ matches the whole
// rest (also an empty one), '?' any one character but not the end.
bool MatchSimplePattern(const char *text, const char *pattern);
// `MatchSimplePattern`, or: the pattern is exactly six characters longer than the base name, its
// last six are '?', the base name has at most 255 characters and matches the pattern's first
// characters of its length.
bool MatchFilesPattern(const char *base, const char *files);
