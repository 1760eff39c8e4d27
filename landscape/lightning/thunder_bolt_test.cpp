#include "landscape/lightning/thunder_bolt.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/light/light.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "entities/entity/entity_statics.h"
#include "landscape/weather.h"
#include "script/base/random_generator.h"
#include "world/sound_system.h"
#include "world/world.h"

namespace {

// A sound scene that records what the bolts ask to play and opens no wave.
class RecordingSoundScene : public SoundScene {
public:
  struct Request {
    std::string name;
    float volume, frequency, distance;
    Vector3 position;
  };
  SoundWave *OpenAndPlay3D(const char *name, float volume, float frequency, const Vector3 &position,
                           const Vector3 &velocity, float distance) override {
    (void)velocity;
    requests.push_back({name, volume, frequency, distance, position});
    return nullptr;
  }
  std::vector<Request> requests;
};

class ThunderBoltTest : public ::testing::Test {
protected:
  ThunderBoltTest() {
    InitObjectStatics();
    InitEntityStatics();
    _previousScene = GSoundScene;
    GSoundScene = &_sounds;
    GRandGen.SetSeed(0, 777);
    _sound.name = RefString("thunder");
    _sound.vol = 2;
    _sound.freq = 1;
    _sound.distance = 1000;
  }
  ~ThunderBoltTest() override {
    GSoundScene = _previousScene;
    ExitEntityStatics();
    ExitObjectStatics();
  }

  RecordingSoundScene _sounds;
  SoundScene *_previousScene = nullptr;
  SoundPars _sound;
};

TEST_F(ThunderBoltTest, ShortStepsPlayFirstLightInTheThirdAndEndInTheSeventh) {
  Ref<ThunderBolt> bolt = new ThunderBolt(nullptr, _sound);
  bolt->SetPosition(Vector3(10, 20, 30));
  struct Step {
    bool light;
    bool deleted;
  } steps[] = {{false, false}, {false, false}, {true, false}, {true, false},
               {true, false},  {true, false},  {true, true}};
  for (int32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    bolt->Simulate(0.05f, 0);
    EXPECT_EQ(bolt->light.NotNull(), steps[i].light);
    EXPECT_EQ(bolt->IsToDelete(), steps[i].deleted);
    EXPECT_TRUE(bolt->soundPlayed);
    ASSERT_EQ(_sounds.requests.size(), 1u);
    if (i == 2) {
      // Phase 0.30 at the start of the step: f = 0.9, tri = 0.2, v = 0.075 + 0.85 x 0.2,
      // brightness v x 0.7.
      const float b = (0.075f + 0.85f * 0.2f) * 0.7f;
      const Color diffuse = bolt->light->GetDiffuse();
      EXPECT_NEAR(diffuse.r, b, 1e-4f);
      EXPECT_NEAR(diffuse.b, 2 * b, 1e-4f);
      EXPECT_NEAR(bolt->light->GetAmbient().b, b, 1e-4f);
      EXPECT_NEAR(bolt->light->GetAmbient().r, 0.5f * b, 1e-4f);
      EXPECT_EQ(bolt->light->Position().x, 10.0f);
    }
  }
  EXPECT_NEAR(bolt->phase, 1.05f, 1e-5f);
  const RecordingSoundScene::Request &played = _sounds.requests[0];
  EXPECT_EQ(played.name, "thunder");
  EXPECT_GE(played.volume, 2 * 0.95f);
  EXPECT_LT(played.volume, 2 * 1.05f);
  EXPECT_EQ(played.frequency, 1.0f);
  EXPECT_EQ(played.distance, 1000.0f);
  EXPECT_EQ(played.position.z, 30.0f);
}

TEST_F(ThunderBoltTest, ALongStepPlaysAndEndsWithoutALight) {
  Ref<ThunderBolt> bolt = new ThunderBolt(nullptr, _sound);
  bolt->Simulate(1.0f / 3.0f, 0);
  EXPECT_TRUE(bolt->light.IsNull());
  EXPECT_TRUE(bolt->IsToDelete());
  EXPECT_EQ(_sounds.requests.size(), 1u);
}

TEST_F(ThunderBoltTest, TheBoltMakerAddsAScaledBoltToTheWorldsEffects) {
  World world;
  World *previous = GWorld;
  GWorld = &world;
  ThunderboltConfig config;
  MakeThunderBolt(config, _sound, Vector3(100, 5, -200));
  ASSERT_EQ(world.EffectEntityCount(), 1);
  world.SimulateEffectEntities(0.1f);
  EXPECT_EQ(world.EffectEntityCount(), 1);
  ASSERT_EQ(_sounds.requests.size(), 1u);
  EXPECT_EQ(_sounds.requests[0].position.x, 100.0f);
  EXPECT_EQ(_sounds.requests[0].position.z, -200.0f);
  world.SimulateEffectEntities(0.3f);
  EXPECT_EQ(world.EffectEntityCount(), 0);

  // Installed as the weather's hook.
  InitLightning();
  EXPECT_EQ(SetThunderboltHook(nullptr), &MakeThunderBolt);
  GWorld = previous;
}

} // namespace
