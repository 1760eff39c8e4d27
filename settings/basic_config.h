// The basic configuration file ("Vasq2Xq.cfg", or the file named by "cfg="): display settings,
// the network tuning of the session, the language and a few input settings. `LoadBasicConfig`
// reads it at start-up (writing a new one when it is missing); the shutdown writes "Windowed"
// back. The class "sockets" of the same file belongs to the channel layer. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

class ParamFile;

// Reset to their defaults by every LoadBasicConfig.
struct BasicConfigDefaults {
  float viewDistance = 1600.0f;
  float preferredViewDistance = 1600.0f;
  float objectDistance = 900.0f;
  float shadowDistance = 900.0f;
  float landscapeDistance = 250.0f;
  float trackRate = 60.0f;
  float trackPeriod = 1.0f / 60.0f;
  float performanceRating = 1000.0f;
  int32_t screenWidth = 800;
  int32_t screenHeight = 600;
  int32_t colorDepth = 32;
  bool demo = false;
};

// Start values the file may change; a second LoadBasicConfig keeps what the first read.
struct BasicConfigSettings {
  int32_t adapter = -1;
  int32_t maxMsgSendHost = 64;
  int32_t maxMsgSendDedicated = 128;
  int32_t maxSizeGuaranteed = 512;
  int32_t maxSizeNonguaranteed = 256;
  int32_t minBandwidthHost = 64000;
  int32_t minBandwidthDedicated = 256000;
  int32_t maxBandwidth = 2147483647;
  float minErrorToSend = 0.01f;
  int32_t maxCustomFileSize = 131072;
  bool mouseExclusive = true;
  float mouseSpeed = 1.0f;
  float visitorMouseSpeed = 1.0f;
  bool windowed = false;
};

// The settings in use (start-up and options may change them).
BasicConfigDefaults &GetBasicConfigDefaults();
BasicConfigSettings &GetBasicConfigSettings();

// Writes the defaults, then reads the file when it exists as a plain file (a syntax error read
// during start-up is fatal), else writes a new file holding "language", "adapter",
// "3D_Performance" and "Resolution_Bpp". A file that exists but cannot be read (or is a folder)
// is reported ("Cannot read basic configuration %s: %s") and left alone: the defaults are used
// and it is never written back. Raises the rating to at least 3,000. Always true.
bool LoadBasicConfig();
// Whether the last LoadBasicConfig read the file or wrote a new one (false before the first).
bool IsBasicConfigRead();

// The start-up keys of an already parsed basic configuration: "DisableMouseExclusive",
// "mouseSpeed", "visitorMouseSpeed" and, unless "window" was given, "Windowed" (when it was
// given, windowed becomes true). Missing keys give their defaults. Answers "language" passed
// through MapLanguageName ("English" when missing).
RefString ReadBasicConfigStartupKeys(const ParamFile &config, bool windowOption);

// Shutdown write-back: parses the file without any fatal path; a file that exists and does not
// parse is left as it is ("Basic configuration %s not written back"). Otherwise "Windowed" (0 or
// 1) replaces or joins the entries and the file is saved through SaveBasicConfig. Nothing when
// "window" was given, the version option suppressed the write-back or LoadBasicConfig did not
// read the file (a fatal error before it, an unreadable file). False only when a write failed.
bool WriteBackBasicConfig(bool windowed);

// Getters of the network tuning (server and client read them).
inline int32_t GetMaxMsgSend(bool dedicated) {
  return dedicated ? GetBasicConfigSettings().maxMsgSendDedicated
                   : GetBasicConfigSettings().maxMsgSendHost;
}
inline int32_t GetMinBandwidth(bool dedicated) {
  return dedicated ? GetBasicConfigSettings().minBandwidthDedicated
                   : GetBasicConfigSettings().minBandwidthHost;
}
inline int32_t GetMaxSizeGuaranteed() { return GetBasicConfigSettings().maxSizeGuaranteed; }
inline int32_t GetMaxSizeNonguaranteed() { return GetBasicConfigSettings().maxSizeNonguaranteed; }
inline int32_t GetMaxBandwidth() { return GetBasicConfigSettings().maxBandwidth; }
inline float GetMinErrorToSend() { return GetBasicConfigSettings().minErrorToSend; }
inline int32_t GetMaxCustomFileSize() { return GetBasicConfigSettings().maxCustomFileSize; }
inline float GetPerformanceRating() { return GetBasicConfigDefaults().performanceRating; }
