// The application information object: what the core's crash and context reports ask about the
// program (version, build, the two context reports) and how it ends the application. One static
// object lives for the whole run; its operations may be asked on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

// The base answers: no version, no build, no reports.
class ApplicationInfoFunctions {
public:
  constexpr ApplicationInfoFunctions() = default;
  virtual ~ApplicationInfoFunctions() = default;

  virtual int32_t GetVersionNumber() const { return 0; }
  virtual RefString GetVersionText() const { return RefString(); }
  virtual int32_t GetBuildNumber() const { return 0; }
  virtual int32_t GetFirstStateNumber() const { return 0; }
  virtual int32_t GetSecondStateNumber() const { return 0; }
  virtual int32_t Query() const { return 1; }
  virtual void Hook1() {}
  virtual void Hook2() {}
  virtual void EndApplication() {}
  // Writes the engine context to the descriptor; false when nothing was written.
  virtual bool WriteEngineContext(int descriptor) { return (void)descriptor, false; }
  virtual void WriteMissionContext(int descriptor) { (void)descriptor; }
  virtual intptr_t PassThrough(intptr_t value) { return value; }
};

// The server's answers: version 159, "1.59", build 79548; ending the application runs the
// teardown; the reports describe the live engine, addons, mods and mission.
class ZRNApplicationInfoFunctions final : public ApplicationInfoFunctions {
public:
  constexpr ZRNApplicationInfoFunctions() = default;

  int32_t GetVersionNumber() const override { return 159; }
  RefString GetVersionText() const override;
  int32_t GetBuildNumber() const override { return 79548; }
  void EndApplication() override;
  bool WriteEngineContext(int descriptor) override;
  void WriteMissionContext(int descriptor) override;
};

// The one object.
ApplicationInfoFunctions &GetApplicationInfo();
