// Test-only: the fixture of the start-up tests. Each test runs in a fresh working directory
// with a file server of its own, the bank list, the C preprocessor, a recording log sink, and
// every start-up option, product setting and the mod list at their defaults.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "settings/basic_config.h"
#include "settings/command_line.h"
#include "settings/mod_list.h"
#include "settings/options.h"
#include "settings/product.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace apptest {

// Every setting the option passes and the product description write, back to its default.
inline void ResetStartupSettings() {
  InitStartupOptions();
  InitProductSettings();
  SetModList(RefString("Qz;Expansion"));
  JoinCommandLine(0, nullptr);
  GetBasicConfigDefaults() = BasicConfigDefaults();
  GetBasicConfigSettings() = BasicConfigSettings();
}

class AppTest : public ::testing::Test {
protected:
  AppTest() {
    InitConfigStatics();
    InitBanks();
    InstallCPreprocessorFunctions();
    ResetStartupSettings();
  }
  ~AppTest() override {
    ReleaseAllBanks();
    server.Clear();
    InstallDefaultConfigHooks();
    ResetStartupSettings();
  }

  bool Write(const std::string &name, const std::string &bytes) {
    bool written = cwd.Dir().Write(name, bytes);
    server.Clear();
    return written;
  }
  std::string Read(const std::string &name) const { return cwd.Dir().Read(name); }

  testkit::RecordingLog log;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
};

} // namespace apptest
