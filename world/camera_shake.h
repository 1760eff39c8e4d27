// Camera shake settings. Stand-in until the cameras and camera effects subsystem: nothing is
// read. Main thread only.
#pragma once

// Reads the camera-shake settings from "CfgCameraShake" of the global configuration.
void LoadCameraShakeSettings();
