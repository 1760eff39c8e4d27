// The sound system and its sound scene as start-up and the shutdown handle them. Stand-in until
// the sound subsystem: a system without device whose scene plays nothing. Main thread only.
#pragma once

class SoundScene {
public:
  virtual ~SoundScene() = default;
  // Stops every sound of the scene.
  virtual void Stop() {}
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
