// `Object`: the base of everything placed in the world (static landscape objects, effect
// objects, drawing helpers and, through `ObjectTyped`, every simulated entity): a model, a shared
// frame, a world id and an object id, a kind and a destruction kind, the destruction progress
// and an optional damage record, and the virtual interface that the world, the scene, the
// network, the AI and scripts call without knowing the concrete class. The small variants
// (`ObjectPlain`, `ObjectPlainNoInstancing`, `ObjectColored`, `ObjectWindAnim` with its four
// parameter classes, `ObjectTyped`) follow. Objects are shared by reference count; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/object_id.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/containers/soft_link.h"
#include "core/math/color.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/objects/attach_params.h"
#include "engine/objects/object_damage.h"
#include "engine/objects/object_visual_state.h"
#include "network/payload/network_object.h"

class AnimationContext;
class CollisionBuffer;
class ConvexComponents;
enum class IntersectKind : int32_t;
class Entity;
class EntityType;
class IExplosion;
class SoundPars;
class GameVarSpace;
class LODShape;
class NetworkMessageFormat;
class NetworkMessageFormatBase;
class LODShapeWithShadow;
class ObjectDestroyAnim;
class ParamArchive;
class Shape;
class SortObject;
class Object;

// What kind of object this is; single bits (code tests both equality and masks).
enum ObjectType : uint8_t {
  TypePrimary = 1,      // static world object, most plain objects (a model with a file name)
  TypeRoadPart = 2,     // a road piece
  TypeTemporary = 4,    // no model, or a model without file name
  TypeVehicle = 8,      // every entity
  TypeTempVehicle = 16, // short-lived effect entities (smoke, marks, track steps)
};

// How the object is destroyed; the constructor picks it from the model's class text.
enum DestructType : uint8_t {
  DestructNo = 0,
  DestructBuilding = 1,
  DestructEngine = 2,
  DestructTree = 3,
  DestructTent = 4,
  DestructNoEffects = 5,
  DestructEffectsOnly = 6,
  DestructWreck = 7,
};

// A model's animation kind (`LODShape::AnimationKind`).
enum AnimationKind : int32_t {
  AnimTypeNone = 0,
  AnimTypeSoftware = 1,
  AnimTypeHardware = 2,
};

// The pair of ids an object is built with.
struct ObjectIds {
  int32_t worldId = -1;
  ObjectId objectId;
};

// What the network manager does for objects owned by another machine and for what this machine
// publishes: it asks the owner to move or damage them, publishes entities made here and tells
// the others about destroyed static objects. Installed by the network manager at start-up; the
// base sends nothing (as when there is no network component).
class IObjectNetworkRequests {
public:
  virtual ~IObjectNetworkRequests() = default;
  virtual void AskForMoveVector(Object *object, const Vector3 &position) {
    (void)object, (void)position;
  }
  virtual void AskForMoveMatrix(Object *object, const Matrix4P &transform) {
    (void)object, (void)transform;
  }
  // Asks the owner to apply a damage result (`AskForApplyDoDamageMessage`).
  virtual void AskForApplyDoDamage(Object *object, Entity *owner, const DoDamageResult &result,
                                   const RefString &ammo) {
    (void)object, (void)owner, (void)result, (void)ammo;
  }
  // Asks the owner to set the damage (`AskForSetDamageMessage`).
  virtual void AskForSetDamage(Object *object, float damage) { (void)object, (void)damage; }
  // Publishes an entity made here (list, name, vehicle id); whether it was sent.
  virtual bool CreateVehicle(Entity *entity, int32_t list, const RefString &name,
                             int32_t vehicleId) {
    (void)entity, (void)list, (void)name, (void)vehicleId;
    return false;
  }
  // Tells the other machines that a static object was destroyed
  // (`StaticObjectDestructedMessage`).
  virtual void StaticObjectDestructed(Object *object, bool immediate, bool flag) {
    (void)object, (void)immediate, (void)flag;
  }
  // Puts an object loaded from a save game with a network id into the network component's
  // list of objects to register.
  virtual void RegisterLoadedObject(Object *object) { (void)object; }
};
// Installs the network manager's requests (not owned; null restores the base). Answers the
// previous one (null for the base).
IObjectNetworkRequests *SetObjectNetworkRequests(IObjectNetworkRequests *requests);
IObjectNetworkRequests *GetObjectNetworkRequests();
// The interned model class, simulation and placement texts of the objects unit, set up once
// after the core's statics (and the shared-string bank) and released before them. A second init
// without exit in between does nothing.
void InitObjectStatics();
void ExitObjectStatics();

// The interned texts (empty shared strings outside init and exit).
struct ObjectStaticTexts {
  SharedString house, road, forest, bushSoft, bushHard, treeSoft, treeHard;
  SharedString no, engine, wreck, building, tree, tent;
  SharedString slope, slopeZ, slopeX, slopeLandContact, placement;
};
const ObjectStaticTexts &GetObjectStaticTexts();

class Object : public NetworkObject {
public:
  static const ClassToken Token;

  // ids: {worldId, objectId}. createVisualState: build the base visual state (identity, scale
  // 1, uniform mode); classes with a state of their own pass false and install it.
  Object(LODShapeWithShadow *shape, const ObjectIds &ids, bool createVisualState = true);
  ~Object() override;

  // ---- Ids ----
  // worldId = id, objectId = id + 1 (created objects).
  void SetId(int32_t id);
  void SetWorldId(int32_t id) { worldId = id; }
  void SetIds(const ObjectIds &ids);
  void SetObjectId(ObjectId id) { objectId = id; }
  int32_t GetWorldId() const { return worldId; }
  // The id kept whatever its sign (`GetObjectId` answers only static ids).
  ObjectId GetStoredObjectId() const { return objectId; }

  // ---- Members as others read them ----
  LODShapeWithShadow *GetShape() const { return shape; }
  ObjectVisualState *GetVisualState() const { return visualState; }
  ObjectVisualState *GetPreviousVisualState() const { return previousVisualState; }
  // Replaces the visual state (entities install their own).
  void SetVisualState(ObjectVisualState *state) { visualState = state; }
  const FrameBase &GetFrame() const { return *visualState; }
  const Matrix4P &GetTransform() const { return visualState->Transform(); }
  const Vector3 &GetPosition() const { return visualState->Position(); }
  uint8_t GetObjectType() const { return objectType; }
  void SetObjectType(uint8_t type) { objectType = type; }
  uint8_t GetDestructType() const { return destructType; }
  void SetDestructType(uint8_t type) { destructType = type; }
  uint8_t GetDestroyPhase() const { return destroyPhase; }
  bool CanSmoke() const { return (objectFlags & FlagCanSmoke) != 0; }
  bool IsDestroyed() const { return (objectFlags & FlagIsDestroyed) != 0; }
  bool IsStaticObject() const { return (objectFlags & FlagStaticObject) != 0; }
  void SetStaticObject(bool on) { SetFlag(FlagStaticObject, on); }
  const ObjectDamage *GetDamageRecord() const { return damageRecord; }
  SortObject *GetDrawEntry() const { return drawEntry; }
  void SetDrawEntry(SortObject *entry) { drawEntry = entry; }

  // The landscape-cell content bits an object contributes (the world-file loader ORs them over
  // a cell): 4 road pieces; by simulation "house" 16, "forest" 8, "road" 0 with the debug line
  // "Late road detection", the tree and bush kinds 0, any other non-empty text 3, none 0.
  static int32_t ClassifyForLandscapeCell(const Object &object);

  // Records a hit mark (model position, size) unless the engine keeps none: creates the damage
  // record when absent, drops the oldest marks down to the engine's limit, then appends.
  void AddHitMark(const Vector3 &position, float size);

  // `destroyPhase` is not 0 and the object has destruction animations.
  bool IsDestroyAnimated() const;

  // ---- Damage (object_damage.cpp) ----
  // The record's damage, 0 without a record.
  float GetTotalDamage() const;
  // Changes nothing when within 1e-6 of min(total, 1); above 0 stores it (record made when
  // missing), else removes the record. Never destroys.
  void SetTotalDamage(float value);
  // Sets the damage as a script, mission or message does: the crossing to destroyed calls
  // `Destroy`; a destroyed object set below 1 is revived.
  void SetDamageAndDestroy(float value);
  // postpone: queued with the world, performed later as the same call without postpone.
  // Otherwise applies the result, raises `OnDamaged` and calls `Destroy` on the crossing.
  void ApplyDoDamageResult(const DoDamageResult &result, Entity *owner, const RefString &ammo,
                           bool postpone);
  // A hit by a shell (null: none) or an owner at a model position.
  void HitAt(DoDamageResult &result, const HitShell *shell, Entity *owner, const Vector3 &position,
             float value, float range);
  // An explosion's energy at a world point.
  void HitByEnergy(DoDamageResult &result, const HitShell *shell, Entity *owner,
                   const Vector3 &worldPosition, float energy);
  // A hit of a value and range at a world point.
  void HitAtWorldPoint(DoDamageResult &result, const HitShell *shell, Entity *owner,
                       const Vector3 &worldPosition, float value, float range);
  // The explosion interface of the linked effect entity, or null.
  IExplosion *GetAttachedExplosion() const;

  // ---- Destruction (object_destroy.cpp) ----
  // Moves trees, tents and buildings from the current phase to `phase` (0..255); with
  // destruction animations only the phase is stored. Nothing when the phase is the same.
  void SetDestroyPhase(int32_t phase);
  // The phase nearest to fraction × 255 (a NaN counts as 0); `isDestroyed` := phase > 0. A
  // primary object changing `isDestroyed` drops the path caches of the 3 × 3 squares around it.
  void SetDestroyPhaseFraction(float fraction);
  // The phase moves the object's frame now (tree, tent, building without animations).
  bool HasPhaseTransform() const;
  // False under water (centre of mass and ground below sea level); else `canSmoke`.
  bool CanSmokeHere() const;
  // A destruction-effects entity for the object's type; false when the type has none.
  bool CreateDestructionEffects(Entity *killer, bool immediate, bool flag);
  // Links the entity that shows the destruction (record made when missing); no more smoke.
  void AttachEffectEntity(Object *entity);
  // Marks the linked effect entity for deletion; the link stays.
  void RemoveEffectEntity();

  // Local objects move through the landscape; others ask their owner through the network.
  void RequestSetPosition(const Vector3 &position);
  void RequestSetTransform(const Matrix4P &transform);

  // Animate the level (skeleton owner: this object), and undo it. The named-level pairs do
  // nothing when the model lacks that level.
  void AnimateLevel(AnimationContext &context, int32_t level);
  void DeanimateLevel(int32_t level);
  void AnimateGeometry(AnimationContext &context);
  void DeanimateGeometry();
  void AnimateLandContact(AnimationContext &context);
  void DeanimateLandContact();
  void AnimateViewGeometry(AnimationContext &context);
  void DeanimateViewGeometry();

  // Whether a face of the model's "roadway" level, in world space, overlaps the rectangle by
  // more than an edge; false without a roadway level.
  bool RoadwayIntersectsRect(float x0, float x1, float z0, float z1) const;

  // ---- Geometric queries (object_contacts.cpp, object_sweep.cpp, object_intersect.cpp) ----
  // Appends the contacts of this object at thisFrame with `other` at otherFrame: by clipped
  // vertices, or by normals when byNormals. Proxies of both are visited (up to 16 levels).
  void CollectContacts(CollisionBuffer &buffer, Object &other, const FrameBase &thisFrame,
                       const FrameBase &otherFrame, int32_t nesting, bool byNormals);
  // How far the mover at moverFrame gets along motion (its model space) before it touches this
  // object at thisFrame: lowers fraction and sets normal (mover's space). 0 out of reach or
  // without models; -1 nothing lowered the fraction; else the kind of the normal (1..3).
  int32_t SweepContact(float &fraction, Vector3 &normal, const FrameBase &thisFrame, Object &mover,
                       const FrameBase &moverFrame, const Vector3 &motion);
  // The components of the level chosen by kind that the segment (world space) passes through.
  void IntersectSegment(CollisionBuffer &buffer, const Vector3 &start, const Vector3 &end,
                        float width, IntersectKind kind);
  void IntersectSegmentAt(const FrameBase &frame, CollisionBuffer &buffer, const Vector3 &start,
                          const Vector3 &end, float width, IntersectKind kind, int32_t nesting);
  void IntersectSegmentLevel(const FrameBase &frame, CollisionBuffer &buffer, const Vector3 &start,
                             const Vector3 &end, float width, IntersectKind kind,
                             const ConvexComponents *components, int32_t levelIndex,
                             int32_t nesting);
  // Whether the world point lies inside a component of the level chosen by kind.
  bool IsPointInside(const Vector3 &point, IntersectKind kind);
  // The deepest proxy descent the queries follow; proxies below it are skipped.
  static constexpr int32_t MaxProxyDepth = 16;

  // Shadows are drawn only as shadow volumes: without the volume flag it logs "Projected
  // shadows no longer supported"; software-animated models draw none.
  void DrawShadow(int32_t level, bool volume);

  // ---- Bone matrices for drawing, cached in the scene's draw entries ----
  // Whether the level's matrices must be computed for this frame (false when not needed or the
  // level has no bones); assigns a proxy slot in the root's entry on first use.
  bool ReserveDrawMatrices(bool needed, int32_t level, SortObject *own, SortObject *root);
  // Computes the matrices through the skeleton owner's `PrepareSkeleton` and stores them in the
  // root's own record (this object owns the root) or in the slot's record, stamped.
  void StoreDrawMatrices(LODShape *model, int32_t level, Object *skeletonOwner, SortObject *root,
                         int32_t slot);
  // The matrices of the level for the next draws: from the cache when it carries this frame's
  // stamp, else computed now; none without useBones. `given` receives the matrices handed to
  // the engine (empty: the engine's matrices are cleared).
  void SetDrawBoneMatrices(bool useBones, LODShape *model, int32_t level, SortObject *entry,
                           AutoArray<Matrix4P> &given);

  // ================= The virtual interface =================

  // ---- Identity and network ----
  ObjectId GetObjectId() const override;
  // "%d: %s" from the world id and the model's file name without folders, "NOID %s" for a
  // negative world id, "<no shape>" without a model.
  RefString GetDebugName() const override;
  // Logs "Cannot set network id".
  void SetNetworkId(const NetworkId &id) override;
  // {1, objectId}; logs "Type is not primary for object %s" (debug) unless primary or a road
  // piece.
  NetworkId GetNetworkId() const override;
  Vector3 GetCurrentPosition() const override { return GetWorldPosition(); }
  virtual void SetNetworkOption(bool option) { (void)option; }
  bool IsLocal() const override { return true; }
  // Logs "Object is always local".
  void SetLocal(bool local) override;
  // Logs "Cannot remove primary object".
  void DestroyObject() override;
  virtual bool GetNetworkOption() const { return false; }
  virtual bool IsNetworkOption() const { return false; }
  // Create 66, update 67, damage update 125; no position updates (-1), nor any other class.
  int32_t GetNMType(NetworkMessageClass messageClass) const override;
  // The common part, then `canSmoke` and the destroy phase (update) or `isDestroyed` and the
  // damage (damage update). Receiving a damage never destroys. A failing common part is
  // answered at once.
  int32_t TransferMsg(NetworkMessageContext &context) override;
  // The message's age error; for a damage update also 10000 for a flipped destroyed flag and
  // 10 per unit of damage difference.
  float CalculateError(NetworkMessageContext &context) override;
  // The items of the message class's format (66, 67, 125; the common items for any other
  // class) and their binding to the members of its message class.
  static void CreateFormat(NetworkMessageClass messageClass, NetworkMessageFormat &format);
  static void BindFormatOffsets(NetworkMessageClass messageClass, NetworkMessageFormatBase &format);
  // The world object of a static id through the landscape's lookup, or of a created id through
  // the world's lists; null for none (object_refs.cpp). The lookup's hold on a static object's
  // cell is released again: keep the object through a link.
  static Object *GetObjectById(ObjectId id);
  // A static object keeps its landscape cell's object list locked.
  void Lock() override;
  void Unlock() override;
  bool IsStatic() const override { return objectId.IsStatic(); }
  int32_t GetObjectSize() const override { return int32_t(sizeof(Object)); }
  bool IsKindOf(const ClassToken *token) const override;

  // ---- Frame ----
  // Copies the frame into the previous state (made on first use).
  void StorePreviousVisualState();
  virtual void SetPosition(const Vector3 &position);
  virtual void SetTransform(const Matrix4P &transform);
  virtual void SetTransformScaled(const Matrix4P &transform);
  virtual void SetTransformPossiblySkewed(const Matrix4P &transform);
  virtual void SetOrientation(const Matrix3 &orientation);
  virtual void SetOrientationScaled(const Matrix3 &orientation);
  virtual void SetDirectionAndUp(const Vector3 &direction, const Vector3 &up);
  virtual void SetScale(float scale);
  virtual Matrix4P GetInvTransform() const;
  // The frame's transform; special is set false (soldiers answer a bent frame).
  virtual Matrix4P GetFrameTransform(bool &special) const;
  virtual bool UseWreckLevel() const { return false; }

  // ---- Attachment and proxies ----
  // Only entities can be attached to: the base reports "%s: Cannot attach to object %s -
  // entity needed" (the target's debug name first) and changes nothing; nothing for null.
  virtual void AttachTo(Object *target, const AttachParams &params);
  virtual void Detach() {}
  virtual bool IsAttached() const { return false; }
  virtual void SetAttachParams(const AttachParams &params) { (void)params; }
  // The shared default record (all zero).
  virtual const AttachParams &GetAttachParams() const;
  virtual Object *GetAttachedTo() const { return nullptr; }
  virtual bool IsNotAttached() const { return true; }
  // The object's own frame; attached entities ask their parent instead.
  virtual Matrix4P GetWorldTransform() const { return visualState->Transform(); }
  virtual Matrix4P GetWorldInvTransform() const { return GetInvTransform(); }
  virtual Vector3 GetWorldSpeed() const { return GetSpeed(); }
  virtual Vector3 GetWorldPosition() const { return visualState->Position(); }
  // The child's frame carried through this object's transform, and the inverse of that (the
  // child's inverse times this object's inverse).
  virtual Matrix4P GetAttachedTransform(const Object &child) const;
  virtual Matrix4P GetAttachedInvTransform(const Object &child) const;
  // The proxies of a model level: none without a type.
  virtual int32_t GetProxyCount(int32_t level) const {
    (void)level;
    return 0;
  }
  // The proxy object `index` of the level (null when none), its model and its world transform
  // under `parent`. Without a type: reports "Proxy not supported when no type exists - %s" and
  // answers null (model null, transform untouched).
  virtual Object *GetProxy(int32_t level, int32_t index, const Matrix4P &parent,
                           LODShapeWithShadow *&model, Matrix4P &transform) const;
  // `parent` applied after `proxy` (the proxy's placement in the model). Without a type it
  // reports as `GetProxy` and still answers the product.
  virtual Matrix4P GetProxyTransform(int32_t level, int32_t index, const Matrix4P &proxy,
                                     const Matrix4P &parent) const;
  virtual bool HasProxies() const { return false; }
  virtual bool MayHaveProxies(int32_t level) const {
    (void)level;
    return false;
  }
  // Whether the level's proxies are ready for the model; nothing to prepare here.
  virtual bool PrepareProxies(int32_t level, LODShapeWithShadow *model, bool flag) {
    (void)level, (void)model, (void)flag;
    return true;
  }
  virtual bool PrepareProxiesDefault() { return PrepareProxies(0, nullptr, false); }
  // 0 for plain objects; typed objects ask their type.
  virtual int32_t GetProxiesComplexity(int32_t level, SortObject *record, float distance2) const;
  // Adds the level's proxies to the scene's draw list (drawing is not built yet: nothing).
  virtual void DrawProxies(int32_t level, const FrameBase &frame) { (void)level, (void)frame; }

  // ---- Thermal images ----
  virtual float GetAfScale() const { return 0.0f; }
  virtual float GetMfScale() const { return 0.0f; }
  virtual float GetMFactScale() const { return 0.0f; }
  // Armed entities fill the vector and answer true; the output is left alone here.
  virtual bool GetVectorValue(Vector3 &value) const {
    (void)value;
    return false;
  }
  // The model's "htMin", "htMax", "afMax", "mfMax", "mFact", "tBody" (0 without a model).
  virtual float GetHtMin() const { return ModelThermal(0); }
  virtual float GetHtMax() const { return ModelThermal(1); }
  virtual float GetAfMax() const { return ModelThermal(2); }
  virtual float GetMfMax() const { return ModelThermal(3); }
  virtual float GetMFact() const { return ModelThermal(4); }
  virtual float GetTBody() const { return ModelThermal(5); }
  virtual bool HasThermalOverride() const { return false; }

  // ---- Hooks and constants ----
  // The colour the drawing shows hit marks in.
  virtual Color GetHitMarkColor() const { return Color(0.006f, 0.005f, 0.0025f, 1.0f); }
  virtual void BuildingHook() {}
  virtual float GetImpulseFactor() const { return 0.9f; }
  virtual float GetCoefB() const { return 1.0f; }
  virtual float GetCoefC() const { return 1.0f; }
  virtual GameVarSpace *GetVars() { return nullptr; }

  // ---- Animation ----
  // The level's bone matrices for drawing with the destruction animation applied: false
  // without a model or destruction animations (identity matrices, sized to the level's bones).
  virtual bool PrepareSkeleton(AutoArray<Matrix4P> &matrices, LODShape *model, int32_t level) const;
  // Poses the level into the context (object_animate.cpp): the destruction skeleton of the
  // skeleton owner, then terrain following of the land-bit vertices; skipShapeAnimation turns
  // both off. Nothing without the model or the level.
  virtual void Animate(AnimationContext &context, int32_t level, bool skipShapeAnimation,
                       Object *skeletonOwner, float distance2);
  virtual void Deanimate(int32_t level, bool skipShapeAnimation);
  virtual void UpdateHook() {}
  virtual bool GetParticleFlag() const { return false; }
  // Particles fill the colour and answer true; the output is left alone here.
  virtual bool GetParticleRecord(Color &color) const {
    (void)color;
    return false;
  }
  virtual float GetParticleValueA() const { return 0.0f; }
  virtual float GetParticleValueB() const { return 0.0f; }
  // The level's sphere under the transform: radius × scale, times 1.3 for an animated
  // terrain-following level (with a landscape), else 1.1 when destroy-animated. Nothing is
  // written without the level.
  virtual void GetLevelBoundingSphere(int32_t level, Vector3 &centre, float &radius,
                                      const Matrix4P &transform, float scale) const;

  // ---- Bounds ----
  // The model-space box (box[0] minimum, box[1] maximum; the model's first stored box for a
  // level, else its second) and the bounding radius: r · s, enlarged by 1.3 (terrain-following
  // models with a landscape), 1.5 (destroy-animated) or 1.2 (animated). Zero without a model.
  virtual float GetBoundingBox(Vector3 box[2], bool forLevel) const;
  // Sphere around the box: its middle and 0.35 · diagonal when the radius exceeds that, else
  // the origin and the radius.
  virtual float GetBoundingSphere(Vector3 &centre, Vector3 box[2]) const;
  virtual float GetBoundingRadius() const;
  virtual const ObjectDestroyAnim *GetDestroyAnimations() const { return nullptr; }
  // 2 when the level has faces and the object is destroy-animated or the model animates this
  // level (hardware with bones, software with terrain-following vertices); else 0.
  virtual int32_t GetAnimationKind(int32_t level) const;
  virtual bool IsAnimatedObject() const { return IsDestroyAnimated(); }
  // True when the level's kind is at most 1, or every bone matrix is within 1e-10 (sum of
  // squared differences) of the identity.
  virtual bool IsLevelInRestPose(int32_t level) const;

  // ---- Instancing ----
  virtual bool CanBeInstanced(int32_t level, float distance, bool noHitMarks) const;
  virtual bool CanShadowBeInstanced(int32_t level) const;
  virtual bool CanInstanceLevel(int32_t level) const;
  virtual bool HasInstancingShape() const { return shape != nullptr; }

  // ---- Placement in the landscape ----
  // Moves through the landscape (cell lists kept right); without one the frame is set directly.
  virtual void SetTransformInLandscape(const Matrix4P &transform);
  virtual void SetPositionInLandscape(const Vector3 &position);

  // ---- Vehicles and entities ----
  virtual RefString GetPlateNumber() const { return RefString(); }
  virtual void SetPlateNumber(const RefString &text) { (void)text; }
  virtual float GetFuel() const { return 0.0f; }
  virtual Vector3 GetSpeedAlt() const { return GetSpeed(); }
  virtual Vector3 GetSpeed() const { return Vector3(0, 0, 0); }
  virtual bool GetAircraftFlag() const { return false; }
  virtual bool GetArmedInfo() const { return false; }
  // The type's value at the object's position (typed objects).
  virtual float GetTypeValueAt() const { return 0.0f; }

  // ---- Drawing properties ----
  // 1 with a model, else 0.
  virtual int32_t GetDrawKind() const { return shape != nullptr ? 1 : 0; }
  virtual bool GetPropertyA() const { return true; }
  virtual bool GetPropertyB() const { return true; }
  virtual bool GetPropertyC() const { return false; }
  // The model's view density, -100 without a model.
  virtual float GetViewDensity() const;
  virtual void SimulationHook() {}
  // Localized by the model's map type; empty without a model or for unnamed types.
  virtual RefString GetDisplayName() const;
  virtual RefString GetDisplayNameAlt() const { return GetDisplayName(); }
  // "obj_tree", "obj_bush", ... by the model's map type; empty without a model.
  virtual RefString GetMapTypeName() const;
  virtual bool HasDisplayName() const;
  virtual int32_t GetAlphaClass(int32_t level) const { return GetLevelAlphaClass(level); }
  virtual int32_t GetDrawClass() const { return 0; }
  // 1 for flags 0x2 or 0x4; -3 without 0x100; else by the level colour's alpha: -2 above 0.94,
  // 0 above 0.81, else 2 (0 for models marked never alpha). -1 without a model or level.
  virtual int32_t GetLevelAlphaClass(int32_t level) const;
  virtual uint32_t GetSpecialFlags() const;
  virtual uint32_t GetDrawFlags(uint32_t flags) const { return flags; }
  virtual bool GetCrewFlag() const { return false; }
  // The model's size value at the frame's scale times `GetCoefE`.
  virtual float GetLevelSizeFactor() const;
  virtual float AdjustDistanceFactor(float factor) const { return factor; }
  virtual float GetCoefD() const { return 1.0f; }
  virtual float GetCoefE() const { return 1.0f; }
  virtual bool GetProxyFactors(float &first, float &second) const {
    first = 1.0f;
    second = 1.0f;
    return true;
  }
  // Faces of the level, plus the proxies' complexity when the level has proxies; 0 for level
  // 127 or without a model.
  virtual int32_t GetComplexity(int32_t level, SortObject *record) const;
  virtual bool GetBulletFlag() const { return false; }

  // ---- Drawing (the scene's drawing of objects fills these; the server draws nothing) ----
  virtual void DrawInstances(int32_t level) { (void)level; }
  virtual void Draw(int32_t level, SortObject *entry) {
    (void)level;
    (void)entry;
  }
  virtual void DrawHookA() {}
  virtual void DrawHookB() {}
  virtual void DrawShadowVolume(int32_t level) { (void)level; }
  virtual void DrawPoint(int32_t level) { (void)level; }

  // ---- Mass and armour ----
  // The model's armour, its inverse and natural log (0, 1e10 and 25 without a model).
  virtual float GetArmor() const;
  virtual float GetInvArmor() const;
  virtual float GetLogArmor() const;
  // The model's mass (0 without one) and inverse mass (1 without one).
  virtual float GetMass() const;
  virtual float GetInvMass() const;
  // The model's centre of mass in world space; the frame's position without a model.
  virtual Vector3 GetWorldCenterOfMass() const;
  virtual Object *GetBuildingSelf() { return nullptr; }
  virtual EntityType *GetEntityType() const { return nullptr; }
  // Writes side 4 (unknown).
  virtual void GetObjectSide(int32_t &side) const { side = 4; }
  virtual bool GetPersonFlag() const { return false; }
  virtual void GetRecordValue(int32_t &value) const { value = 0; }
  virtual void SimulationHookB() {}
  virtual void SimulationHookC() {}
  virtual bool GetCameraFlagE() const { return false; }
  // Logs "SetConstantColor not supported on %s".
  virtual void SetConstantColor(const Color &color);
  virtual Color GetConstantColor() const { return WhiteColor; }
  virtual void SetDiagValue(float value) { (void)value; }
  virtual float GetDiagValue() const { return 0.0f; }
  // The model's second radius times the frame's scale.
  virtual float GetSecondaryRadius() const;
  virtual float GetSecondaryRadiusAlt() const { return GetSecondaryRadius(); }
  // Two further points the model stores, in world space; the frame's position without a model.
  virtual Vector3 GetModelPointB() const;
  virtual Vector3 GetModelPointC(const Object *other) const;
  virtual Vector3 GetModelPointCFor(const Object *other) const { return GetModelPointC(other); }
  virtual Vector3 GetModelPointCDefault() const { return GetModelPointC(nullptr); }
  virtual Vector3 GetModelPointCAlt() const { return GetModelPointC(nullptr); }
  virtual bool IsLaserTargetFor(const Object *other) const {
    (void)other;
    return false;
  }
  // Half the horizontal diagonal of the "geometry" level's box times the scale; 0 without it.
  virtual float GetGeometryHalfDiagonal() const;
  virtual void SetHeadState() {}
  virtual bool SetHeadStateB() { return true; }
  virtual float GetHeadValue() const { return 0.0f; }
  virtual float GetEntityValueB() const { return 0.0f; }

  // ---- Damage and destruction ----
  // The total damage, at most 1.
  virtual float GetClampedDamage() const;
  // SetTotalDamage(damage).
  virtual void SetDamage(float damage);
  virtual float GetEntityValueC() const { return 0.0f; }
  // Takes `amount` off the damage (negative amounts add damage), capped at 1; the record goes
  // at 0. Below 0.9 the effect entity is marked for deletion and the object may smoke again.
  // `isDestroyed` is cleared and the destroy phase set to 0 whenever the damage was touched.
  virtual void Repair(float amount);
  virtual void ArmedHook() {}
  // The object's entity type when that type has destruction effects; else null.
  virtual EntityType *GetDestructionEffectsType() const;
  virtual void BuildingHookB() {}
  // False for a destroyed tree or tent; true otherwise.
  virtual bool HasCollisionGeometry() const;
  virtual bool IsLightObject() const { return GetMass() < 10.0f; }
  // Raised after a damage result was applied; nothing here (entities override it).
  virtual void OnDamaged(Entity *owner, float damage, const RefString &ammo, bool wasDestroyed) {
    (void)owner, (void)damage, (void)ammo, (void)wasDestroyed;
  }
  // "sound" of "CfgDestroy" >> "TreeHit" (trees and tents) or "BuildingHit" (others).
  virtual void GetHitSound(SoundPars &pars) const;
  // The object crossed to destroyed: the effect entities by destruction type, then the
  // neighbours are told. Only the killer is used here (callers pass 0.05 and 0.1 after the
  // damage).
  virtual void Destroy(Entity *killer, float damage, float a, float b);
  // GetTotalDamage() >= 1.
  virtual bool IsDamageDestroyed() const { return GetTotalDamage() >= 1.0f; }
  virtual float GetDamageCoef() const { return 1.0f; }
  // The factor a hit's value is taken by: 1 (entities spread the hit over their hit points).
  virtual float DistributeHit(DoDamageResult &result, const Vector3 &position, float value,
                              float range);
  // On the owning machine: CrashDamage into a fresh result, applied with ApplyDoDamage.
  virtual void DoCrashDamage(Entity *owner, float impulse, const Vector3 &position);
  // Adds the damage of a hit at a model position with a value (hit energy × inverse armour)
  // and a range (0 or less: a direct hit, negative: the scaling radius; positive: a splash).
  virtual void LocalDamage(DoDamageResult &result, const Vector3 &position, float value,
                           float range, const RefString &ammo, const Vector3 &direction);
  virtual void NeighbourDestroyed() {}
  // The damage of an impact: 10 × inverse armour × inverse mass × impulse, when above 0.01.
  virtual void CrashDamage(DoDamageResult &result, Entity *owner, float impulse,
                           const Vector3 &position);
  // Applies a result on the owning machine (postponed), asks the owner elsewhere; static
  // objects are also announced. Nothing for an empty result or a `DestructNo` object.
  virtual void ApplyDoDamage(const DoDamageResult &result, Entity *owner, const RefString &ammo);
  // SetTotalDamage(GetTotalDamage() + result.damage).
  virtual void ApplyDamageResult(const DoDamageResult &result, Entity *owner,
                                 const RefString &ammo);
  virtual bool CheckTransform() const { return true; }
  // Removes the record; the object may smoke, is not destroyed, destroy phase 0.
  virtual void FullRepair();
  virtual void StateHookA() {}
  virtual void StateHookB() {}

  // ---- Save (object_save.cpp) ----
  // Created, destroyed, no longer smoking or damaged objects; not an untouched static object.
  virtual bool MustBeSaved() const;
  // The object's keys ("oid" when saving, "canSmoke", "isDestroyed", "destroyed", "dammage",
  // "destroyPhase", "NetworkId"); 0, or the archive's error at the first failing key.
  virtual int32_t Serialize(ParamArchive &archive);

  // ---- Camera ----
  virtual Vector3 GetExternalCameraOffset() const { return Vector3(0, 2, -20); }
  // Writes the frame's transform and answers `GetCameraOrientation` for the camera type.
  virtual Matrix4P GetCameraTransform(Matrix4P &transform, int32_t cameraType) const;
  virtual float GetExtent() const { return 20.0f; }
  virtual float GetExtentLimit() const { return 15.0f; }
  virtual float GetCameraZoom() const { return 1.0f; }
  virtual Vector3 GetCameraDirection() const { return visualState->Orientation().Direction(); }
  virtual bool IsCameraTypeNotZero(int32_t cameraType) const { return cameraType != 0; }
  virtual bool IsCameraTypeNotOne(int32_t cameraType) const { return cameraType != 1; }
  virtual bool IsCameraTypeAllowed(int32_t cameraType) const {
    (void)cameraType;
    return true;
  }
  virtual bool IsCameraTypeOneOrThree(int32_t cameraType) const {
    return cameraType == 1 || cameraType == 3;
  }
  virtual float GetCameraFov() const { return 0.7f; }
  // Writes 1 and 0.
  virtual void GetCameraFovLimits(float &minimum, float &maximum) const {
    minimum = 1.0f;
    maximum = 0.0f;
  }
  virtual void CameraHookC() {}
  // Heading into -π..π; dive within ±0.9424778; field of view 0.42..0.85 for camera types 0
  // and 2, else 0.01..1.5.
  virtual void LimitCameraParams(int32_t cameraType, float &heading, float &dive, float &fov) const;
  // Heading 0, dive 0.1 for camera types 2 and 3 (else 0), field of view 0.7; heading and dive
  // beyond ±2π are brought into 0..2π.
  virtual void InitCameraParams(int32_t cameraType, float &heading, float &dive, float &fov) const;
  virtual void CameraHookD() {}
  virtual bool IsCameraTypeThree(int32_t cameraType) const { return cameraType == 3; }
  virtual Matrix4P GetCameraOrientation(int32_t cameraType) const {
    (void)cameraType;
    return Matrix4PIdentity;
  }
  // 127: no inside view.
  virtual int32_t GetInsideViewLevel() const { return 127; }
  // The view geometry level of the inside view: "geometryViewPilot", "geometryViewGunner" or
  // "geometryViewCargo" for a pilot, gunner or cargo view level; 127 otherwise, without a model
  // or when the model lacks that geometry.
  virtual int32_t GetViewGeometryLevel() const;
  virtual bool IsCameraTypeBelowThree(int32_t cameraType) const {
    return cameraType >= 0 && cameraType <= 2;
  }
  virtual bool GetCameraFlagA() const { return false; }
  virtual bool GetCameraFlagB() const { return true; }
  virtual bool GetCameraFlagC() const { return true; }
  virtual bool GetCameraFlagD() const { return true; }
  virtual void CameraHookA() {}
  virtual void CameraHookB() {}

  // ---- Points and placement ----
  // The model-space position of one vertex after terrain following (zero when absent).
  virtual Vector3 AnimatePoint(int32_t level, int32_t index) const;
  virtual void AnimateHookB() {}
  virtual bool GetSkeletonFlag() const { return false; }
  virtual bool PlaceOnSurfaceHook() const { return false; }
  // Applies the model's "placement" (or the keep-height rule) to the upright transform; false
  // (transform unchanged) without placement, without a landscape or when it fails.
  virtual bool PlaceOnSurface(Matrix4P &transform);
  // `PlaceOnSurface` on a copy; applied with `SetTransformScaled` when it answers true.
  virtual void PlaceOnSurfaceAndApply(const Matrix4P &transform);
  // Turns a placed transform back into the upright one and writes the origin's height above
  // the ground; the height is left alone when a land-contact placement cannot be undone.
  virtual void RemovePlacement(Matrix4P &transform, float &height);
  virtual bool PlaceOnLandscape(Matrix4P &transform) { return PlaceOnSurface(transform); }
  // The negated bounding centre of the model; zero without one.
  virtual Vector3 GetLandContactOffset() const;
  virtual bool GetParticleFlagB() const { return false; }

protected:
  static constexpr uint8_t FlagCanSmoke = 1;
  static constexpr uint8_t FlagIsDestroyed = 2;
  static constexpr uint8_t FlagStaticObject = 4;

  void SetFlag(uint8_t flag, bool on) {
    objectFlags = uint8_t(on ? (objectFlags | flag) : (objectFlags & ~flag));
  }
  float ModelThermal(int32_t index) const;
  // Scale for the bounding values: maxScale when not negative, else scale.
  float BoundingScale() const;
  // Base of `GetComplexity`, with the proxy count asked of the caller.
  int32_t ComplexityWith(int32_t level, SortObject *record, int32_t proxyCount) const;

  Ref<ObjectVisualState> visualState;
  Ref<ObjectVisualState> previousVisualState;
  Ref<LODShapeWithShadow> shape;
  int32_t worldId = -1;
  ObjectId objectId;
  uint8_t objectType = TypeTemporary;
  uint8_t destructType = DestructBuilding;
  uint8_t destroyPhase = 0;
  // The record, made with damage 0 when missing.
  ObjectDamage &MakeDamageRecord();
  void RemoveDamageRecord();
  // The size of the destroyed object: bounding radius × scale (0 without a model).
  float DestroySize() const;
  // Destruction helpers: an effect entity placed at `position`, entered into the "Animals"
  // list and, when `publish`, announced to the other machines.
  void EnterEffectEntity(Object &entity, const Vector3 &position, bool publish);
  void CreateObjectDestructed(float duration);
  void CreateEngineSmoke(Entity *killer);
  void TellNeighbours();
  // Network id creator 1.
  bool IsStaticNetworkObject() const;

  // Bit 0 canSmoke, bit 1 isDestroyed, bit 2 staticObject.
  uint8_t objectFlags = FlagCanSmoke | FlagStaticObject;
  ObjectDamage *damageRecord = nullptr;
  // The scene's entry for this object; the scene sets and clears it.
  SortObject *drawEntry = nullptr;
  // Non-null while the scene's shadow cache holds entries of the object.
  void *shadowCacheEntry = nullptr;
};

// Plain static world objects.
class ObjectPlain : public Object {
public:
  ObjectPlain(LODShapeWithShadow *shape, const ObjectIds &ids) : Object(shape, ids, true) {}
  ~ObjectPlain() override;
};

// Objects whose levels are always drawn one object at a time.
class ObjectPlainNoInstancing : public Object {
public:
  ObjectPlainNoInstancing(LODShapeWithShadow *shape, const ObjectIds &ids)
      : Object(shape, ids, true) {}
  ~ObjectPlainNoInstancing() override;
  bool CanBeInstanced(int32_t level, float distance, bool noHitMarks) const override;
  bool CanShadowBeInstanced(int32_t level) const override;
  bool CanInstanceLevel(int32_t level) const override;
  bool HasInstancingShape() const override { return false; }
};

// Objects drawn with a constant colour and extra drawing flags. Construction keeps every level
// of the model loaded and clears each level's shared-data flag.
class ObjectColored : public Object {
public:
  ObjectColored(LODShapeWithShadow *shape, const ObjectIds &ids);
  ~ObjectColored() override;
  bool CanBeInstanced(int32_t level, float distance, bool noHitMarks) const override;
  uint32_t GetSpecialFlags() const override;
  uint32_t GetDrawFlags(uint32_t flags) const override { return flags | extraSpecialFlags; }
  void SetConstantColor(const Color &color) override { constantColor = color; }
  Color GetConstantColor() const override { return constantColor; }
  void SetExtraSpecialFlags(uint32_t flags) { extraSpecialFlags = flags; }

protected:
  Color constantColor = WhiteColor;
  uint32_t extraSpecialFlags = 0;
};

// The sway parameters of a wind-animated model.
struct WindAnimPar {
  float frequency = 0; // sway cycles per second before the per-object variation
  float amplitude = 0;
  float steady = 0;     // steady bend along the wind
  int32_t bushMode = 0; // bend the whole model in model space instead of shearing it
  float maxBend = 0;    // sqrt((amplitude + steady)² + (0.2 · amplitude)²)

  static WindAnimPar Make(float frequency, float amplitude, float steady, bool bushMode);
};

// Trees and bushes that sway in the wind.
class ObjectWindAnim : public Object {
public:
  ObjectWindAnim(LODShapeWithShadow *shape, const ObjectIds &ids) : Object(shape, ids, true) {}
  ~ObjectWindAnim() override;
  Color GetHitMarkColor() const override { return Color(0.45f, 0.375f, 0.18f, 0.7f); }
  int32_t GetDrawKind() const override { return 2; }
  float GetCoefD() const override { return 0.5f; }
  virtual const WindAnimPar &GetWindAnimParams() const = 0;
};

struct WindAnimParTreeHard {
  static const WindAnimPar &Get();
  static constexpr float ViewDensity = -2.302585093f; // -ln 10
};
struct WindAnimParTreeSoft {
  static const WindAnimPar &Get();
  static constexpr float ViewDensity = -2.302585093f;
};
struct WindAnimParBushHard {
  static const WindAnimPar &Get();
  static constexpr float ViewDensity = -4.605170186f; // -ln 100
};
struct WindAnimParBushSoft {
  static const WindAnimPar &Get();
  static constexpr float ViewDensity = -4.605170186f;
};

template <class Par> class ObjectWindAnimPar : public ObjectWindAnim {
public:
  ObjectWindAnimPar(LODShapeWithShadow *shape, const ObjectIds &ids) : ObjectWindAnim(shape, ids) {}
  float GetViewDensity() const override { return Par::ViewDensity; }
  const WindAnimPar &GetWindAnimParams() const override { return Par::Get(); }
};

extern template class ObjectWindAnimPar<WindAnimParTreeHard>;
extern template class ObjectWindAnimPar<WindAnimParTreeSoft>;
extern template class ObjectWindAnimPar<WindAnimParBushHard>;
extern template class ObjectWindAnimPar<WindAnimParBushSoft>;

// An object of an entity type: the base of every entity. Counts itself with its type (the
// first object of a type loads the type's model, which a null shape takes).
class ObjectTyped : public Object {
public:
  static const ClassToken Token;

  ObjectTyped(LODShapeWithShadow *shape, EntityType *type, const ObjectIds &ids,
              bool createVisualState = true);
  ~ObjectTyped() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(ObjectTyped)); }
  bool IsKindOf(const ClassToken *token) const override;
  float GetTypeValueAt() const override;
  EntityType *GetEntityType() const override { return type; }

  // ---- Proxies: the type's records of each level ----
  int32_t GetProxyCount(int32_t level) const override;
  Object *GetProxy(int32_t level, int32_t index, const Matrix4P &parent, LODShapeWithShadow *&model,
                   Matrix4P &transform) const override;
  Matrix4P GetProxyTransform(int32_t level, int32_t index, const Matrix4P &proxy,
                             const Matrix4P &parent) const override;
  bool HasProxies() const override { return true; }
  // True while the model's level is not loaded yet (its proxies are not known); else whether
  // the type keeps a proxy record for the level.
  bool MayHaveProxies(int32_t level) const override;
  // The type prepares the level's proxies at the frame's scale.
  bool PrepareProxies(int32_t level, LODShapeWithShadow *model, bool flag) override;
  // As Object's, with the proxy count asked of the type.
  int32_t GetComplexity(int32_t level, SortObject *record) const override;

protected:
  Ref<EntityType> type;
};
