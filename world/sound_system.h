// The sound system and its sound scene as start-up and the shutdown handle them. Stand-in until
// the sound subsystem: a system without device whose scene plays nothing. Main thread only.
#pragma once

#include "core/math/vector3.h"

// A playing sound (the sound subsystem's).
class SoundWave;

class SoundScene {
public:
  virtual ~SoundScene() = default;
  // Stops every sound of the scene.
  virtual void Stop() {}
  // Opens a positional sound and plays it once; null when no wave opens (always here).
  virtual SoundWave *OpenAndPlay3D(const char *name, float volume, float frequency,
                                   const Vector3 &position, const Vector3 &velocity,
                                   float distance) {
    (void)name, (void)volume, (void)frequency, (void)position, (void)velocity, (void)distance;
    return nullptr;
  }
  // Delays the wave by its travel time to the listener.
  virtual void DelayBySoundTravel(SoundWave *wave) { (void)wave; }
  // Keeps the wave among the scene's fire-and-forget sounds.
  virtual void AddSound(SoundWave *wave) { (void)wave; }
};

class SoundSystemOAL {
public:
  SoundSystemOAL() = default;
  virtual ~SoundSystemOAL() = default;
  SoundSystemOAL(const SoundSystemOAL &) = delete;
  SoundSystemOAL &operator=(const SoundSystemOAL &) = delete;
  // True when an output device is open; never on the server.
  virtual bool HasDevice() const { return false; }
};

// The one sound system and scene (null when none).
extern SoundSystemOAL *GSoundSystem;
extern SoundScene *GSoundScene;

// Start-up: releases any earlier scene and system, then creates new ones.
void CreateSoundSystem();
// Shutdown: stops and destroys the scene.
void DestroySoundScene();
// Shutdown: releases the sound system.
void ReleaseSoundSystem();
