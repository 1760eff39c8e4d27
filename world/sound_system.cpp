#include "world/sound_system.h"

SoundSystemOAL *GSoundSystem = nullptr;
SoundScene *GSoundScene = nullptr;

void CreateSoundSystem() {
  DestroySoundScene();
  ReleaseSoundSystem();
  GSoundSystem = new SoundSystemOAL();
  GSoundScene = new SoundScene();
}

void DestroySoundScene() {
  if (GSoundScene == nullptr)
    return;
  GSoundScene->Stop();
  delete GSoundScene;
  GSoundScene = nullptr;
}

void ReleaseSoundSystem() {
  delete GSoundSystem;
  GSoundSystem = nullptr;
}
