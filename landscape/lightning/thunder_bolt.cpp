#include "landscape/lightning/thunder_bolt.h"

#include <cmath>

#include "engine/light/light.h"
#include "engine/objects/entity_type.h"
#include "engine/scene/scene_manager.h"
#include "engine/shape/lod_shape.h"
#include "entities/entity_tables.h"
#include "landscape/weather.h"
#include "script/base/random_generator.h"
#include "world/sound_system.h"
#include "world/world.h"

const Color ThunderBolt::FlashColor(1, 1, 2, 1);
const Color ThunderBolt::FlashAmbientColor(0.5f, 0.5f, 1, 1);

ThunderBolt::ThunderBolt(LODShapeWithShadow *model, const SoundPars &soundPars)
    : Entity(model, GetVehicleTypeBank().FindOrCreate("#thunderbolt"), ObjectIds{-1, ObjectId()},
             true),
      sound(soundPars) {}

ThunderBolt::~ThunderBolt() = default;

void ThunderBolt::Simulate(float deltaT, int32_t importance) {
  (void)importance;
  const float t = 3.0f * deltaT;
  // floor(4 x phase) as the nearest integer to 4 x phase - 0.5, ties to even.
  const int32_t quarter = int32_t(std::nearbyint(4.0f * phase - 0.5f));
  if (light.IsNull() && (quarter & 1) != 0) {
    light = new LightPoint(FlashColor, FlashAmbientColor);
    light->SetBrightness(1000);
    light->SetPosition(GetPosition());
    if (GScene != nullptr) {
      GScene->AddAggregatedLight(light);
      GScene->AddLight(light);
    }
  }
  if (light.NotNull()) {
    const float threePhase = 3.0f * phase;
    const float f = threePhase - std::floor(threePhase);
    const float tri = 1.0f - std::fabs(2.0f * f - 1.0f);
    // A long step shows the mean instead of the flicker.
    const float a = t < 1 ? 0.5f * t : 0.5f;
    const float b = t < 1 ? 1.0f - t : 0.0f;
    const float brightness = std::fmax(a + b * tri, 0.0f) * (1.0f - phase);
    light->SetDiffuse(Color(FlashColor.r * brightness, FlashColor.g * brightness,
                            FlashColor.b * brightness, FlashColor.a * brightness));
    light->SetAmbient(Color(FlashAmbientColor.r * brightness, FlashAmbientColor.g * brightness,
                            FlashAmbientColor.b * brightness, FlashAmbientColor.a * brightness));
  }
  if (!soundPlayed) {
    soundPlayed = true;
    const float volume = sound.vol * (GRandGen.RandomValue() * 0.1f + 0.95f);
    if (GSoundScene != nullptr) {
      if (SoundWave *wave =
              GSoundScene->OpenAndPlay3D(sound.name.Data(), volume, sound.freq, GetPosition(),
                                         Vector3(0, 0, 0), sound.distance)) {
        GSoundScene->DelayBySoundTravel(wave);
        GSoundScene->AddSound(wave);
      }
    }
  }
  phase += t;
  if (phase >= 1)
    SetDelete();
}

void MakeThunderBolt(const ThunderboltConfig &config, const SoundPars &sound,
                     const Vector3 &position) {
  Ref<ThunderBolt> bolt = new ThunderBolt(config.model, sound);
  bolt->SetScale(5);
  const Vector3 centre = config.model.NotNull() ? config.model->BoundingCenter() : Vector3();
  bolt->SetPositionInLandscape(position + centre * 5.0f);
  if (GWorld != nullptr)
    GWorld->AddEffectEntity(bolt);
}

void InitLightning() { SetThunderboltHook(MakeThunderBolt); }
