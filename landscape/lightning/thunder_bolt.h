// Lightning bolts: the short-lived `ThunderBolt` entity that shows the bolt model, flashes a
// bluish point light while it fades and plays its thunder once, and the bolt maker that start-up
// installs as the weather's bolt hook. Main thread only.
#pragma once

#include <cstdint>

#include "engine/confighelpers/config_helpers.h"
#include "entities/entity/entity.h"

class LightPoint;
struct ThunderboltConfig;

class ThunderBolt : public Entity {
public:
  // The flash colours (r, g, b, a).
  static const Color FlashColor;
  static const Color FlashAmbientColor;

  // A bolt with the model (may be null) and the thunder to play; type "#thunderbolt", no id.
  ThunderBolt(LODShapeWithShadow *model, const SoundPars &sound);
  ~ThunderBolt() override;

  // One third of the bolt's life per second of `deltaT`: thunder on the first step, the light
  // while the phase is in its odd quarters, deleted at the end of its life.
  void Simulate(float deltaT, int32_t importance) override;

  SoundPars sound;
  bool soundPlayed = false;
  float phase = 0;
  Ref<LightPoint> light;
};

// The bolt maker: a bolt of the kind scaled five times at the strike point (raised by five
// times the model's bounding centre), added to the World's effect entities.
void MakeThunderBolt(const ThunderboltConfig &config, const SoundPars &sound,
                     const Vector3 &position);
// Start-up: installs `MakeThunderBolt` as the weather's bolt hook.
void InitLightning();
