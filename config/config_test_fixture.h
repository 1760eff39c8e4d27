// Test-only: the fixture of the configuration tests. The process set-up brings up the core's
// statics; this adds the configuration statics (once), a recording log sink per test, and puts
// the base hooks back after each test. Also a stub class owner for tests that need sources.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/param_class.h"
#include "config/param_class_source.h"
#include "testing/recording_log.h"

namespace configtest {

class ConfigTest : public ::testing::Test {
protected:
  ConfigTest() { InitConfigStatics(); }
  ~ConfigTest() override { InstallDefaultConfigHooks(); }

  std::vector<std::string> Lines(testkit::LogChannel channel) const { return log.Lines(channel); }

  testkit::RecordingLog log;
};

// An owner with a name that may or may not allow unloading; it never loads anything.
class StubSource final : public IParamClassSource {
public:
  StubSource(const char *name, bool canUnload) : _name(name), _canUnload(canUnload) {}

  bool RequestBody(int32_t, int32_t) override { return true; }
  void LoadClass(ParamClass &, const char *) override {}
  bool GetBaseName(RefString &, const ParamClassPlaceholder &) override { return false; }
  ParamFile *GetFile() const override { return nullptr; }
  SharedString GetName() const override { return _name; }
  RefString GetFullName() const override { return _name.GetRefString(); }
  RefString GetDebugName() const override { return RefString("stub"); }
  void SetOwnerName(const char *name) override { _name = name; }
  bool CanUnload() const override { return _canUnload; }
  bool RestoreContext(ParamFileContext &) override { return false; }
  void StoreContext(const ParamFileContext &) override {}

private:
  SharedString _name;
  bool _canUnload;
};

} // namespace configtest
