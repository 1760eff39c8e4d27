// The model every object carries: up to 32 levels of detail reached through level references,
// the special levels by resolution code, the data the whole model shares (boxes, centres, mass
// distribution, special flags, skeleton, convex components) and the list of load handlers. The
// model's count changes atomically; everything else is main-thread work, or the loader thread
// that owns a model being built.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/frame_store_list.h"
#include "core/containers/llink.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/shape/engine_shape_properties.h"
#include "engine/shape/level_resolution.h"

class AnimationContext;
class Camera;
class ConvexComponents;
class IFileBuffer;
class LODShape;
class ProxyObject;
class QIStream;
class QOStream;
class SerializeBinStream;
class SkeletonSource;
struct ShapeLoadLimits;
class ParamEntry;
class RoadwayFaces;
class LODShapeWithShadow;
class ModelAnimations;
class ModelConfig;
class Shape;
class ShapeRef;
class Skeleton;
class Texture;

// An edge of the view geometry that can hide what lies behind it: two vertex indices, the
// lower first.
struct ViewEdge {
  int32_t a = 0;
  int32_t b = 0;
};

// Told when a model and its levels come and go. Kept by models as plain pointers; a handler
// removes itself before it dies.
class LODShapeLoadHandler {
public:
  virtual ~LODShapeLoadHandler() = default;
  virtual void ShapeLoaded(LODShape *shape) { (void)shape; }
  virtual void ShapeUnloaded(LODShape *shape) { (void)shape; }
  virtual void LevelLoaded(LODShape *shape, int32_t level) = 0;
  virtual void LevelUnloaded(LODShape *shape, int32_t level) = 0;
  // Whether the proxies of a level about to be loaded are ready (their models available).
  virtual bool ProxiesReady(LODShape *shape, int32_t level, const Ref<ProxyObject> *proxies,
                            int32_t count, bool flag) {
    (void)shape, (void)level, (void)proxies, (void)count, (void)flag;
    return true;
  }
};

// The model's record from the model configuration: its skeleton name and a flag byte.
class ModelConfigRecord : public RefCount {
public:
  SharedString skeletonName;
  uint8_t flag = 1;
};

// Special flags of models and their levels.
inline constexpr uint32_t SpecialNoShadow = 0x20;
// Added to the geometry, view geometry and fire geometry levels.
inline constexpr uint32_t SpecialCollisionLevel = 0x280100;

// A named model nobody references is an item of the shape bank's model cache.
class LODShape : public RemoveLLinks, public EngineShapeProperties, public FrameStoreLink {
public:
  LODShape();
  LODShape(const LODShape &) = delete;
  // A copy of a model (CopyFrom with the four flags) and its armor; no name.
  LODShape(const LODShapeWithShadow &source, bool deep, bool levels, bool selections,
           bool vertexData);
  // Releases the own levels first, then copies everything (deep, levels, selections, data).
  LODShape &operator=(const LODShape &other);
  ~LODShape() override;

  double GetMemoryUsed() const override;

  // The defaults of an empty model (levels stay).
  void Reset();

  // Finishes a level read from an editable file, in a fixed order: back faces merged, section
  // selections of the model configuration (may be null) marked, proxy faces marked, shadow
  // levels closed or stripped, sections built, skeleton bound, material class and tangents,
  // index maps dropped where unneeded, proxies made, area ratios, texture use hints. Problems
  // are reported with the model and level name; loading goes on.
  void BuildLevel(Shape *level, int32_t index, float resolution, const ModelConfig *config,
                  const ShapeLoadLimits &limits, int32_t levelClass);

  // Appends a level under a new permanent reference and reclassifies; the new index. A full
  // model adds nothing, reports "Too many levels in %s" and answers -1.
  int32_t AddShape(Shape *shape, float resolution);
  // Replaces one level's reference by a new permanent reference to the shape.
  void SetLevelShape(int32_t level, Shape *shape);
  // Stores a level reference as it is (a streamed reader's); the count grows to cover it.
  void SetLevelRef(int32_t level, ShapeRef *ref, float resolution);

  int32_t NLevels() const { return _nLods; }
  float Resolution(int32_t level) const { return _resolutions[level]; }
  ShapeRef *LevelRef(int32_t level) const { return _lods[level]; }
  // The level's shape as its reference holds it (null when absent or not loaded).
  Shape *LevelShape(int32_t level) const;

  // Recomputes every special index from the resolutions.
  void FindSpecialLevels();
  // Below 900 the last visual level at most as fine (skipAnimated steps down past levels whose
  // vertices all carry 0x3000); from 900 on the nearest resolution. -1 without levels.
  int32_t FindLevel(float resolution, bool skipAnimated = false) const;
  // FindLevel, then -1 unless the level's resolution lies strictly within 1% of the asked one.
  int32_t FindLevelByResolution(float resolution) const;
  bool ResolutionMatches(int32_t level, float resolution) const;
  // Counts the levels strictly between low - 0.001 and high + 0.001; the first of them or -1.
  int32_t CountLevelsInRange(int32_t &count, float low, float high) const;
  bool IsShadowVolumeLevel(int32_t level) const;
  bool IsViewLevel(int32_t level) const;
  // The printed name of the level that holds the shape ("Error" when none does); null asks
  // for a level without shape.
  LevelResolutionText LevelName(const Shape *shape) const;
  // "<name> [SV |S ]<faces>[|<sections>]".
  RefString LevelDebugText(int32_t level) const;
  ConvexComponents *GetConvexComponents(int32_t level) const;
  // Whether a geometry component holds the point (the geometry level's planes are made ready
  // first); false without components.
  bool IsInsideGeometry(const Vector3 &point);
  // The indices of the fire-geometry components that share a vertex with the fire level's
  // named selection; empty without fire level, shape or selection.
  void FindFireComponents(AutoArray<int32_t> &components, const char *selection) const;

  int32_t MemoryLevel() const { return _memory; }
  int32_t GeometryLevel() const { return _geometry; }
  int32_t FireGeometryLevel() const { return _geometryFire; }
  int32_t ViewGeometryLevel() const { return _geometryView; }
  int32_t ViewPilotGeometryLevel() const { return _geometryViewPilot; }
  int32_t ViewGunnerGeometryLevel() const { return _geometryViewGunner; }
  int32_t ViewCargoGeometryLevel() const { return _geometryViewCargo; }
  int32_t LandContactLevel() const { return _landContact; }
  int32_t RoadwayLevel() const { return _roadway; }
  // Builds (or rebuilds) the index of the roadway level's faces; without a loaded roadway level
  // the model has none.
  void InitRoadway();
  // The index of the roadway faces, built on first use; null without a loaded roadway level.
  // Never changed once built: a rebuild makes a new one.
  RoadwayFaces *GetRoadway();
  int32_t PathsLevel() const { return _paths; }
  int32_t HitPointsLevel() const { return _hitpoints; }
  int32_t WreckLevel() const { return _wreck; }
  int32_t FirstShadowVolumeLevel() const { return _shadowVolume; }
  int32_t ShadowVolumeCount() const { return _shadowVolumeCount; }
  int32_t FirstShadowBufferLevel() const { return _shadowBuffer; }
  int32_t ShadowBufferCount() const { return _shadowBufferCount; }
  int32_t FirstSpecialLevel() const { return _minShadow; }
  int32_t ShadowLevel() const { return _nGraphical; }
  void SetShadowLevel(int32_t level) { _nGraphical = int8_t(level); }
  bool ShadowVolumeUnusable() const { return _shadowVolumeUnusable; }

  // The first vertex of the level's named selection; -1 when there is none, and when it is
  // empty after reporting "No point in selection %s.".
  int32_t PointIndex(const Shape *level, const char *name) const;
  // The position of the named point (or of the alternative) in a level; zero when not found.
  Vector3 NamedPoint(int32_t level, const char *name, const char *alternative = nullptr) const;
  // A memory level with a shape that has the named point (a memory level 0 counts here).
  bool MemoryPointExists(const char *name) const;
  // The first texture of that exact name in the levels' texture lists.
  Texture *FindTexture(const char *name) const;
  // The property's value from the geometry level, else level 0; empty with neither.
  RefString PropertyValue(const char *name) const;

  uint32_t GetSpecialFlags() const { return _special; }
  // Make the levels permanent, then set, mask or add the bits in the model and every level.
  void SetSpecialFlags(uint32_t flags);
  void AndSpecialFlags(uint32_t mask);
  void OrSpecialFlags(uint32_t flags);
  // The model's flags become the OR of its visual levels' flags.
  void LevelsSpecialFlags();
  // The model casts no shadow (bit 0x20 in the model only).
  void MarkFromBank() { _special |= SpecialNoShadow; }

  // Streamed levels become permanent; nothing for a model that is not streamed.
  void MakeLevelsPermanent(bool keepTracking);
  void MakeLevelPermanent(int32_t level, bool keepTracking);
  bool IsStreamed() const { return _streamed; }
  void SetStreamed(bool streamed) { _streamed = streamed; }

  // The skeleton (found by the configuration's skeleton name on first use), one more user.
  Skeleton *GetSkeleton();
  // One more user; the skeleton is stored when it is the first.
  void AddSkeletonUser(Skeleton *skeleton);
  // One user less; the skeleton goes with the last.
  void ReleaseSkeleton();
  int32_t SkeletonUsers() const { return _skeletonUsers; }
  SharedString SkeletonName() const;
  // The bone's index in the skeleton; -1 without skeleton or bone.
  int32_t FindBone(const SharedString &name) const;
  // The configuration record's flag byte; true without a record.
  bool ModelConfigFlag() const;
  void SetModelConfig(ModelConfigRecord *record);

  bool HasVertexAnimation() const;
  // Whether the model's configured animations hold any (model_animations.cpp).
  bool HasAnimations() const;
  // The model's configured animations (null when it has none).
  ModelAnimations *GetAnimations() const { return _animations; }
  // Replaces them: the old set is unregistered and deleted, the new one (owned from now on) is
  // registered as a load handler.
  void SetAnimations(ModelAnimations *animations);
  // The animations of the model class's "Animations" class, bound to the loaded levels; those
  // no level binds are dropped. Nothing without such a class or without the animation code.
  void InitAnimations(const ParamEntry &modelClass);
  // The skeleton as it is now (no user added); null without one.
  Skeleton *CurrentSkeleton() const { return _skeleton; }

  // Levels other than the memory, collision, view, paths and hit-points levels keep only the
  // listed selections.
  void KeepSelections(const RefString *names, int32_t count);
  // Removes the listed selections from every level; a model with animations keeps them and
  // reports "%s: Cannot remove selections when animations exists" once per name.
  void RemoveSelections(const RefString *names, int32_t count);
  void RemoveSelectionsAlways(const RefString *names, int32_t count);

  // Asks the level's reference to load it while the frame's level-loading budget has time;
  // false when it has none.
  bool RequestLevel(int32_t level, int32_t flags);
  // True without a shadow-volume level; else whether it is loaded (asking for it when it is).
  bool RequestShadowVolume(int32_t flags);

  // ---- Level preparation (shape_drawing.cpp) ----
  // Chooses the vertex-buffer kind once (1 software or forced, 5 skinned, 3 static), then
  // PrepareLevelBuffer.
  void PrepareLevel(int32_t level, bool forceSoftware);
  // Locks the level; touches its buffer, or makes one when the level may use one.
  void PrepareLevelBuffer(int32_t level);
  // Whether the level would be drawn from an engine vertex buffer.
  bool CanUseVertexBuffer(const ShapeRef *ref, int32_t level) const;
  // A shadow-volume level, or a special view level (1.8e16, 1.9e16, 2e16) past the ordinary
  // ones.
  bool IsShadowOrViewLevel(int32_t level) const;
  // Every loaded level lets its engine buffer go (the engine told as well with drop).
  void ReleaseLevelBuffers(bool drop);

  // ---- Level checks and level choice (lod_shape_levels.cpp) ----
  // Whether the level and its data are usable now; with request its loading starts while the
  // frame's budget (category 4) has time. Allocates nothing.
  bool CheckLevelLoaded(int32_t level, bool request);
  // The same without vertex-buffer and texture checks.
  bool CheckLevelGeometry(int32_t level, bool request);
  // The level in [first, end) whose face count comes nearest the wanted one within the
  // tolerance (later levels win ties); end - 1 when none does, first when wanted is not below
  // the first level's count, -1 for an empty range.
  int32_t FindLevelForArea(float wanted, float tolerance, int32_t first, int32_t end) const;
  int32_t FindShadowVolumeLevel(float wanted, float tolerance) const;
  int32_t FindShadowBufferLevel(float wanted, float tolerance) const;
  // The estimated screen area in pixels of the model at a squared distance and scale, seen by
  // the camera on a screen of pixelCount pixels (scene code, engine/scene).
  float ScreenArea(const Camera &camera, float pixelCount, float distance2, float scale) const;
  // Shadow levels for a distance: 127 for a zero scale (scene code, engine/scene).
  int32_t ShadowVolumeLevelForDistance(const Camera &camera, float pixelCount, float distance2,
                                       float scale, float factor) const;
  int32_t ShadowBufferLevelForDistance(const Camera &camera, float pixelCount, float distance2,
                                       float scale, float factor) const;
  int32_t FindNearestLoadedLevel(int32_t level, bool allowLast);
  int32_t FindLoadedLevelInRange(int32_t level, bool allowLast, int32_t first, int32_t end);
  int32_t UsableShadowVolumeLevel(int32_t level);
  // A level outside the shadow-buffer range is reported "Error: %s : %f SB shadow lod expected
  // in this level" and returned.
  int32_t UsableShadowBufferLevel(int32_t level, bool allowLast);
  int32_t SelectReadyLevel(int32_t level, bool allowLast, int32_t first, int32_t end,
                           float distanceFactor, int32_t previous);
  int32_t FindLevelWithVertexBuffer(int32_t level) const;
  float LevelBlendFactor(int32_t level, float value) const;
  // 0 no shape, 1 no buffer, 9 buffer ready, 8 would use a buffer, 7 geometry loaded, else 6.
  int32_t LevelState(int32_t level) const;
  // [first, end) of the levels whose resolution lies in [low, high]; (0, 0) when none.
  void FindLevelRangeByResolution(float low, float high, int32_t &first, int32_t &end) const;
  float LevelCost(int32_t level, float factor) const;

  bool UsesShadowBuffer(int32_t kind) const;
  bool UsesShadowVolume(int32_t kind) const;
  void SetShadowBufferSource(int32_t source) { _sbSource = source; }
  int32_t ShadowBufferSource() const { return _sbSource; }
  void SetPreferShadowVolume(bool prefer) { _preferShadowVolume = prefer; }
  bool PreferShadowVolume() const { return _preferShadowVolume; }

  // Copies a model; the copy has no name and only permanent references, the source is not
  // changed. levels: each level becomes a new copy (phases when deep, selections when asked,
  // tangents, bones and neighbours when vertexData); deep: convex components and point masses
  // are copied, else the copy gets empty ones.
  void CopyFrom(const LODShape &source, bool deep, bool levels, bool selections, bool vertexData);
  void CopyArmor(const LODShape &source);

  // Tells the handler of the model and each loaded level, then lists it (once).
  void AddLoadHandler(LODShapeLoadHandler *handler);
  // Unlists it ("Handler not present" when it was not listed) and tells it of each loaded
  // level, then of the model.
  void RemoveLoadHandler(LODShapeLoadHandler *handler);
  bool HasLoadHandler(LODShapeLoadHandler *handler) const;
  const AutoArray<LODShapeLoadHandler *> &LoadHandlers() const { return _loadHandlers; }
  // The level-loaded step: checks, shadow-volume materials, then every handler hears of it.
  void OnLevelLoaded(int32_t level);
  // Tells the handlers every loaded level and the model went, forgets them, releases every
  // level; the level count becomes 0.
  void ReleaseLevels();

  // Turns the model half a turn about its vertical axis (x and z negated), every loaded level
  // included.
  void Reverse();

  // Properties and the shadow level (shape_properties.cpp).
  // The property as PropertyValue reads it, the name given interned; with neither a geometry
  // level nor level 0 it reports "%s: No geometry and no visual shape" (model name).
  RefString PropertyValueReport(const SharedString &name) const;
  // The "properties" array of the model's class (bases included) sets (name, value) pairs on
  // the geometry level (level 0 without one); special levels are found again. Nothing for a
  // model without name.
  void ApplyConfigProperties(const ParamEntry &modelClass);
  // Run once all levels are in: drops the levels a model does not keep ("notl", 20000..20999,
  // animated levels beyond level 0; a model that is not streamed only), chooses the shadow
  // level ("Too detailed shadow lod in %s (%d:%f : %d) - shadows disabled" when it is too
  // fine) and finds the special levels again.
  void ChooseShadowLevel();
  // canDrawShadows: whether the choice of the shadow level, made aside without changing the
  // model, finds a visual level.
  void CalculateCanDrawShadows();

  // ---- Derived data of a finished model ----
  // Box of all levels (each level's own first when asked), visual box, then the centring with
  // a new radius.
  void CalculateMinMax(bool recalculateLevels);
  void CalculateVisualBox();
  // Moves the model so that the box middle is the origin (auto centre), or back to its own
  // origin; every level, phase and proxy follows.
  void CalculateBoundingCenter(bool recalculateRadius);
  void CalculateRadius();
  void CalculateLevelAreaRatio();
  // Components of the collision levels, geometry centre, aiming centre and the roadway's
  // planes.
  void InitGeometry();
  // Adds a component per selection "component<number>" of more than 3 points ("Strange convex
  // %s in %s:%s" for 1 to 3 points, "Bad convex %s in %s:%s" for indices outside the level).
  void BuildComponents(ConvexComponents &components, int32_t level);
  // A level with a shape gets a new set built from it; nothing for a missing level.
  void BuildLevelComponents(Ref<ConvexComponents> &components, int32_t level);
  // Components standing on other components reach down to the ground.
  void SettleComponents(int32_t level, ConvexComponents &components);
  // The edges of the view geometry that hide, by falling weight; none clears can-occlude.
  void BuildViewEdges(int32_t level, ConvexComponents &components);
  const AutoArray<ViewEdge> &ViewEdges() const { return _viewEdges; }
  // Mass, centre of mass and inertia from the point masses of the geometry level ("CalculateMass
  // %s" and "Cannot recalculate mass" when the counts differ; nothing changes then).
  void CalculateMass();
  void CalculateTreeCrown();
  // The crown box; "Tree crown?" and a calculation when there is none yet.
  virtual void TreeCrown(Vector3 box[2]);
  void GetTreeCrown(Vector3 &minimum, Vector3 &maximum) const override;
  // Hint words, colours and view density from the levels.
  void UpdateLevelSummaries();
  void InitArmor();
  // The geometry level's "shadowoffset" when it has one; value untouched otherwise.
  void ShadowOffsetProperty(float &value) const;
  // Only while the offset is unset: 0.02 to 0.1 by the box diagonal.
  void InitShadowOffset();
  virtual float ShadowOffset() const { return shadowOffset; }
  float GetShadowOffset() const override { return ShadowOffset(); }
  // Every level, phase and the box through the transform (in the model's own origin), then the
  // bounds again and, when asked, the mass.
  void Transform(const Matrix4P &transform, bool recalculateMass);
  // One identity transform per bone the level uses.
  void InitBoneMatrices(int32_t level, AutoArray<Matrix4P> &matrices) const;
  // The union of the geometry components' boxes.
  void BuildComponentBox();
  bool HasComponentBox() const { return _hasComponentBox; }
  const Vector3 &ComponentBoxMin() const { return _componentBox[0]; }
  const Vector3 &ComponentBoxMax() const { return _componentBox[1]; }
  ConvexComponents *ViewPilotComponents() const { return _viewPilotComponents; }
  ConvexComponents *ViewGunnerComponents() const { return _viewGunnerComponents; }
  ConvexComponents *ViewCargoComponents() const { return _viewCargoComponents; }

  const RefString &GetName() const { return _name; }
  void SetName(const RefString &name) { _name = name; }
  uint32_t BankFlags() const { return _bankFlags; }
  void SetBankFlags(uint32_t flags) { _bankFlags = flags; }

  const Vector3 &Min() const { return _minMax[0]; }
  const Vector3 &Max() const { return _minMax[1]; }
  void SetMinMax(const Vector3 &minimum, const Vector3 &maximum) {
    _minMax[0] = minimum;
    _minMax[1] = maximum;
  }
  const Vector3 &VisualMin() const { return _minMaxVisual[0]; }
  const Vector3 &VisualMax() const { return _minMaxVisual[1]; }
  void SetVisualMinMax(const Vector3 &minimum, const Vector3 &maximum) {
    _minMaxVisual[0] = minimum;
    _minMaxVisual[1] = maximum;
  }
  const Vector3 &BoundingCenter() const { return _boundingCenter; }
  void SetBoundingCenter(const Vector3 &centre) { _boundingCenter = centre; }
  const Vector3 &LoadBoundingCenter() const { return _loadBoundingCenter; }
  void SetLoadBoundingCenter(const Vector3 &centre) { _loadBoundingCenter = centre; }
  float BoundingSphere() const { return _boundingSphere; }
  void SetBoundingSphere(float radius) { _boundingSphere = radius; }
  float GeometrySphere() const { return _geometrySphere; }
  void SetGeometrySphere(float radius) { _geometrySphere = radius; }
  const Vector3 &GeometryCenter() const { return _geometryCenter; }
  void SetGeometryCenter(const Vector3 &centre) { _geometryCenter = centre; }
  const Vector3 &AimingCenter() const { return _aimingCenter; }
  void SetAimingCenter(const Vector3 &centre) { _aimingCenter = centre; }
  const Vector3 &CenterOfMass() const { return _centerOfMass; }
  void SetCenterOfMass(const Vector3 &centre) { _centerOfMass = centre; }
  const Matrix3 &Inertia() const { return _inertia; }
  const Matrix3 &InvInertia() const { return _invInertia; }
  void SetInertia(const Matrix3 &inertia, const Matrix3 &inverse) {
    _inertia = inertia;
    _invInertia = inverse;
  }
  float Mass() const { return _mass; }
  float InvMass() const { return _invMass; }
  // The mass and its inverse (1 for a mass of 0).
  void SetMass(float mass);
  float Armor() const { return _armor; }
  float InvArmor() const { return _invArmor; }
  float LogArmor() const { return _logArmor; }
  const AutoArray<float> &PointMasses() const { return _massArray; }
  AutoArray<float> &PointMasses() { return _massArray; }
  ConvexComponents *GeometryComponents() const { return _geomComponents; }
  ConvexComponents *ViewComponents() const { return _viewComponents; }
  ConvexComponents *FireComponents() const { return _fireComponents; }
  void SetComponents(ConvexComponents *geometry, ConvexComponents *view, ConvexComponents *fire);

  bool autoCenter = true;
  bool lockAutoCenter = false;
  bool canOcclude = false;
  bool canBeOccluded = false;
  bool forceNotAlpha = false;
  uint32_t orHints = 0;
  uint32_t andHints = 0;
  uint32_t color = 0xff000000;
  uint32_t colorTop = 0xff000000;
  float viewDensity = -100.0f;
  float levelAreaRatio = 1.0f;
  float shadowOffset = 3.4028235e38f;
  int8_t mapType = 22;
  // Bit 0: the model was turned half around.
  uint32_t modelFlags = 0;
  // Set by CalculateCanDrawShadows.
  bool canDrawShadows = false;

  // ---- Binarized model file (lod_shape_binarized.cpp) ----
  // Reads a binarized model from the stream (at the file's first byte). False only when the
  // magic is not "ODOL"; a bad version or a damaged file is reported and leaves the model
  // without levels. file: the bytes of the whole file when the caller has them (streamed levels
  // read from it later), else the stream's rest is copied.
  bool LoadBinarized(QIStream &in, IFileBuffer *file = nullptr);
  // Writes the model as version 52; false when the stream failed.
  bool SaveBinarized(QOStream &out);
  bool SaveBinarized(const char *name);
  bool LoadBinarizedFile(const char *name);
  // The file dispatch: the binarized reader first, else the editable reader from the same
  // position. True on success.
  bool LoadEditable(QIStream &in, const char *name, bool reversed, const ShapeLoadLimits &limits,
                    SkeletonSource *skeleton);
  bool LoadEditable(QIStream &in, const char *name, bool reversed);
  // Asks the file layer for the model's bytes; true when they are available now, or when the
  // file does not exist ("LODShape::Preload: shape '%s' not found").
  static bool Preload(int32_t priority, const char *name);
  // 0 none, 1 software, 2 skeleton.
  int32_t AnimationKind() const { return _animationKind; }
  // The kind of engine vertex buffers of its levels: 0 not chosen yet, else 1 (software
  // animation), 3 (static) or 5 (skinned).
  int32_t VertexBufferKind() const { return _vertexBufferKind; }
  void SetVertexBufferKind(int32_t kind) { _vertexBufferKind = kind; }
  // Handed to the engine with every buffer of the model.
  uint8_t dynamicBuffer = 0;
  void SetAnimationKind(int32_t kind) { _animationKind = kind; }
  // The skeleton definition a binarized file carried (null when none).
  SkeletonSource *BinarizedSkeleton() const { return _skeletonSource; }
  // The settings a model file resets before it is read.
  void ResetProperties();
  // Model-wide values a binarized file carries that nothing else reads.
  float fileFloats[6] = {};
  bool specialShader = false;
  RefString className;
  RefString damageKind;
  bool frequent = false;

protected:
  // The file-name load of the constructors: "Name '%s' too long.", "Cannot open object %s".
  void LoadFromFile(const char *name, bool reversed);
  // The dispatch with the whole file's bytes when the caller has them (null: copied).
  bool LoadModelStream(QIStream &in, IFileBuffer *file, const char *name, bool reversed,
                       const ShapeLoadLimits &limits, SkeletonSource *skeleton);
  // A model whose file failed: one empty level of resolution 0.
  void MakeFailedModel();
  // The editable reader (lod_shape_editable.cpp), from the stream's position: the container,
  // every level, then the model settings. False (and the failed model) on a bad file.
  bool LoadEditableFile(QIStream &in, bool reversed, const ShapeLoadLimits &limits,
                        SkeletonSource *skeleton);
  // The model-wide settings after an editable load; shadowVolumes: copies of the shadow-volume
  // levels, in file order.
  void EditableModelSettings(AutoArray<Ref<Shape>> &shadowVolumes, bool componentBox,
                             bool specialShaderWanted, const ModelConfig &config,
                             const ShapeLoadLimits &limits);
  // The levels up to the first special one.
  int32_t CountOrdinaryLevels() const;
  // Deleting through the count.
  void OnUnused() const override;

private:
  void ReleaseLevelRef(int32_t level);
  void StoreLevelRef(int32_t level, ShapeRef *ref);
  void UpdateShadowVolumeUsable();
  void ClearComponents();
  void NotifyUnloaded();
  // Steps of ChooseShadowLevel: the pruning, and the shadow level it would choose (report:
  // whether a level too fine for shadows is reported).
  void PruneLevels();
  int32_t FindShadowLevel(bool report) const;

  uint32_t _special = 0;
  float _boundingSphere = 0;
  float _geometrySphere = 0;
  uint32_t _bankFlags = 0;
  bool _streamed = false;
  Vector3 _aimingCenter{0, 0, 0};
  float _resolutions[MaxLevels] = {};
  ShapeRef *_lods[MaxLevels] = {};
  Vector3 _minMax[2] = {{0, 0, 0}, {0, 0, 0}};
  Vector3 _minMaxVisual[2] = {{0, 0, 0}, {0, 0, 0}};
  Vector3 _boundingCenter{0, 0, 0};
  Vector3 _loadBoundingCenter{0, 0, 0};
  Vector3 _geometryCenter{0, 0, 0};
  Vector3 _centerOfMass{0, 0, 0};
  Matrix3 _invInertia;
  Matrix3 _inertia;
  int8_t _nLods = 0;
  int8_t _memory = -1, _geometry = -1, _geometryFire = -1, _geometryView = -1;
  int8_t _geometryViewPilot = -1, _geometryViewGunner = -1, _geometryViewCargo = -1;
  int8_t _landContact = -1, _roadway = -1, _paths = -1, _hitpoints = -1;
  int8_t _shadowVolume = -1, _shadowVolumeCount = 0;
  int8_t _shadowBuffer = -1, _shadowBufferCount = 0;
  int8_t _wreck = -1;
  int8_t _nGraphical = 0;
  bool _shadowVolumeUnusable = false;
  int8_t _minShadow = 0;
  int32_t _sbSource = 0;
  bool _preferShadowVolume = true;
  Ref<ModelConfigRecord> _modelConfig;
  Ref<Skeleton> _skeleton;
  int32_t _skeletonUsers = 0;
  AutoArray<float> _massArray;
  Ref<ConvexComponents> _geomComponents;
  Ref<ConvexComponents> _viewComponents;
  Ref<ConvexComponents> _fireComponents;
  Ref<ConvexComponents> _viewPilotComponents;
  Ref<ConvexComponents> _viewGunnerComponents;
  Ref<ConvexComponents> _viewCargoComponents;
  Ref<RoadwayFaces> _roadwayFaces;
  AutoArray<LODShapeLoadHandler *> _loadHandlers;
  RefString _name;
  float _mass = 0;
  float _invMass = 1e10f;
  float _armor = 0;
  float _invArmor = 0;
  float _logArmor = 0;
  AutoArray<ViewEdge> _viewEdges;
  bool _hasTreeCrown = false;
  Vector3 _treeCrown[2] = {{0, 0, 0}, {0, 0, 0}};
  bool _hasComponentBox = false;
  Vector3 _componentBox[2] = {{0, 0, 0}, {0, 0, 0}};

  friend class LODShapeBinarized;
  int32_t _animationKind = 0;
  int32_t _vertexBufferKind = 0;
  Ref<SkeletonSource> _skeletonSource;
  ModelAnimations *_animations = nullptr;

  // Settling and view edges share their passes; viewEdges picks the second.
  void SettleOrCollectEdges(int32_t level, ConvexComponents &components, bool viewEdges);
};

// The model that is created, loaded and shared by the shape bank under its name.
class LODShapeWithShadow : public LODShape {
public:
  LODShapeWithShadow() = default;
  // A copy with every level, selection and vertex data (deep as asked) that shares the
  // source's shadow data.
  LODShapeWithShadow(const LODShapeWithShadow &other, bool deep);
  // An empty model that reads the stream (binarized or editable).
  LODShapeWithShadow(QIStream &in, const char *name, bool reversed, const ShapeLoadLimits &limits,
                     SkeletonSource *skeleton);
  // An empty model that reads the named file; a name longer than 1023 characters, one that is
  // not a confined name or a file that does not open leave it without levels.
  LODShapeWithShadow(const char *name, bool reversed);
  // Removes its bank entry {name, bank flags} when named.
  ~LODShapeWithShadow() override;

  // The named point of the memory level; zero when the memory level is 0 or there is none.
  Vector3 MemoryPoint(const char *name, const char *alternative = nullptr) const;

  // Shadow data shared by a model and its copies.
  RefCount *GetShadowData() const { return _shadowData; }
  void SetShadowData(RefCount *data) { _shadowData = data; }

protected:
  // A named model goes back to the shape bank's cache when the bank keeps it; else deleted.
  void OnUnused() const override;

private:
  Ref<RefCount> _shadowData;
};
