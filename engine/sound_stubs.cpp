#include "engine/sound_stubs.h"

#include "core/log/frame_functions.h"

namespace SoundLibraryStubs {

int32_t ReportSoundApiCall() {
  DebugLog("%s", "OAL API function was called, which should not happen on this platform!");
  return 0;
}

void *alcOpenDevice(const char *deviceName) {
  (void)deviceName;
  ReportSoundApiCall();
  return nullptr;
}

void *alcCreateContext(void *device, const int32_t *attributes) {
  (void)device, (void)attributes;
  ReportSoundApiCall();
  return nullptr;
}

bool alcMakeContextCurrent(void *context) { return (void)context, ReportSoundApiCall() != 0; }

void alcDestroyContext(void *context) { (void)context, ReportSoundApiCall(); }

bool alcCloseDevice(void *device) { return (void)device, ReportSoundApiCall() != 0; }

void alcGetIntegerv(void *device, int32_t parameter, int32_t size, int32_t *values) {
  (void)device, (void)parameter, (void)size, (void)values;
  ReportSoundApiCall();
}

bool alIsExtensionPresent(const char *name) { return (void)name, ReportSoundApiCall() != 0; }

void *alGetProcAddress(const char *name) {
  (void)name;
  ReportSoundApiCall();
  return nullptr;
}

int32_t alGetError() { return ReportSoundApiCall(); }

void alBufferData(uint32_t buffer, int32_t format, const void *data, int32_t size,
                  int32_t frequency) {
  (void)buffer, (void)format, (void)data, (void)size, (void)frequency;
  ReportSoundApiCall();
}

void alGetSourcei(uint32_t source, int32_t parameter, int32_t *value) {
  (void)source, (void)parameter, (void)value;
  ReportSoundApiCall();
}

void alSourcei(uint32_t source, int32_t parameter, int32_t value) {
  (void)source, (void)parameter, (void)value;
  ReportSoundApiCall();
}

void alSourcef(uint32_t source, int32_t parameter, float value) {
  (void)source, (void)parameter, (void)value;
  ReportSoundApiCall();
}

} // namespace SoundLibraryStubs
