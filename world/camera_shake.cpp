#include "world/camera_shake.h"

void LoadCameraShakeSettings() {}
