#include "engine/scene/scene_services.h"

namespace {

ISceneLandscape *CurrentLandscape = nullptr;
ISceneWorld *CurrentWorld = nullptr;
ISceneLightDrawing *CurrentLightDrawing = nullptr;

} // namespace

ISceneLandscape *GetSceneLandscape() { return CurrentLandscape; }

ISceneLandscape *SetSceneLandscape(ISceneLandscape *landscape) {
  ISceneLandscape *previous = CurrentLandscape;
  CurrentLandscape = landscape;
  return previous;
}

ISceneWorld *GetSceneWorld() { return CurrentWorld; }

ISceneWorld *SetSceneWorld(ISceneWorld *world) {
  ISceneWorld *previous = CurrentWorld;
  CurrentWorld = world;
  return previous;
}

ISceneLightDrawing *GetSceneLightDrawing() { return CurrentLightDrawing; }

ISceneLightDrawing *SetSceneLightDrawing(ISceneLightDrawing *drawing) {
  ISceneLightDrawing *previous = CurrentLightDrawing;
  CurrentLightDrawing = drawing;
  return previous;
}

Color SceneSkyColor(float elevation) {
  return CurrentLandscape ? CurrentLandscape->SkyColor(elevation) : BlackColor;
}

float SceneIntersectWithGround(const Vector3 &origin, const Vector3 &direction, float limit) {
  return CurrentLandscape ? CurrentLandscape->IntersectWithGround(origin, direction, limit) : limit;
}

void SceneObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore, const Vector3 &from,
                              const Vector3 &to) {
  if (CurrentLandscape)
    CurrentLandscape->ObjectCollisionLine(buffer, ignore, from, to);
}

float SceneLatitude() { return CurrentWorld ? CurrentWorld->GetLatitude() : DefaultLatitude; }

Vector3 SceneCameraPosition() {
  return CurrentWorld ? CurrentWorld->GetCameraPosition() : ZeroVector;
}

float SceneViewDistance() {
  return CurrentWorld ? CurrentWorld->GetViewDistance() : DefaultViewDistance;
}

Object *SceneCameraVehicle() { return CurrentWorld ? CurrentWorld->GetCameraVehicle() : nullptr; }

float SceneCameraVehicleIntersect(const Vector3 &origin, const Vector3 &direction, float limit) {
  return CurrentWorld ? CurrentWorld->CameraVehicleIntersect(origin, direction, limit) : limit;
}

bool SceneCameraVehicleTestOn() {
  return CurrentWorld ? CurrentWorld->IsCameraVehicleTestOn() : true;
}
