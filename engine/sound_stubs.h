// Stand-ins for the sound library's functions on a server built without one. Every stub writes
// one debug line and answers 0 (a null handle, false, no error); output parameters stay as they
// are. The sound system calls them from any of its threads. One stub per library call the
// sound system makes.
#pragma once

#include <cstdint>

namespace SoundLibraryStubs {

// The shared body: "OAL API function was called, which should not happen on this platform!".
int32_t ReportSoundApiCall();

void *alcOpenDevice(const char *deviceName);
void *alcCreateContext(void *device, const int32_t *attributes);
bool alcMakeContextCurrent(void *context);
void alcDestroyContext(void *context);
bool alcCloseDevice(void *device);
void alcGetIntegerv(void *device, int32_t parameter, int32_t size, int32_t *values);
bool alIsExtensionPresent(const char *name);
void *alGetProcAddress(const char *name);
int32_t alGetError();
void alBufferData(uint32_t buffer, int32_t format, const void *data, int32_t size,
                  int32_t frequency);
void alGetSourcei(uint32_t source, int32_t parameter, int32_t *value);
void alSourcei(uint32_t source, int32_t parameter, int32_t value);
void alSourcef(uint32_t source, int32_t parameter, float value);

} // namespace SoundLibraryStubs
