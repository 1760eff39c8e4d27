// What the scene's lighting and the lights read of the layers above the engine: the landscape's
// sky colour and ray queries, and the World's latitude, camera, view distance and camera vehicle.
// The landscape and the World implement these interfaces and install themselves while they exist;
// without them the answers are the neutral ones named below. Also the record of the objects a
// segment crosses, and the scene's flare drawing (none on the server). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "core/math/vector3.h"
#include "engine/objects/collision.h"

class LODShapeWithShadow;
class Object;

// The latitude every world has until it reads its own: -40 degrees in radians.
inline constexpr float DefaultLatitude = -0.6981317f;
// The view distance every issue uses until the World sets one.
inline constexpr float DefaultViewDistance = 1600.0f;

// The objects a segment crosses are the objects' query results (`CollisionBuffer`).
using CollisionInfo = CollisionEntry;

// The scene keeps a counted reference to the landscape of its world (`SceneManager::Init`).
class ISceneLandscape : public RefCount {
public:
  // The sky colour for an elevation (the sine of the sun's elevation).
  virtual Color SkyColor(float elevation) const = 0;
  // The distance along a ray from `origin` in `direction` to the terrain, at most `limit`.
  virtual float IntersectWithGround(const Vector3 &origin, const Vector3 &direction,
                                    float limit) const = 0;
  // Adds to `buffer` the objects whose geometry the segment crosses, except `ignore`.
  virtual void ObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore,
                                   const Vector3 &from, const Vector3 &to) const = 0;
  // The weather's overcast and fog (0 .. 1) and their setters (immediately: without the
  // weather's gradual change). Stand-ins until the weather subsystem: clear weather that
  // ignores the setters.
  // The model that point-light glows are drawn with, and the glow drawing at a position with an
  // intensity and colour. Stand-ins until the landscape's drawing: no model, nothing drawn.
  virtual LODShapeWithShadow *GetPointLightModel() const { return nullptr; }
  virtual void DrawGlow(const Vector3 &position, float intensity, const Color &color) {
    (void)position, (void)intensity, (void)color;
  }
  virtual float Overcast() const { return 0.0f; }
  virtual float Fog() const { return 0.0f; }
  virtual void SetOvercast(float value, bool immediately) { (void)value, (void)immediately; }
  virtual void SetFog(float value, bool immediately) { (void)value, (void)immediately; }

  // The sky and weather values the scene's lighting reads every step. Stand-ins until the
  // landscape's sky and weather: a sky of brightness 1, full sunlight, white light with day
  // factor 1, white sky tints and a water surface far below any camera.
  // The brightness of the sky state.
  virtual float GetSkyBrightness() const { return 1.0f; }
  // How much sunlight reaches `position` along `towardsLight` through the clouds (0 .. 1).
  virtual float SunlightFactor(const Vector3 &position, const Vector3 &towardsLight) const {
    return (void)position, (void)towardsLight, 1.0f;
  }
  // The main light's colours (ambient A, diffuse B, sky E) for the sun height `key` (the sine
  // of its elevation) and the light value `h`; answers the day factor.
  virtual float GetLighting(Color &ambient, Color &diffuse, Color &sky, float key, float h) const {
    (void)key, (void)h;
    ambient = WhiteColor;
    diffuse = WhiteColor;
    sky = WhiteColor;
    return 1.0f;
  }
  // The two sky tint colours for the sun height `key`.
  virtual void GetSkyColors(Color &first, Color &second, float key) const {
    (void)key;
    first = WhiteColor;
    second = WhiteColor;
  }
  // The height of the water surface at (x, z).
  virtual float WaterSurfaceHeight(float x, float z) const { return (void)x, (void)z, -1.0e6f; }
};

class ISceneWorld {
public:
  // The world's latitude in radians.
  virtual float GetLatitude() const = 0;
  // The position of the camera the scene draws with.
  virtual Vector3 GetCameraPosition() const = 0;
  // The current view distance in metres.
  virtual float GetViewDistance() const = 0;
  // The vehicle that holds the camera, or null.
  virtual Object *GetCameraVehicle() const = 0;
  // The distance of the first hit of the ray against the camera vehicle's geometry; the limit
  // when there is no such vehicle or the test is switched off.
  virtual float CameraVehicleIntersect(const Vector3 &origin, const Vector3 &direction,
                                       float limit) const = 0;
  // False when the World's settings switch the camera-vehicle test off (that also stops the
  // object collection of the eye accommodation).
  virtual bool IsCameraVehicleTestOn() const = 0;
  // The view distance the settings allow before the fog limits it (metres).
  virtual float GetBaseViewDistance() const { return DefaultViewDistance; }
  // The scene's `UpdateFog` stores the current view distance (the base limited by the fog).
  virtual void SetCurrentViewDistance(float distance) { (void)distance; }
  // The World takes the scene's view distance as its base and refreshes its view globals.
  virtual void ApplyViewDistance() {}
  // Stores the base view distance from the scene, then the scene's `UpdateFog` runs.
  virtual void RefreshViewGlobals() {}

protected:
  ~ISceneWorld() = default;
};

// The installed landscape and World; null while none is installed. The setters answer the
// previous one.
ISceneLandscape *GetSceneLandscape();
ISceneLandscape *SetSceneLandscape(ISceneLandscape *landscape);
ISceneWorld *GetSceneWorld();
ISceneWorld *SetSceneWorld(ISceneWorld *world);

// The answers without an installed landscape or World: a black sky, no terrain hit (the limit),
// no objects, latitude -40 degrees, the camera at the origin, the view distance 1600 m, no
// camera vehicle (the limit from its test).
Color SceneSkyColor(float elevation);
float SceneIntersectWithGround(const Vector3 &origin, const Vector3 &direction, float limit);
void SceneObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore, const Vector3 &from,
                              const Vector3 &to);
float SceneLatitude();
Vector3 SceneCameraPosition();
float SceneViewDistance();
Object *SceneCameraVehicle();
float SceneCameraVehicleIntersect(const Vector3 &origin, const Vector3 &direction, float limit);
bool SceneCameraVehicleTestOn();

// The scene's drawing of light flares. Stand-in until the scene subsystem installs it; without
// one nothing is drawn.
class ISceneLightDrawing {
public:
  virtual void DrawReflectorFlare(LODShapeWithShadow *shape, const Vector3 &position,
                                  const Vector3 &direction, const Color &color,
                                  const Vector3 &flareVector) = 0;
  // A point light's flare model drawn with the colour at the position and size. Stand-in until
  // the scene's drawing: nothing.
  virtual void DrawFlare(LODShapeWithShadow *shape, const Color &color, const Vector3 &position,
                         float size) {
    (void)shape, (void)color, (void)position, (void)size;
  }
  // Adds the object to this frame's draw list. Stand-in until the scene's drawing: nothing.
  virtual void AddDrawObject(Object *object) { (void)object; }

protected:
  ~ISceneLightDrawing() = default;
};

ISceneLightDrawing *GetSceneLightDrawing();
ISceneLightDrawing *SetSceneLightDrawing(ISceneLightDrawing *drawing);
