#include "engine/objects/object_services.h"

#include "script/base/random_generator.h"

namespace {

IObjectLandscape *CurrentLandscape = nullptr;
IObjectWorld *CurrentWorld = nullptr;
IObjectEffects *CurrentEffects = nullptr;

} // namespace

float IObjectLandscape::ObjectRandom(int32_t worldId, int32_t salt) const {
  return RandomGenerator::RandomValueSeed(int32_t(uint32_t(worldId) + uint32_t(salt)));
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
  event->Do();
}

IObjectEffects *GetObjectEffects() { return CurrentEffects; }

IObjectEffects *SetObjectEffects(IObjectEffects *effects) {
  IObjectEffects *previous = CurrentEffects;
  CurrentEffects = effects;
  return previous;
}
