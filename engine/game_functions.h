// The game's side of the core's service hooks: on-screen messages posted into the engine's
// diagnostic lines, and the file server's read-error reports. `InitGameFunctions` installs the
// file-server functions object at start-up. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

// The frame-function operations that reach the engine.
namespace GameFrame {
// Posts the text (not a format) on the shared message id, category 0; nothing without an
// engine.
void ShowMessage(int32_t timeMs, const char *text);
// Posts the text unchanged with Engine::SetDiagText and stores the id used into *id; nothing
// (and *id unchanged) without an engine.
void DiagMessage(int32_t *id, int32_t category, int32_t timeMs, const char *text);
// The shared id of ShowMessage (-1 until the first message).
int32_t SharedMessageId();
} // namespace GameFrame

// The hook through which the console's on-screen messages reach the engine (installed while an
// engine exists): Engine::SetDiagText with the text unchanged.
int32_t EngineShowDiagText(int32_t id, int32_t category, int32_t durationMs, const char *text);

// How the file server reports read errors to the game. The base does nothing.
class FileServerFunctions {
public:
  virtual ~FileServerFunctions() = default;
  virtual void Reserved() {}
  // The localised text shown for a fatal read error.
  virtual RefString GetReadErrorText() { return RefString(); }
  virtual void OnReadError(int32_t errorCode, const char *fileName, bool fatal) {
    (void)errorCode, (void)fileName, (void)fatal;
  }
  virtual void Reserved2() {}
};

// The string-table key of the fatal read-error text.
constexpr const char *ReadErrorTextKey = "STR_FILE_READ_ERROR";

class FileServerGameFunctions final : public FileServerFunctions {
public:
  RefString GetReadErrorText() override;
  // Reports "Error %x reading file '%s'"; when fatal, ends the program with the read-error
  // text (printed as it stands).
  void OnReadError(int32_t errorCode, const char *fileName, bool fatal) override;
};

// The installed object (null before InitGameFunctions).
FileServerFunctions *GetFileServerFunctions();
// Start-up: installs the one FileServerGameFunctions object. Exit clears the pointer.
void InitGameFunctions();
void ExitGameFunctions();
