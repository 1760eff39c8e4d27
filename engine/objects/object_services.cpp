#include "engine/objects/object_services.h"

#include "engine/objects/object.h"
#include "script/base/random_generator.h"

namespace {

IObjectLandscape *CurrentLandscape = nullptr;
IObjectWorld *CurrentWorld = nullptr;
IEffectsFactory BaseEffects;
IEffectsFactory *CurrentEffects = &BaseEffects;
IObjectEntities BaseEntities;
IObjectEntities *CurrentEntities = &BaseEntities;

} // namespace

float IObjectLandscape::ObjectRandom(int32_t worldId, int32_t salt) const {
  return RandomGenerator::RandomValueSeed(int32_t(uint32_t(worldId) + uint32_t(salt)));
}

float IObjectLandscape::SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const {
  dX = 0;
  dZ = 0;
  return SurfaceHeight(x, z);
}

bool IObjectLandscape::ObjectsAround(const Vector3 &point, float radius,
                                     AutoArray<Object *> &objects) const {
  (void)point, (void)radius, (void)objects;
  return false;
}

IObjectLandscape *GetObjectLandscape() { return CurrentLandscape; }

IObjectLandscape *SetObjectLandscape(IObjectLandscape *landscape) {
  IObjectLandscape *previous = CurrentLandscape;
  CurrentLandscape = landscape;
  return previous;
}

float ObjectRandom(int32_t worldId, int32_t salt) {
  if (CurrentLandscape)
    return CurrentLandscape->ObjectRandom(worldId, salt);
  return RandomGenerator::RandomValueSeed(int32_t(uint32_t(worldId) + uint32_t(salt)));
}

IObjectWorld *GetObjectWorld() { return CurrentWorld; }

IObjectWorld *SetObjectWorld(IObjectWorld *world) {
  IObjectWorld *previous = CurrentWorld;
  CurrentWorld = world;
  return previous;
}

void AddPostponedEvent(IPostponedEvent *event) {
  if (event == nullptr)
    return;
  if (CurrentWorld) {
    CurrentWorld->AddPostponedEvent(event);
    return;
  }
  const Ref<IPostponedEvent> hold = event;
  event->Run();
}

Ref<Object> IEffectsFactory::CreateDestructionEffects(EntityType &type, Entity *killer,
                                                      Object &object,
                                                      const DestructionEffectValues &values,
                                                      bool flag) {
  (void)type, (void)killer, (void)object, (void)values, (void)flag;
  return Ref<Object>();
}

Ref<Object> IEffectsFactory::CreateObjectDestructed(Object &object, float duration) {
  (void)object, (void)duration;
  return Ref<Object>();
}

Ref<Object> IEffectsFactory::CreateSmokeSourceOnVehicle(const ParamEntry &cloudlet, float strength,
                                                        Entity *killer, Object &object,
                                                        const Vector3 &point) {
  (void)cloudlet, (void)strength, (void)killer, (void)object, (void)point;
  return Ref<Object>();
}

IObjectEntities *GetObjectEntities() { return CurrentEntities; }

IObjectEntities *SetObjectEntities(IObjectEntities *entities) {
  IObjectEntities *previous = CurrentEntities == &BaseEntities ? nullptr : CurrentEntities;
  CurrentEntities = entities != nullptr ? entities : &BaseEntities;
  return previous;
}

IEffectsFactory *GetEffectsFactory() { return CurrentEffects; }

IEffectsFactory *SetEffectsFactory(IEffectsFactory *effects) {
  IEffectsFactory *previous = CurrentEffects == &BaseEffects ? nullptr : CurrentEffects;
  CurrentEffects = effects != nullptr ? effects : &BaseEffects;
  return previous;
}
